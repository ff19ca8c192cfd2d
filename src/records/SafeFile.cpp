#include "records/SafeFile.h"

#include "base/Messages.h"
#include "platform/FdWrite.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zelmora {
namespace {

// The longest chain of links one path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;
// A link we may not follow, met while walking a path (not an errno value).
constexpr int kRefusedLink = -1;
// The name of the lock file used where a folder itself cannot be locked.
constexpr const char* kLockFileName = ".zelmora-lock";

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int closeNow()
    {
        const int rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd = -1;
};

QString systemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void fail(const QString& path, int error)
{
    throw IoError(QStringLiteral("%1 (%2)").arg(systemText(error), path), error);
}

QString kindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return extraMessage(ExtraMsg::KindFolder);
    if (S_ISFIFO(mode))
        return extraMessage(ExtraMsg::KindPipe);
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return extraMessage(ExtraMsg::KindDevice);
    if (S_ISSOCK(mode))
        return extraMessage(ExtraMsg::KindSocket);
    return extraMessage(ExtraMsg::KindOther);
}

[[noreturn]] void refuseKind(const QString& path, mode_t mode)
{
    throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(path, kindText(mode)));
}

[[noreturn]] void refuseLink(const QString& path)
{
    throw RefusedFileError(extraMessage(ExtraMsg::LinkRefused).arg(path));
}

[[noreturn]] void refuseSize(const QString& path, qint64 maxSize)
{
    throw RefusedFileError(extraMessage(ExtraMsg::TooLarge).arg(path).arg(maxSize));
}

// The kernel's protected-symlinks rule: in a folder others may write, a link
// is followed only when it belongs to whoever follows it or to the folder's
// owner, the only two who could not have been tricked by it.
bool mayFollow(const struct stat& link, int folder)
{
    struct stat owner {};
    if (::fstat(folder, &owner) != 0)
        return false;
    return link.st_uid == ::geteuid() || link.st_uid == owner.st_uid;
}

