#include "records/SafeFile.h"

#include "base/LateRelease.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "platform/FdWrite.h"
#include "platform/UniqueFd.h"
#include "records/FileJournal.h"

#include <QDir>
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
#include <utility>
#include <vector>

namespace zelmora {
namespace {

// The longest chain of links one path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;
// A link we may not follow, met while walking a path (not an errno value).
constexpr int kRefusedLink = -1;
// A link met below the data folder, where none is followed (not an errno value).
constexpr int kLinkBelowData = -2;
// The name of the lock file used where a folder itself cannot be locked.
constexpr const char* kLockFileName = ".zelmora-lock";

using Fd = UniqueFd;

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
    if (S_ISLNK(mode))
        return extraMessage(ExtraMsg::KindLink);
    return extraMessage(ExtraMsg::KindOther);
}

[[noreturn]] void refuseKind(const QString& path, mode_t mode)
{
    throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(path, kindText(mode)));
}

[[noreturn]] void refuseKind(const QString& path, mode_t, ExtraMsg kind)
{
    throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(path, extraMessage(kind)));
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

// Walks a path by the protected-symlinks rule: 0, an errno value, or
// kRefusedLink (refusedAt then names the link).
int walkFollowing(const QByteArray& path, Place& out, QByteArray& refusedAt)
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

// The data folder as an absolute, clean path, and the rest of path below it;
// false when path is not below it (or no data folder is set).
bool splitBelowData(const QByteArray& path, QByteArray& top, QByteArray& rest)
{
    const QString data = DataDir();
    if (data.isEmpty())
        return false;
    const QDir here = QDir::current();
    const QString root = QDir::cleanPath(here.absoluteFilePath(data));
    const QString full = QDir::cleanPath(here.absoluteFilePath(QFile::decodeName(path)));
    if (root == QLatin1String("/") || !full.startsWith(root + QLatin1Char('/')))
        return false;
    top = QFile::encodeName(root);
    rest = QFile::encodeName(full.mid(root.size() + 1));
    return !rest.isEmpty();
}

