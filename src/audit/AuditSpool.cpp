#include "audit/AuditSpool.h"

#include "base/Errors.h"
#include "records/SafeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmora {
namespace {

constexpr const char* kLockName = "audit-spool.lock";
constexpr const char* kHeaderKey = "zelmora-audit-spool";
constexpr const char* kPlacedKey = "placed";

[[noreturn]] void fail(const QString& path, int error)
{
    throw IoError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// The data folder as one name, whatever way it was given.
QString folderKey(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QByteArray headerLine(const QString& dataFolder)
{
    QJsonObject o;
    o.insert(QLatin1String(kHeaderKey), 1);
    o.insert(QStringLiteral("folder"), dataFolder);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray placedLine(const AuditLog::Placement& placement)
{
    QJsonArray offsets;
    for (const qint64 at : placement.offsets)
        offsets.append(at);
    QJsonObject placed;
    placed.insert(QStringLiteral("at"), offsets);
    placed.insert(QStringLiteral("line"), QString::fromUtf8(placement.firstLine));
    QJsonObject o;
    o.insert(QLatin1String(kPlacedKey), placed);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Parsed {
    QList<AuditEntry> entries;
    std::optional<AuditLog::Placement> placement;
    bool damaged = false;
};

Parsed parse(const QByteArray& data, const QString& dataFolder)
{
    Parsed p;
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (i == 0) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value(QLatin1String(kHeaderKey)).toInt() != 1 ||
                o.value(QStringLiteral("folder")).toString() != dataFolder) {
                p.damaged = true;
                return p;
            }
            continue;
        }
        if (line.startsWith(QByteArray("{\"") + kPlacedKey + "\"")) {
            const QJsonObject o = QJsonDocument::fromJson(line).object().value(QLatin1String(kPlacedKey)).toObject();
            AuditLog::Placement placement;
            for (const QJsonValue& v : o.value(QStringLiteral("at")).toArray())
                placement.offsets.append(v.toInteger(-1));
            placement.firstLine = o.value(QStringLiteral("line")).toString().toUtf8();
            if (placement.firstLine.isEmpty() || placement.offsets.isEmpty())
                p.damaged = true;
            else
                p.placement = placement;
            continue;
        }
        if (auto entry = AuditEntry::fromJsonLine(line))
            p.entries.append(std::move(*entry));
        else
            p.damaged = true;
    }
    return p;
}

} // namespace

AuditSpool::AuditSpool(QString stateFolder, QString dataFolder)
    : m_folder(std::move(stateFolder)), m_dataFolder(folderKey(dataFolder))
{
    const QByteArray digest = QCryptographicHash::hash(m_dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    m_path = m_folder + QStringLiteral("/audit-spool-") + QString::fromLatin1(digest.left(16));
}

bool AuditSpool::present() const
{
    struct stat st {};
    return ::stat(QFile::encodeName(m_path).constData(), &st) == 0 && st.st_size > 0;
}

QList<AuditEntry> AuditSpool::peek() const
{
    try {
        if (!present())
            return {};
        return parse(SafeFile::readAll(m_path, MaxBytes), m_dataFolder).entries;
    } catch (const Error&) {
        return {};
    }
}

void AuditSpool::ensureFolder() const
{
    // Each missing level is made private, as a user's state folders are.
    const QString clean = QDir::cleanPath(m_folder);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = clean.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral(".");
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
            fail(at, errno);
    }
    struct stat st {};
    const QByteArray name = QFile::encodeName(clean);
    if (::lstat(name.constData(), &st) != 0)
        fail(clean, errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw IoError(QStringLiteral("%1: not a folder of this user's own").arg(clean));
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        fail(clean, errno);
}

AuditSpool::Session AuditSpool::open(int lockWaitMs) const
{
    ensureFolder();
    const QString lockPath = m_folder + QLatin1Char('/') + QLatin1String(kLockName);
    const int fd =
        ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(lockPath, errno);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw IoError(QStringLiteral("%1: held by another program of this user").arg(lockPath));
            fail(lockPath, error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return Session(*this, fd);
}

AuditSpool::Session::Session(const AuditSpool& spool, int lockFd)
    : m_path(spool.m_path), m_dataFolder(spool.m_dataFolder), m_lockFd(lockFd)
{
    struct stat st {};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0 || st.st_size == 0)
        return; // nothing waits (or only a file made and never filled)
    Parsed p;
    try {
        p = parse(SafeFile::readAll(m_path, MaxBytes), m_dataFolder);
    } catch (...) {
        ::close(m_lockFd);
        throw;
    }
    m_entries = p.entries;
    m_placement = p.placement;
    if (p.damaged) {
        // What can be read goes on waiting; the file as it was stays beside
        // it for whoever looks, rather than be lost at the next save.
        const QString aside = m_path + QStringLiteral(".damaged-") +
                              QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        ::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData());
        m_placement.reset();
    }
}

AuditSpool::Session::Session(Session&& other) noexcept
    : m_path(std::move(other.m_path)), m_dataFolder(std::move(other.m_dataFolder)),
      m_lockFd(std::exchange(other.m_lockFd, -1)), m_entries(std::move(other.m_entries)),
      m_placement(std::move(other.m_placement))
{
}

AuditSpool::Session::~Session()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void AuditSpool::Session::save(const std::optional<AuditLog::Placement>& placement)
{
    QByteArray data = headerLine(m_dataFolder) + '\n';
    if (placement)
        data += placedLine(*placement) + '\n';
    for (AuditEntry e : m_entries) {
        e.prev.clear();
        data += e.toJsonLine() + '\n';
    }
    // Made private before anything is in it; a replacement keeps the mode.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        fail(m_path, errno);
    SafeFile::write(m_path, data);
}

void AuditSpool::Session::dropWritten(const AuditLog& log)
{
    if (!m_placement || m_entries.isEmpty())
        return;
    const int written = log.countWritten(*m_placement, m_entries);
    if (written == 0)
        return;
    m_entries.remove(0, written);
    m_placement.reset();
    if (m_entries.isEmpty())
        cleared();
    else
        save(std::nullopt);
}

void AuditSpool::Session::notePlacement(const AuditLog::Placement& placement)
{
    if (m_entries.isEmpty())
        return;
    save(placement);
    m_placement = placement;
}

void AuditSpool::Session::cleared()
{
    m_entries.clear();
    m_placement.reset();
    // Should this fail, the placement noted before the write keeps the
    // entries from being written again.
    if (::unlink(QFile::encodeName(m_path).constData()) == 0) {
        const int folder =
            ::open(QFile::encodeName(QFileInfo(m_path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
}

void AuditSpool::Session::keep(const QList<AuditEntry>& more, const std::optional<AuditLog::Placement>& placed)
{
    QList<AuditEntry> before = m_entries;
    std::optional<AuditLog::Placement> placement = m_entries.isEmpty() ? placed : m_placement;
    m_entries += more;
    try {
        // The placement stays: a write that failed only in its flush may
        // have put the lines in the journal after all.
        save(placement);
    } catch (...) {
        m_entries = std::move(before);
        throw;
    }
    m_placement = placement;
}

} // namespace zelmora
