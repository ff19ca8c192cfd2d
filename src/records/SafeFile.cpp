#include "records/SafeFile.h"

#include "base/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelmora {
namespace {

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void fail(const QString& path, int error)
{
    throw IoError(QStringLiteral("%1 (%2)").arg(systemText(error), path));
}

// Closes the descriptor and unlinks the file beside the target unless it was
// renamed into place.
class TempGuard {
public:
    TempGuard(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    int fd() const { return m_fd; }
    int closeNow()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }
    void keep() { m_path.clear(); }

private:
    int m_fd;
    QByteArray m_path;
};

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // the rename is done; a folder we cannot open cannot be flushed
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void SafeFile::write(const QString& givenPath, const QByteArray& content, Mode mode)
{
    // A target that is a symbolic link: replace the file it points to, not the
    // link, so the link keeps pointing at the data.
    QString path = givenPath;
    if (const QFileInfo link(givenPath); link.isSymLink() && link.exists())
        path = link.canonicalFilePath();
    const QByteArray target = QFile::encodeName(path);
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    struct stat old {};
    bool exists = false;
    if (::stat(target.constData(), &old) == 0) {
        if (!S_ISREG(old.st_mode))
            fail(path, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        exists = true;
    } else if (errno != ENOENT || mode == Mode::ReplaceExisting) {
        fail(path, errno);
    }
    // Replacing goes through the folder, which would get past a file that is
    // itself read-only. Refuse what an ordinary open for writing would refuse
    // (permission bits, a read-only mount), so such a file stays as it is.
    if (exists) {
        const int probe = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            fail(path, errno);
        ::close(probe);
    }

    // A unique name beside the target (same folder, so the rename is atomic);
    // O_EXCL keeps us off anything already there, links included.
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + '/' + '.' + QFile::encodeName(info.fileName()) + ".new-" +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16))
            fail(path, errno);
    }
    TempGuard guard(fd, temp);

    if (exists) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            fail(path, errno);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid); // only root may; others keep their own
    }
    if (!writeAll(fd, content.constData(), content.size()))
        fail(path, errno);
    if (::fsync(fd) != 0)
        fail(path, errno);
    if (guard.closeNow() != 0)
        fail(path, errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(path, errno);
    guard.keep();
    syncFolder(folder);
}

QByteArray SafeFile::readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("%1 (%2)").arg(file.errorString(), path));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("%1 (%2)").arg(file.errorString(), path));
    return data;
}

} // namespace zelmora