FileStamp stampOf(const struct stat& st)
{
    FileStamp s;
    s.device = static_cast<quint64>(st.st_dev);
    s.inode = static_cast<quint64>(st.st_ino);
    s.size = static_cast<qint64>(st.st_size);
    s.mtimeNs = qint64{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Where a path's last component lives: the folder that holds it (an O_PATH
// descriptor, reached without following any link the rule forbids) and its
// name there, which is not a link (it may not exist).
struct Place {
    Fd folder;
    QByteArray leaf;
    bool viaLink = false; // the leaf's name came from a link
    QByteArray shown;     // the leaf's path as walked, for messages
};

void prependParts(std::deque<QByteArray>& parts, const QByteArray& path)
{
    const QList<QByteArray> split = path.split('/');
    for (auto it = split.crbegin(); it != split.crend(); ++it) {
        if (!it->isEmpty())
            parts.push_front(*it);
    }
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// 0, an errno value, or kRefusedLink (refusedAt then names the link).
int locate(const QByteArray& path, Place& out, QByteArray& refusedAt)
{
    if (path.isEmpty())
        return ENOENT;
    const bool absolute = path.startsWith('/');
    Fd cur(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!cur.valid())
        return errno;
    QByteArray at = absolute ? QByteArray("/") : QByteArray();
    std::deque<QByteArray> parts;
    prependParts(parts, path);
    int links = 0;
    bool viaLink = false;
    while (!parts.empty()) {
        const QByteArray c = parts.front();
        parts.pop_front();
        if (c == ".") {
            if (parts.empty())
                return EISDIR;
            continue;
        }
        if (c == "..") {
            if (parts.empty())
                return EISDIR;
            Fd up(::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up.valid())
                return errno;
            cur = std::move(up);
            at = joined(at, c);
            continue;
        }
        struct stat st {};
        if (::fstatat(cur.get(), c.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && parts.empty()) {
                out = Place{std::move(cur), c, viaLink, joined(at, c)};
                return 0;
            }
            return errno;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!mayFollow(st, cur.get())) {
                refusedAt = joined(at, c);
                return kRefusedLink;
            }
            if (++links > kMaxLinks)
                return ELOOP;
            QByteArray target(4096, '\0');
            const ssize_t n = ::readlinkat(cur.get(), c.constData(), target.data(), target.size());
            if (n < 0)
                return errno;
            if (n == 0 || n >= target.size())
                return ENAMETOOLONG;
            target.truncate(n);
            if (target.startsWith('/')) {
                Fd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (!root.valid())
                    return errno;
                cur = std::move(root);
                at = "/";
            }
            const bool wasLeaf = parts.empty();
            prependParts(parts, target);
            if (parts.empty())
                return EISDIR; // a link to "/"
            viaLink = viaLink || wasLeaf;
            continue;
        }
        if (parts.empty()) {
            out = Place{std::move(cur), c, viaLink, joined(at, c)};
            return 0;
        }
        if (!S_ISDIR(st.st_mode))
            return ENOTDIR;
        Fd next(::openat(cur.get(), c.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return errno;
        cur = std::move(next);
        at = joined(at, c);
    }
    return EISDIR; // "/" or a path of dots only
}

Place locateOrThrow(const QString& path)
{
    Place place;
    QByteArray refusedAt;
    const int rc = locate(QFile::encodeName(path), place, refusedAt);
    if (rc == kRefusedLink)
        refuseLink(QFile::decodeName(refusedAt));
    if (rc != 0)
        fail(path, rc);
    return place;
}

// A regular file of the data folder opened for reading, never blocking: its
// type is checked before it is opened (a device is never opened) and again on
// the open descriptor (it may have been swapped in between).
Fd openRegular(const QString& path, struct stat& st)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Place place = locateOrThrow(path);
        if (::fstatat(place.folder.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            fail(path, errno);
        if (S_ISLNK(st.st_mode))
            continue; // planted since the walk: walk again
        if (!S_ISREG(st.st_mode))
            refuseKind(path, st.st_mode);
        Fd fd(::openat(place.folder.get(), place.leaf.constData(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) {
            if (errno == ELOOP)
                continue;
            fail(path, errno);
        }
        const ino_t seen = st.st_ino;
        if (::fstat(fd.get(), &st) != 0)
            fail(path, errno);
        if (!S_ISREG(st.st_mode))
            refuseKind(path, st.st_mode);
        if (st.st_ino != seen)
            continue;
        return fd;
    }
    fail(path, ELOOP);
}

// Up to `length` bytes from offset; a short read ends at the end of the file.
QByteArray readFrom(int fd, qint64 offset, qint64 length, const QString& path)
{
    QByteArray data;
    data.resize(static_cast<qsizetype>(std::min<qint64>(length, 1 << 20)));
    qint64 got = 0;
    while (got < length) {
        if (got == data.size())
            data.resize(static_cast<qsizetype>(std::min<qint64>(length, qint64{data.size()} * 2)));
        const ssize_t n = ::pread(fd, data.data() + got, static_cast<size_t>(data.size() - got), offset + got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(static_cast<qsizetype>(got));
    return data;
}

QByteArray tempName()
{
    return QByteArray(SafeFile::TempPrefix) + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// Holds the exclusive lock of one folder for as long as it lives: every
// writer into the folder takes it, so under it no other console is between
// reading and replacing a file there. The kernel drops it when the process
// dies, so a killed console never leaves the folder locked.
class FolderLock {
public:
    FolderLock(int folder, const QString& shown, int waitMs = SafeFile::LockWaitMs)
    {
        // A folder opened for reading can be flock()ed on local file systems;
        // where it cannot (NFS emulates flock with write locks), a lock file
        // in the folder serves instead.
        int target = folder;
        if (::flock(folder, LOCK_SH | LOCK_NB) != 0 && errno != EWOULDBLOCK && errno != EINTR) {
            m_lockFile = Fd(::openat(folder, kLockFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                     SafeFile::CreatedFileMode));
            if (!m_lockFile.valid())
                fail(shown, errno);
            struct stat st {};
            if (::fstat(m_lockFile.get(), &st) != 0 || !S_ISREG(st.st_mode))
                refuseKind(shown + QLatin1Char('/') + QLatin1String(kLockFileName), st.st_mode);
            target = m_lockFile.get();
        } else {
            ::flock(folder, LOCK_UN);
        }
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        int pauseMs = 1;
        while (::flock(target, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                fail(shown, errno);
            if (Clock::now() >= deadline)
                throw IoError(extraMessage(ExtraMsg::FolderBusy).arg(shown).arg((waitMs + 999) / 1000));
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            pauseMs = std::min(pauseMs * 2, 50);
        }
    }
    // The lock goes with the descriptor it was taken on (closed by its owner).

private:
    Fd m_lockFile;
};

// Under the folder's lock no writer is between linking its temporary file
// and renaming it, so any name of ours left there is a killed writer's.
void sweepStaleTemps(int folder)
{
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    const std::size_t prefix = std::strlen(SafeFile::TempPrefix);
    QList<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, SafeFile::TempPrefix, prefix) == 0)
            stale.append(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    for (const QByteArray& name : stale)
        ::unlinkat(folder, name.constData(), 0);
}

// Gives the new content a name in the folder: the unnamed file is linked in
// under a temporary name (through /proc, or directly where we may), or, where
// the file system has no unnamed files, written under one from the start.
// Returns the descriptor of the new file and its temporary name.
struct NewFile {
    Fd fd;
    QByteArray name;
};

NewFile writeNewFile(int folder, const QByteArray& content, mode_t mode, const struct stat* old, const QString& path)
{
    auto prepare = [&](int fd) {
        if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
            (void)::fchown(fd, old->st_uid, old->st_gid); // only root may; others keep their own
        if (::fchmod(fd, mode) != 0)
            fail(path, errno);
        if (!writeAll(fd, content.constData(), content.size()))
            fail(path, errno);
        if (::fsync(fd) != 0)
            fail(path, errno);
    };

    Fd unnamed(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (unnamed.valid()) {
        prepare(unnamed.get());
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", unnamed.get());
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray name = tempName();
            if (::linkat(AT_FDCWD, proc, folder, name.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(unnamed.get(), "", folder, name.constData(), AT_EMPTY_PATH) == 0)
                return NewFile{std::move(unnamed), name};
            if (errno != EEXIST)
                break; // no /proc and no right to link by descriptor: write it named
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        fail(path, errno);
    }

    for (int attempt = 0;; ++attempt) {
        const QByteArray name = tempName();
        Fd fd(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!fd.valid()) {
            if (errno == EEXIST && attempt < 16)
                continue;
            fail(path, errno);
        }
        try {
            prepare(fd.get());
        } catch (...) {
            ::unlinkat(folder, name.constData(), 0);
            throw;
        }
        return NewFile{std::move(fd), name};
    }
}

// Whether an open of the file for writing would be allowed (errno set when
// not), with the caller's effective ids. A link planted at the leaf meanwhile
// fails with ELOOP; the caller has just opened the file itself without
// following one.
bool writableInPlace(int folder, const char* leaf)
{
    return ::faccessat(folder, leaf, W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

SafeFile::Written replace(const QString& path, qint64 maxSize, SafeFile::Mode mode, const SafeFile::Change* change,
                          const QByteArray* content)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Place place = locateOrThrow(path);
        const QString folderShown = QFile::decodeName(place.shown.left(place.shown.size() - place.leaf.size()));
        Fd folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            fail(path, errno);
        FolderLock lock(folder.get(), folderShown.isEmpty() ? QStringLiteral(".") : folderShown);
        sweepStaleTemps(folder.get());

        const char* leaf = place.leaf.constData();
        struct stat old {};
        bool exists = false;
        if (::fstatat(folder.get(), leaf, &old, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(old.st_mode))
                continue; // planted since the walk: walk again, by the rule
            if (!S_ISREG(old.st_mode))
                refuseKind(path, old.st_mode);
            exists = true;
        } else if (errno != ENOENT || mode == SafeFile::Mode::ReplaceExisting || place.viaLink) {
            // A missing file is created only under its own name, never at the
            // far end of a link.
            fail(path, errno);
        }

        SafeFile::Written result;
        std::optional<QByteArray> current;
        if (exists) {
            // Replacing goes through the folder, which would get past a file
            // that is itself read-only. Refuse what an ordinary open for
            // writing would refuse (permission bits, a read-only mount, an
            // immutable file), asked of the kernel without opening the file
            // for writing: an open for writing closed unwritten looks like a
            // write to whatever watches the file (another console included).
            // Opened to read it when there is a change to make of it, else
            // only to hold on to what was checked (O_PATH reads nothing).
            const int how = change ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY : O_PATH | O_NOFOLLOW;
            Fd reader(::openat(folder.get(), leaf, how | O_CLOEXEC));
            if (!reader.valid()) {
                if (errno == ELOOP)
                    continue;
                fail(path, errno);
            }
            struct stat now {};
            if (::fstat(reader.get(), &now) != 0)
                fail(path, errno);
            if (S_ISLNK(now.st_mode))
                continue; // planted since the look: walk again, by the rule
            if (!S_ISREG(now.st_mode))
                refuseKind(path, now.st_mode);
            if (now.st_ino != old.st_ino)
                continue;
            if (!writableInPlace(folder.get(), leaf))
                fail(path, errno);
            old = now;
            result.before = stampOf(old);
            if (change) {
                if (old.st_size > maxSize)
                    refuseSize(path, maxSize);
                QByteArray data = readFrom(reader.get(), 0, maxSize + 1, path);
                if (data.size() > maxSize)
                    refuseSize(path, maxSize);
                current = std::move(data);
            }
        }

        std::optional<QByteArray> next;
        if (change)
            next = (*change)(std::move(current));
        else
            next = *content;
        if (!next)
            return result;

        const mode_t fileMode = exists ? (old.st_mode & 0770) : SafeFile::CreatedFileMode;
        NewFile made = writeNewFile(folder.get(), *next, fileMode, exists ? &old : nullptr, path);
        if (::renameat(folder.get(), made.name.constData(), folder.get(), leaf) != 0) {
            const int error = errno;
            ::unlinkat(folder.get(), made.name.constData(), 0);
            fail(path, error);
        }
        ::fsync(folder.get()); // the rename is done; this makes it survive a power cut
        struct stat after {};
        if (::fstat(made.fd.get(), &after) == 0)
            result.after = stampOf(after);
        if (made.fd.closeNow() != 0)
            fail(path, errno);
        result.written = true;
        return result;
    }
    fail(path, ELOOP);
}

// A new journal file under the folder's lock: created only where nothing is.
Fd createForAppend(int folder, const char* leaf, const QString& path)
{
    Fd fd(::openat(folder, leaf, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                   SafeFile::CreatedFileMode));
    if (!fd.valid())
        fail(path, errno);
    if (::fchmod(fd.get(), SafeFile::CreatedFileMode) != 0)
        fail(path, errno);
    return fd;
}

// One write of the whole buffer; what a full disk took only in part is cut off
// again, so the file never ends in half an entry.
void appendOnce(int fd, qint64 sizeBefore, const QByteArray& data, const QString& path)
{
    for (;;) {
        const ssize_t n = ::write(fd, data.constData(), static_cast<size_t>(data.size()));
        if (n == data.size())
            break;
        const int error = n < 0 ? errno : ENOSPC;
        if (n < 0 && error == EINTR)
            continue;
        if (n > 0)
            (void)::ftruncate(fd, sizeBefore);
        fail(path, error);
    }
    if (::fdatasync(fd) != 0)
        fail(path, errno);
}

SafeFile::Written appendTo(const QString& path, qint64 tailBytes, const SafeFile::AppendStep& step, int lockWaitMs)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Place place = locateOrThrow(path);
        const QString folderShown = QFile::decodeName(place.shown.left(place.shown.size() - place.leaf.size()));
        Fd folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            fail(path, errno);
        FolderLock lock(folder.get(), folderShown.isEmpty() ? QStringLiteral(".") : folderShown, lockWaitMs);

        const char* leaf = place.leaf.constData();
        struct stat st {};
        Fd fd;
        SafeFile::AppendTail tail;
        if (::fstatat(folder.get(), leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode))
                continue; // planted since the walk: walk again
            if (!S_ISREG(st.st_mode))
                refuseKind(path, st.st_mode);
            fd = Fd(::openat(folder.get(), leaf, O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!fd.valid()) {
                if (errno == ELOOP)
                    continue;
                fail(path, errno);
            }
            const ino_t seen = st.st_ino;
            if (::fstat(fd.get(), &st) != 0)
                fail(path, errno);
            if (!S_ISREG(st.st_mode))
                refuseKind(path, st.st_mode);
            if (st.st_ino != seen)
                continue;
            tail.size = st.st_size;
            const qint64 from = std::max<qint64>(0, st.st_size - tailBytes);
            tail.bytes = readFrom(fd.get(), from, st.st_size - from, path);
        } else if (errno != ENOENT || place.viaLink) {
            fail(path, errno);
        }

        const SafeFile::AppendPlan plan = step(tail);
        SafeFile::Written result;
        if (fd.valid())
            result.before = stampOf(st);
        if (plan.data.isEmpty())
            return result;

        qint64 sizeBefore = tail.size < 0 ? 0 : tail.size;
        if (!plan.rotateTo.isEmpty() && fd.valid()) {
            const QByteArray to = QFile::encodeName(plan.rotateTo);
            if (to.contains('/'))
                fail(plan.rotateTo, EINVAL);
            if (::renameat2(folder.get(), leaf, folder.get(), to.constData(), RENAME_NOREPLACE) != 0)
                fail(path, errno);
            fd = createForAppend(folder.get(), leaf, path);
            sizeBefore = 0;
            ::fsync(folder.get());
        } else if (!fd.valid()) {
            fd = createForAppend(folder.get(), leaf, path);
            ::fsync(folder.get());
        }
        appendOnce(fd.get(), sizeBefore, plan.data, path);
        if (::fstat(fd.get(), &st) == 0)
            result.after = stampOf(st);
        if (fd.closeNow() != 0)
            fail(path, errno);
        result.written = true;
        return result;
    }
    fail(path, ELOOP);
}

} // namespace

SafeFile::Contents SafeFile::read(const QString& path, qint64 maxSize)
{
    struct stat st {};
    Fd fd = openRegular(path, st);
    if (st.st_size > maxSize)
        refuseSize(path, maxSize);
    Contents contents;
    contents.data = readFrom(fd.get(), 0, maxSize + 1, path);
    if (contents.data.size() > maxSize)
        refuseSize(path, maxSize);
    contents.stamp = stampOf(st);
    return contents;
}

QByteArray SafeFile::readAt(const QString& path, qint64 offset, qint64 length, qint64 maxSize, qint64* fileSize)
{
    struct stat st {};
    Fd fd = openRegular(path, st);
    if (st.st_size > maxSize)
        refuseSize(path, maxSize);
    if (fileSize)
        *fileSize = st.st_size;
    return readFrom(fd.get(), offset, length, path);
}

SafeFile::Written SafeFile::update(const QString& path, qint64 maxSize, Mode mode, const Change& change)
{
    return replace(path, maxSize, mode, &change, nullptr);
}

SafeFile::Written SafeFile::write(const QString& path, const QByteArray& content, Mode mode)
{
    return replace(path, 0, mode, nullptr, &content);
}

SafeFile::Written SafeFile::append(const QString& path, qint64 tailBytes, const AppendStep& step, int lockWaitMs)
{
    return appendTo(path, tailBytes, step, lockWaitMs);
}

bool SafeFile::exists(const QString& path)
{
    Place place;
    QByteArray refusedAt;
    const int rc = locate(QFile::encodeName(path), place, refusedAt);
    if (rc == kRefusedLink)
        return true;
    if (rc == ENOENT || rc == ENOTDIR)
        return false;
    if (rc != 0)
        return true; // there is something; opening it says what is wrong
    struct stat st {};
    return ::fstatat(place.folder.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

FileStamp SafeFile::stamp(const QString& path) noexcept
{
    try {
        struct stat st {};
        Fd fd = openRegular(path, st);
        return stampOf(st);
    } catch (...) {
        return {};
    }
}

QStringList SafeFile::listFiles(const QString& folder, const QString& suffix)
{
    Place place = locateOrThrow(folder);
    struct stat st {};
    if (::fstatat(place.folder.get(), place.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(folder, errno);
    if (!S_ISDIR(st.st_mode))
        fail(folder, ENOTDIR);
    const int fd =
        ::openat(place.folder.get(), place.leaf.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        fail(folder, errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        fail(folder, error);
    }
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QStringList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!name.endsWith(suffix) || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        struct stat es {};
        if (::fstatat(fd, entry->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(es.st_mode) || (S_ISLNK(es.st_mode) && stamp(base + name).present()))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace zelmora