// 0, an errno value, kRefusedLink or kLinkBelowData (refusedAt then names the
// link). The data folder itself may be reached through links the rule
// allows (root's or the user's own, as an installation sets it up); below
// it, where every member of the group may plant names and move folders, no
// link is followed at all, whoever owns it.
int locate(const QByteArray& path, Place& out, QByteArray& refusedAt)
{
    QByteArray top;
    QByteArray rest;
    if (!splitBelowData(path, top, rest))
        return walkFollowing(path, out, refusedAt);
    Place data;
    int rc = walkFollowing(top, data, refusedAt);
    if (rc != 0)
        return rc;
    Fd cur(::openat(data.folder.get(), data.leaf.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!cur.valid())
        return errno;
    QByteArray at = data.shown;
    const QList<QByteArray> parts = rest.split('/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray& c = parts[i];
        const bool last = i + 1 == parts.size();
        struct stat st {};
        if (::fstatat(cur.get(), c.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                out = Place{std::move(cur), c, false, joined(at, c)};
                return 0;
            }
            return errno;
        }
        if (S_ISLNK(st.st_mode)) {
            refusedAt = joined(at, c);
            return kLinkBelowData;
        }
        if (last) {
            out = Place{std::move(cur), c, false, joined(at, c)};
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
    return EISDIR;
}

Place locateOrThrow(const QString& path)
{
    Place place;
    QByteArray refusedAt;
    const int rc = locate(QFile::encodeName(path), place, refusedAt);
    if (rc == kRefusedLink)
        refuseLink(QFile::decodeName(refusedAt));
    if (rc == kLinkBelowData)
        refuseKind(QFile::decodeName(refusedAt), S_IFLNK);
    if (rc != 0)
        fail(path, rc);
    return place;
}

// Up to `length` bytes from offset; a short read ends at the end of the file.
// sizeHint, the file's size when known, sizes the buffer at once (one more
// byte, which tells a file grown meanwhile): a long list read into a buffer
// that doubles is copied again at every step.
QByteArray readFrom(int fd, qint64 offset, qint64 length, const QString& path, qint64 sizeHint = -1)
{
    QByteArray data;
    const qint64 first = sizeHint >= offset ? sizeHint - offset + 1 : qint64{1} << 20;
    data.resize(static_cast<qsizetype>(std::min<qint64>(length, first)));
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

// Holds the lock of one folder for as long as it lives: every writer into
// the folder takes it exclusively, so under it no other console is between
// reading and replacing a file there; readers share it, so none reads a file
// while it is copied over in place. The kernel drops it when the process
// dies, so a killed console never leaves the folder locked.
class FolderLock {
public:
    enum class Kind { Shared, Exclusive };

    // folder: a descriptor of the folder opened for reading. A reader that
    // cannot lock (no lock file where one is needed) reads without the lock.
    FolderLock(int folder, const QString& shown, Kind kind, int waitMs = SafeFile::LockWaitMs)
    {
        const bool exclusive = kind == Kind::Exclusive;
        struct stat self {};
        if (::fstat(folder, &self) != 0)
            fail(shown, errno);
        // A read from inside a change (the journal reading its older files)
        // needs no lock of its own: this thread already holds the folder
        // exclusively, and a second lock would wait for the first.
        const std::pair<dev_t, ino_t> id{self.st_dev, self.st_ino};
        if (!exclusive && std::find(t_held.begin(), t_held.end(), id) != t_held.end())
            return;
        // A folder opened for reading can be flock()ed on local file systems;
        // where it cannot (NFS emulates flock with write locks), a lock file
        // in the folder serves instead.
        int target = folder;
        if (::flock(folder, LOCK_SH | LOCK_NB) != 0 && errno != EWOULDBLOCK && errno != EINTR) {
            const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
            // Opened as it is first: creating over another user's file is
            // refused in a protected sticky folder.
            m_lockFile = Fd(::openat(folder, kLockFileName, flags));
            if (!m_lockFile.valid() && errno == ENOENT && exclusive)
                m_lockFile = Fd(::openat(folder, kLockFileName, flags | O_CREAT | O_EXCL, SafeFile::CreatedFileMode));
            if (!m_lockFile.valid() && !exclusive)
                return;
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
        int pauseUs = 250;
        while (::flock(target, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                fail(shown, errno);
            if (Clock::now() >= deadline)
                throw IoError(extraMessage(ExtraMsg::FolderBusy).arg(shown).arg((waitMs + 999) / 1000));
            // Short pauses: a writer that lets go takes the lock again within
            // a millisecond for its next change, so a waiter that sleeps long
            // keeps missing the moment between and can wait out its whole
            // limit while the folder is free most of the time.
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
            pauseUs = std::min(pauseUs * 2, 2000);
        }
        if (exclusive) {
            t_held.push_back(id);
            m_held = true;
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // The lock itself goes with the descriptor it was taken on (closed by its owner).
    ~FolderLock()
    {
        if (m_held)
            t_held.pop_back();
    }

private:
    // The folders this thread holds exclusively, innermost last.
    static thread_local std::vector<std::pair<dev_t, ino_t>> t_held;
    Fd m_lockFile;
    bool m_held = false;
};

thread_local std::vector<std::pair<dev_t, ino_t>> FolderLock::t_held;

QString folderShown(const Place& place)
{
    const QString shown = QFile::decodeName(place.shown.left(place.shown.size() - place.leaf.size()));
    return shown.isEmpty() ? QStringLiteral(".") : shown;
}

// A regular file opened for reading, never blocking, under its folder's
// shared lock: its type is checked before it is opened (a device is never
// opened) and again on the open descriptor (it may have been swapped in
// between). When a writer was killed while copying it over in place, the
// content is its journal's.
struct OpenedFile {
    Fd folder; // the folder for reading; holds the lock
    std::optional<FolderLock> lock;
    Fd fd;
    struct stat st {};
    std::optional<QByteArray> journaled; // the content, when a journal stands for it
    std::optional<qint64> cutAt;         // the length, when an extension was cut short
};

void openRegular(const QString& path, qint64 maxSize, OpenedFile& out)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Place place = locateOrThrow(path);
        out.lock.reset();
        out.folder = Fd(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (out.folder.valid())
            out.lock.emplace(out.folder.get(), folderShown(place), FolderLock::Kind::Shared);
        struct stat& st = out.st;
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
        out.fd = std::move(fd);
        if (out.lock) {
            out.journaled = FileJournal::pending(place.folder.get(), place.leaf, st, maxSize);
            if (!out.journaled)
                out.cutAt = FileJournal::extendedFrom(place.folder.get(), place.leaf, st);
        }
        return;
    }
    fail(path, ELOOP);
}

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

NewFile writeNewFile(int folder, const SafeFile::Producer& produce, mode_t mode, const struct stat* old,
                     const QString& path)
{
    auto prepare = [&](int fd) {
        if (old && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
            (void)::fchown(fd, old->st_uid, old->st_gid); // only root may; others keep their own
        if (::fchmod(fd, mode) != 0)
            fail(path, errno);
        produce([&](QByteArrayView part) {
            if (!writeAll(fd, part.data(), part.size()))
                fail(path, errno);
        });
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

// Whether we may rename over target in folder: in a sticky folder only the
// file's owner, the folder's owner and root may (a privileged process that is
// not root finds out from the rename itself).
bool mayRenameOver(int folder, const struct stat& target)
{
    struct stat dir {};
    if (::fstat(folder, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t me = ::geteuid();
    return me == 0 || dir.st_uid == me || target.st_uid == me;
}

// Goes back to the length a note of an extension cut short gives the file,
// before it is written in place (which replaces the note).
void settleExtension(int fd, std::optional<qint64> cutAt, const QString& path)
{
    if (cutAt && (::ftruncate(fd, *cutAt) != 0 || ::fdatasync(fd) != 0))
        fail(path, errno);
}

// The new content comes from change (made of the current one), or from edit
// (a new content or an extension), or is content, or is made in parts by
// produce.
SafeFile::Written replace(const QString& path, qint64 maxSize, SafeFile::Mode mode, const SafeFile::Change* change,
                          const QByteArray* content, const SafeFile::Producer* produce = nullptr,
                          const SafeFile::EditChange* edit = nullptr)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        Place place = locateOrThrow(path);
        Fd folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            fail(path, errno);
        FolderLock lock(folder.get(), folderShown(place), FolderLock::Kind::Exclusive);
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
        bool journaledNow = false;   // a journal stands for the content read
        std::optional<qint64> cutAt; // an extension cut short: the file's length
        qint64 contentSize = 0;      // what the file stands for, when no journal does
        Fd reader;                   // the file as read, held until it is replaced
        if (exists) {
            // Replacing goes through the folder, which would get past a file
            // that is itself read-only. Refuse what an ordinary open for
            // writing would refuse (permission bits, a read-only mount, an
            // immutable file), asked of the kernel without opening the file
            // for writing: an open for writing closed unwritten looks like a
            // write to whatever watches the file (another console included).
            // Opened to read it when there is a change to make of it, else
            // only to hold on to what was checked (O_PATH reads nothing).
            const int how = change || edit ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY : O_PATH | O_NOFOLLOW;
            reader = Fd(::openat(folder.get(), leaf, how | O_CLOEXEC));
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
            // An extension cut short: the file is as long as its note says,
            // for a change to read and before it is written in place.
            cutAt = FileJournal::extendedFrom(folder.get(), place.leaf, old);
            if (change || edit) {
                std::optional<QByteArray> journaled = FileJournal::pending(folder.get(), place.leaf, old, maxSize);
                if (journaled) {
                    current = std::move(journaled);
                    journaledNow = true;
                } else {
                    contentSize = cutAt ? *cutAt : qint64{old.st_size};
                    if (contentSize > maxSize)
                        refuseSize(path, maxSize);
                    // An edit reads what it asks for; a change gets it all.
                    if (change) {
                        QByteArray data = readFrom(reader.get(), 0, cutAt ? *cutAt : maxSize + 1, path, contentSize);
                        if (data.size() > maxSize)
                            refuseSize(path, maxSize);
                        current = std::move(data);
                    }
                }
            }
        }

        std::optional<QByteArray> next;
        if (edit) {
            if (!exists)
                fail(path, ENOENT);
            const SafeFile::Content seen(reader.get(), contentSize, journaledNow ? &*current : nullptr, path);
            SafeFile::Edit e = (*edit)(seen);
            if (e.kind == SafeFile::Edit::Kind::Keep || (e.kind == SafeFile::Edit::Kind::Extend && e.bytes.isEmpty()))
                return result;
            if (e.kind == SafeFile::Edit::Kind::Replace) {
                next = std::move(e.bytes);
            } else {
                if (e.from < 0 || e.from > seen.size())
                    fail(path, EINVAL);
                // In place only where that changes this one file and nothing
                // else stands for it; otherwise as any other replacement.
                if (!journaledNow && old.st_nlink == 1) {
                    Fd writer(::openat(folder.get(), leaf, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
                    if (!writer.valid()) {
                        if (errno == ELOOP)
                            continue;
                        fail(path, errno);
                    }
                    struct stat now {};
                    if (::fstat(writer.get(), &now) != 0)
                        fail(path, errno);
                    if (!S_ISREG(now.st_mode) || now.st_ino != old.st_ino || now.st_nlink != 1)
                        continue; // swapped since it was read: start again from what is there
                    settleExtension(writer.get(), cutAt, path);
                    if (cutAt)
                        old.st_size = static_cast<off_t>(*cutAt);
                    result.after = stampOf(FileJournal::extendInPlace(folder.get(), place.leaf, writer.get(), old,
                                                                      e.from, e.bytes, QFile::decodeName(place.shown)));
                    if (writer.closeNow() != 0)
                        fail(path, errno);
                    result.written = true;
                    return result;
                }
                QByteArray extended = seen.read(0, e.from);
                extended.append(e.bytes);
                next = std::move(extended);
            }
        } else if (change) {
            next = (*change)(std::move(current));
            if (!next)
                return result;
        } else if (content) {
            next = *content;
        }
        const SafeFile::Producer whole = [&next](const SafeFile::Put& put) { put(*next); };

        bool inPlace = exists && !mayRenameOver(folder.get(), old);
        if (!inPlace) {
            const mode_t fileMode = exists ? (old.st_mode & 0770) : SafeFile::CreatedFileMode;
            NewFile made = writeNewFile(folder.get(), next ? whole : *produce, fileMode, exists ? &old : nullptr, path);
            if (::renameat(folder.get(), made.name.constData(), folder.get(), leaf) != 0) {
                const int error = errno;
                ::unlinkat(folder.get(), made.name.constData(), 0);
                if (!(error == EPERM && exists))
                    fail(path, error);
                inPlace = true; // a sticky folder's rule, which our guess did not see
            } else {
                ::fsync(folder.get()); // the rename is done; this makes it survive a power cut
                struct stat after {};
                if (::fstat(made.fd.get(), &after) == 0)
                    result.after = stampOf(after);
                if (made.fd.closeNow() != 0)
                    fail(path, errno);
            }
        }
        if (inPlace) {
            // Someone else's file, which the folder's sticky bit keeps us
            // from renaming over: written where it is, through the journal.
            // A file with other names would change under those names too.
            if (old.st_nlink != 1)
                refuseKind(path, S_IFREG, ExtraMsg::KindHardLinked);
            if (!next) {
                // The journal takes the content whole: the parts gathered.
                QByteArray gathered;
                (*produce)([&gathered](QByteArrayView part) { gathered.append(part); });
                next = std::move(gathered);
            }
            Fd writer(::openat(folder.get(), leaf, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!writer.valid()) {
                if (errno == ELOOP)
                    continue;
                fail(path, errno);
            }
            struct stat now {};
            if (::fstat(writer.get(), &now) != 0)
                fail(path, errno);
            if (!S_ISREG(now.st_mode) || now.st_ino != old.st_ino || now.st_nlink != 1)
                continue; // swapped since it was read: start again from what is there
            settleExtension(writer.get(), cutAt, path);
            result.after = stampOf(FileJournal::replaceInPlace(folder.get(), place.leaf, writer.get(), old, *next,
                                                               QFile::decodeName(place.shown)));
        }
        // A journal left by a killed writer no longer stands for anything.
        FileJournal::discard(folder.get(), place.leaf);
        result.written = true;
        // The last descriptor of a file renamed over frees its cached pages
        // when it closes: left to another thread, as is freeing the new
        // content's buffer.
        closeLater(reader.release());
        if (next)
            releaseLater(std::move(*next));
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
        Fd folder(::openat(place.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid())
            fail(path, errno);
        FolderLock lock(folder.get(), folderShown(place), FolderLock::Kind::Exclusive, lockWaitMs);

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
        bool rotated = false;
        if (!plan.rotateTo.isEmpty() && fd.valid()) {
            const QByteArray to = QFile::encodeName(plan.rotateTo);
            if (to.contains('/'))
                fail(plan.rotateTo, EINVAL);
            if (::renameat2(folder.get(), leaf, folder.get(), to.constData(), RENAME_NOREPLACE) == 0)
                rotated = true;
            else if (errno != EPERM && errno != EROFS && errno != EBUSY)
                fail(path, errno);
            // EPERM: another user's file in a sticky folder, which only its
            // owner (or root) may rename. EROFS, EBUSY: a sandboxed service
            // that may write this one file of a read-only folder (a bind
            // mount of it, which cannot be renamed). Appended to as it is
            // until a writer that may rotate it comes.
        }
        if (rotated) {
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
    OpenedFile file;
    openRegular(path, maxSize, file);
    Contents contents;
    contents.stamp = stampOf(file.st);
    if (file.journaled) {
        contents.data = std::move(*file.journaled);
        return contents;
    }
    if ((file.cutAt ? *file.cutAt : qint64{file.st.st_size}) > maxSize)
        refuseSize(path, maxSize);
    contents.data = readFrom(file.fd.get(), 0, file.cutAt ? *file.cutAt : maxSize + 1, path,
                             file.cutAt ? *file.cutAt : qint64{file.st.st_size});
    if (contents.data.size() > maxSize)
        refuseSize(path, maxSize);
    return contents;
}

FileStamp SafeFile::readParts(const QString& path, qint64 maxSize, qsizetype partSize, const Take& take)
{
    OpenedFile file;
    openRegular(path, maxSize, file);
    partSize = std::max<qsizetype>(partSize, 1);
    if (file.journaled) {
        const QByteArrayView whole(*file.journaled);
        for (qsizetype at = 0; at < whole.size(); at += partSize)
            take(whole.sliced(at, std::min(partSize, whole.size() - at)));
        return stampOf(file.st);
    }
    // An extension cut short ends the content at the length its note gives.
    const std::optional<qint64> end = file.cutAt;
    const qint64 size = end ? *end : qint64{file.st.st_size};
    if (size > maxSize)
        refuseSize(path, maxSize);
    QByteArray part(static_cast<qsizetype>(std::min<qint64>(partSize, size + 1)), Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        // A part is filled whole (a read may give less) unless the content ends.
        const qsizetype want = end ? static_cast<qsizetype>(std::min<qint64>(part.size(), *end - offset)) : part.size();
        qsizetype got = 0;
        while (got < want) {
            const ssize_t n = ::pread(file.fd.get(), part.data() + got, static_cast<size_t>(want - got), offset + got);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(path, errno);
            }
            if (n == 0)
                break;
            got += n;
        }
        if (offset + got > maxSize)
            refuseSize(path, maxSize);
        if (got > 0)
            take(QByteArrayView(part.constData(), got));
        if (got < part.size())
            return stampOf(file.st);
        offset += got;
        if (part.size() < partSize)
            part.resize(static_cast<qsizetype>(partSize)); // the file grew since it was opened
    }
}

QByteArray SafeFile::readAt(const QString& path, qint64 offset, qint64 length, qint64 maxSize, qint64* fileSize)
{
    OpenedFile file;
    openRegular(path, maxSize, file);
    if (file.journaled) {
        if (fileSize)
            *fileSize = file.journaled->size();
        return offset < file.journaled->size() ? file.journaled->mid(offset, length) : QByteArray();
    }
    const qint64 size = file.cutAt ? *file.cutAt : qint64{file.st.st_size};
    if (size > maxSize)
        refuseSize(path, maxSize);
    if (fileSize)
        *fileSize = size;
    return readFrom(file.fd.get(), offset, std::min(length, std::max<qint64>(0, size - offset)), path);
}

SafeFile::Written SafeFile::update(const QString& path, qint64 maxSize, Mode mode, const Change& change)
{
    return replace(path, maxSize, mode, &change, nullptr);
}

QByteArray SafeFile::Content::read(qint64 offset, qint64 length) const
{
    const qint64 n = std::clamp<qint64>(m_size - offset, 0, std::max<qint64>(0, length));
    if (m_held)
        return m_held->mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(n));
    QByteArray data = readFrom(m_fd, offset, n, m_path, offset + n);
    if (data.size() != n)
        fail(m_path, EIO); // shorter than under the lock a moment ago: cut by someone else
    return data;
}

void SafeFile::Content::walk(qint64 piece, const std::function<void(QByteArrayView bytes, qint64 offset)>& each) const
{
    piece = std::max<qint64>(1, piece);
    if (m_held) {
        for (qint64 at = 0; at < m_size; at += piece)
            each(QByteArrayView(*m_held).sliced(at, std::min(piece, m_size - at)), at);
        return;
    }
    // One buffer, filled again for each piece: it stays in the cache, and a
    // long file costs one copy from the page cache.
    QByteArray buffer(static_cast<qsizetype>(std::min(piece, m_size)), Qt::Uninitialized);
    for (qint64 at = 0; at < m_size;) {
        const qint64 want = std::min(piece, m_size - at);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_fd, buffer.data() + got, static_cast<size_t>(want - got), at + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(m_path, errno);
            if (n == 0)
                fail(m_path, EIO); // cut by someone else since it was measured
            got += n;
        }
        each(QByteArrayView(buffer.constData(), static_cast<qsizetype>(want)), at);
        at += want;
    }
}

SafeFile::Written SafeFile::edit(const QString& path, qint64 maxSize, const EditChange& change)
{
    return replace(path, maxSize, Mode::ReplaceExisting, nullptr, nullptr, nullptr, &change);
}

SafeFile::Written SafeFile::write(const QString& path, const QByteArray& content, Mode mode)
{
    return replace(path, 0, mode, nullptr, &content);
}

SafeFile::Written SafeFile::writeParts(const QString& path, const Producer& produce, Mode mode)
{
    return replace(path, 0, mode, nullptr, nullptr, &produce);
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
    if (rc == kRefusedLink || rc == kLinkBelowData)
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
        OpenedFile file;
        openRegular(path, 0, file);
        return stampOf(file.st);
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
