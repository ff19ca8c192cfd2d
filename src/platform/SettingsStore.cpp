#include "platform/SettingsStore.h"

#include "base/Errors.h"
#include "base/ProgramState.h"
#include "platform/FdWrite.h"
#include "platform/SettingsFileText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <limits>
#include <mutex>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmora {
namespace {

const QString kGroupKey = QStringLiteral("Zelmora/Zelmora.conf");

QString firstConfigDir(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString first = value.split(QLatin1Char(':'), Qt::SkipEmptyParts).value(0);
    return first.isEmpty() ? fallback : first;
}

QString readErrorText(const QString& name) { return QStringLiteral("Invalid data type for '%1'").arg(name); }
QString writeErrorText(const QString& name) { return QStringLiteral("Failed to set data for '%1'").arg(name); }

std::mutex g_storeMutex;
std::shared_ptr<ISettingsStore> g_store;

} // namespace

FileSettingsStore::FileSettingsStore() : FileSettingsStore(defaultUserFile(), defaultSystemFile()) {}

FileSettingsStore::FileSettingsStore(QString userFile, QString systemFile)
    : m_userFile(std::move(userFile)), m_systemFile(std::move(systemFile))
{
}

QString FileSettingsStore::defaultUserFile()
{
    return firstConfigDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")) + QLatin1Char('/') +
           kGroupKey;
}

QString FileSettingsStore::defaultSystemFile()
{
    return firstConfigDir("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")) + QLatin1Char('/') + kGroupKey;
}

QString FileSettingsStore::fileHolding(const QString& name) const
{
    for (const QString& file : {m_userFile, m_systemFile}) {
        if (file.isEmpty())
            continue;
        QSettings settings(file, QSettings::IniFormat);
        if (settings.contains(name))
            return file;
    }
    return {};
}

std::optional<QVariant> FileSettingsStore::lookup(const QString& name) const
{
    const QString file = fileHolding(name);
    if (file.isEmpty())
        return std::nullopt;
    return QSettings(file, QSettings::IniFormat).value(name);
}

bool FileSettingsStore::contains(const QString& name) { return lookup(name).has_value(); }

QString FileSettingsStore::readString(const QString& name)
{
    const auto value = lookup(name);
    if (!value)
        return {};
    if (value->typeId() == QMetaType::QStringList)
        throw SettingsError(readErrorText(name));
    return value->toString();
}

namespace {

// How a hand-written value is told, in the file's own words, to be written.
const QString kHowToWrite = QStringLiteral("Write the value in double quotes, with \\\" for a quote and \\\\ for a "
                                           "backslash, for example %1=\"a;b,c\\\"d\\\\e\".");

// The last line of the file that sets `name` in the general section, the
// part after its '=' with the blanks around it removed; nullopt when there is
// none (the value then comes from a form this reader does not know).
std::optional<QString> rawValue(const QString& file, const QString& name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    std::optional<QString> found;
    bool general = true;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            general = trimmed.compare(QLatin1String("[General]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!general || eq < 0 || line.left(eq).trimmed() != name)
            continue;
        found = line.mid(eq + 1).trimmed();
    }
    return found;
}

// The value as the site meant it, from its raw text: either one quoted text
// (\" and \\ the only escapes, nothing but a comment after it) or a plain
// text without the characters the file format would act on.
QString meantValue(const QString& raw, const QString& name, const QString& file)
{
    auto refuse = [&](const QString& why) -> QString {
        throw SettingsError(QStringLiteral("The setting '%1' in %2 cannot be used as written: %3. ")
                                .arg(name, QDir::toNativeSeparators(file), why) +
                            kHowToWrite.arg(name));
    };
    if (!raw.startsWith(QLatin1Char('"'))) {
        if (raw.contains(QLatin1Char(';')))
            return refuse(QStringLiteral("outside double quotes a ';' starts a comment, which cuts the value there"));
        if (raw.contains(QLatin1Char(',')))
            return refuse(QStringLiteral("outside double quotes a ',' makes the value a list"));
        if (raw.contains(QLatin1Char('"')))
            return refuse(QStringLiteral("a double quote inside the value is dropped"));
        if (raw.contains(QLatin1Char('\\')))
            return refuse(QStringLiteral("a backslash starts an escape, or at the end of the line joins the next one"));
        if (raw.startsWith(QLatin1Char('@')))
            return refuse(QStringLiteral("a value that begins with '@' may be read as a typed value"));
        return raw;
    }
    QString value;
    qsizetype i = 1;
    for (;; ++i) {
        if (i >= raw.size())
            return refuse(QStringLiteral("the closing double quote is missing"));
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"'))
            break;
        if (c == QLatin1Char('\\')) {
            const QChar next = i + 1 < raw.size() ? raw.at(i + 1) : QChar();
            if (next != QLatin1Char('"') && next != QLatin1Char('\\'))
                return refuse(QStringLiteral("inside double quotes a backslash may only stand before \" or \\"));
            value.append(next);
            ++i;
            continue;
        }
        value.append(c);
    }
    const QString rest = raw.mid(i + 1).trimmed();
    if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(';')))
        return refuse(QStringLiteral("there is more after the closing double quote"));
    return value;
}

} // namespace

QString FileSettingsStore::readSiteText(const QString& name)
{
    const QString file = fileHolding(name);
    if (file.isEmpty())
        return {};
    const QVariant read = QSettings(file, QSettings::IniFormat).value(name);
    const std::optional<QString> raw = rawValue(file, name);
    const QString where = QDir::toNativeSeparators(file);
    if (!raw)
        throw SettingsError(
            QStringLiteral("The setting '%1' in %2 cannot be used as written: it is not one text. ").arg(name, where) +
            kHowToWrite.arg(name));
    const QString meant = meantValue(*raw, name, file);
    // A quoted text is read here, by the rules the README gives (the file
    // format's own reading turns a quoted "@String(x)" into "x"). A plain one
    // must read the same both ways; where it does not, the program would not
    // be using what the site wrote.
    const bool quoted = raw->startsWith(QLatin1Char('"'));
    if (!quoted && (read.typeId() == QMetaType::QStringList || read.toString() != meant))
        throw SettingsError(QStringLiteral("The setting '%1' in %2 cannot be used as written: the settings file "
                                           "reads it differently. ")
                                .arg(name, where) +
                            kHowToWrite.arg(name));
    for (QChar c : meant)
        if (!c.isPrint() && c != QLatin1Char(' '))
            throw SettingsError(QStringLiteral("The setting '%1' in %2 holds a control character.").arg(name, where));
    return meant;
}

std::int32_t FileSettingsStore::readInteger(const QString& name)
{
    const auto value = lookup(name);
    if (!value || value->typeId() == QMetaType::QStringList)
        throw SettingsError(readErrorText(name));
    bool ok = false;
    const qlonglong number = value->toString().trimmed().toLongLong(&ok);
    // A DWORD holds 0 .. 2^32-1; signed values written by hand are accepted too.
    if (!ok || number < std::numeric_limits<std::int32_t>::min() ||
        number > static_cast<qlonglong>(std::numeric_limits<std::uint32_t>::max()))
        throw SettingsError(readErrorText(name));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

namespace {

// Creates the missing folders of path 0700 whatever the umask (~/.config
// and ~/.config/Zelmora on a first start): the settings and the lock file
// beside them are the user's alone. Folders that exist are left as they are.
bool makePrivateFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString at;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(at).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return QFileInfo(clean).isDir();
}

} // namespace

void FileSettingsStore::write(const QString& name, const QByteArray& valueText)
{
    // Only this value's line changes; the site's hand-written lines stay as
    // they are (see SettingsFileText.h). The new content is written beside
    // the file, flushed and renamed over it, so a crash leaves the old or the
    // new file; the lock is the one the file format's own writers take.
    const QFileInfo info(m_userFile);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : m_userFile;
    const QString folder = QFileInfo(target).absolutePath();
    if (!makePrivateFolders(folder))
        throw SettingsError(writeErrorText(name));
    QLockFile lock(target + QStringLiteral(".lock"));
    if (!lock.tryLock(5000))
        throw SettingsError(writeErrorText(name));
    QByteArray before;
    QFile current(target);
    if (current.exists()) {
        if (!current.open(QIODevice::ReadOnly))
            throw SettingsError(writeErrorText(name));
        before = current.readAll();
        current.close();
    }
    const QByteArray after = settingsWithValue(before, name, valueText);
    // mkstemp creates the file for the user alone, whatever the umask.
    QByteArray temp = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw SettingsError(writeErrorText(name));
    const bool written = writeAll(fd, after.constData(), after.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(temp.constData());
        throw SettingsError(writeErrorText(name));
    }
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void FileSettingsStore::writeInteger(const QString& name, std::int32_t value)
{
    write(name, settingsValueText(static_cast<qint64>(value)));
}

void FileSettingsStore::writeString(const QString& name, const QString& value)
{
    write(name, settingsValueText(value));
}

ISettingsStore& settingsStore()
{
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = std::make_shared<FileSettingsStore>();
    return *g_store;
}

void setSettingsStore(std::shared_ptr<ISettingsStore> store)
{
    std::lock_guard lock(g_storeMutex);
    g_store = std::move(store);
}

void applyFolderAndLanguage(ISettingsStore& store)
{
    setDataDir(store.readString(QStringLiteral("DirAdmin")));
    const std::int32_t language =
        store.contains(QStringLiteral("LangAdmin")) ? store.readInteger(QStringLiteral("LangAdmin")) : 0;
    setLanguageIndex(static_cast<std::uint8_t>(static_cast<std::uint32_t>(language) & 0xFFu));
}

} // namespace zelmora
