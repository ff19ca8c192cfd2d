#include "records/FileJournal.h"

#include "base/Errors.h"
#include "base/Messages.h"
#include "platform/FdWrite.h"
#include "platform/UniqueFd.h"
#include "records/SafeFile.h"

#include <QCryptographicHash>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace zelmora {
namespace {

// The journal's layout: the magic line, the target's device and inode, the
// target's name, the content, and a SHA-256 of all of it. A journal that was
// cut short by a crash fails the sum and is ignored (the file itself was not
// touched yet).
constexpr char kMagic[] = "ZELMORA-JOURNAL 1\n";
constexpr qsizetype kMagicSize = sizeof kMagic - 1;
constexpr qsizetype kSumSize = 32;
// A note of an extension under way: the same layout with the length to go
// back to in place of the content.
constexpr char kExtendMagic[] = "ZELMORA-EXTEND 1\n";
constexpr qsizetype kExtendMagicSize = sizeof kExtendMagic - 1;
constexpr int kJournalMode = 0660;

void putNumber(QByteArray& out, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

quint64 getNumber(const QByteArray& in, qsizetype at)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value |= quint64(quint8(in[at + i])) << (8 * i);
    return value;
}

QByteArray record(const QByteArray& leaf, const struct stat& target, const QByteArray& content)
{
    QByteArray out;
    out.reserve(kMagicSize + 32 + leaf.size() + content.size() + kSumSize);
    out.append(kMagic, kMagicSize);
    putNumber(out, quint64(target.st_dev));
    putNumber(out, quint64(target.st_ino));
    putNumber(out, quint64(leaf.size()));
    out.append(leaf);
    putNumber(out, quint64(content.size()));
    out.append(content);
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

QByteArray extendNote(const QByteArray& leaf, const struct stat& target, qint64 from)
{
    QByteArray out;
    out.append(kExtendMagic, kExtendMagicSize);
    putNumber(out, quint64(target.st_dev));
    putNumber(out, quint64(target.st_ino));
    putNumber(out, quint64(leaf.size()));
    out.append(leaf);
    putNumber(out, quint64(from));
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

[[noreturn]] void fail(const QString& shown, int error)
{
    throw IoError(QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(error)), shown));
}

bool sameTimes(const struct stat& a, const struct stat& b)
{
    return a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The journal's descriptor: the one that is there (a killed writer's, maybe
// another user's; never created over, which a protected sticky folder would
// refuse) or a new one of ours. Only a plain file with this one name.
UniqueFd openJournal(int folder, const QByteArray& name, const QString& shown)
{
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    UniqueFd fd(::openat(folder, name.constData(), flags));
    if (!fd.valid() && errno == ENOENT)
        fd = UniqueFd(::openat(folder, name.constData(), flags | O_CREAT | O_EXCL, kJournalMode));
    if (!fd.valid()) {
        if (errno == ELOOP)
            throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(shown, extraMessage(ExtraMsg::KindLink)));
        fail(shown, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        fail(shown, errno);
    if (!S_ISREG(st.st_mode))
        throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(shown, extraMessage(ExtraMsg::KindOther)));
    if (st.st_nlink != 1)
        throw RefusedFileError(extraMessage(ExtraMsg::NotRegular).arg(shown, extraMessage(ExtraMsg::KindHardLinked)));
    if (st.st_uid == ::geteuid())
        (void)::fchmod(fd.get(), kJournalMode); // whatever the umask made of a new one
    return fd;
}

} // namespace

QByteArray FileJournal::nameFor(const QByteArray& leaf)
{
    // Short whatever the file's name is, so it fits wherever that name did.
    return QByteArray(NamePrefix) + QCryptographicHash::hash(leaf, QCryptographicHash::Sha256).left(8).toHex();
}

std::optional<QByteArray> FileJournal::pending(int folder, const QByteArray& leaf, const struct stat& target,
                                               qint64 maxSize) noexcept
{
    try {
        UniqueFd fd(
            ::openat(folder, nameFor(leaf).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
            return std::nullopt;
        const qint64 limit = kMagicSize + 32 + leaf.size() + maxSize + kSumSize;
        if (st.st_size > limit)
            return std::nullopt;
        QByteArray data(static_cast<qsizetype>(st.st_size), '\0');
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = ::pread(fd.get(), data.data() + got, size_t(data.size() - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            got += n;
        }
        if (data.size() < kMagicSize + 32 + kSumSize || !data.startsWith(QByteArray(kMagic, kMagicSize)))
            return std::nullopt;
        const QByteArray body = data.left(data.size() - kSumSize);
        if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != data.right(kSumSize))
            return std::nullopt;
        qsizetype at = kMagicSize;
        if (getNumber(body, at) != quint64(target.st_dev) || getNumber(body, at + 8) != quint64(target.st_ino))
            return std::nullopt;
        const quint64 nameSize = getNumber(body, at + 16);
        at += 24;
        if (nameSize != quint64(leaf.size()) || body.size() < at + qsizetype(nameSize) + 8 ||
            body.mid(at, qsizetype(nameSize)) != leaf)
            return std::nullopt;
        at += qsizetype(nameSize);
        const quint64 size = getNumber(body, at);
        at += 8;
        if (size != quint64(body.size() - at) || qint64(size) > maxSize)
            return std::nullopt;
        return body.mid(at);
    } catch (...) {
        return std::nullopt;
    }
}

struct stat FileJournal::replaceInPlace(int folder, const QByteArray& leaf, int fd, const struct stat& before,
                                        const QByteArray& content, const QString& shown)
{
    const QByteArray name = nameFor(leaf);
    const QString journalShown =
        shown.left(shown.size() - QString::fromLocal8Bit(leaf).size()) + QString::fromLatin1(name);
    UniqueFd journal = openJournal(folder, name, journalShown);
    const QByteArray entry = record(leaf, before, content);
    if (::ftruncate(journal.get(), 0) != 0 || !writeAll(journal.get(), entry.constData(), entry.size()) ||
        ::fsync(journal.get()) != 0)
        fail(journalShown, errno);

    // From here on a crash leaves the journal, which stands for the file.
    if (::lseek(fd, 0, SEEK_SET) != 0 || !writeAll(fd, content.constData(), content.size()) ||
        ::ftruncate(fd, content.size()) != 0 || ::fsync(fd) != 0)
        fail(shown, errno);
    struct stat after {};
    if (::fstat(fd, &after) != 0)
        fail(shown, errno);
    // Another console tells a change by the file's times; the kernel's clock
    // for them is coarse, so two quick writes could look the same.
    for (int attempt = 0; attempt < 50 && sameTimes(after, before); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (::futimens(fd, nullptr) != 0 || ::fstat(fd, &after) != 0)
            break;
    }
    if (::ftruncate(journal.get(), 0) == 0)
        (void)::fsync(journal.get());
    struct stat named {};
    struct stat held {};
    if (::fstat(journal.get(), &held) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        (void)::unlinkat(folder, name.constData(), 0); // refused in a sticky folder unless it is ours
    return after;
}

struct stat FileJournal::extendInPlace(int folder, const QByteArray& leaf, int fd, const struct stat& before,
                                       qint64 from, const QByteArray& bytes, const QString& shown)
{
    if (from < 0 || from > before.st_size)
        fail(shown, EINVAL);
    const QByteArray name = nameFor(leaf);
    const QString journalShown =
        shown.left(shown.size() - QString::fromLocal8Bit(leaf).size()) + QString::fromLatin1(name);
    UniqueFd journal = openJournal(folder, name, journalShown);
    const QByteArray note = extendNote(leaf, before, from);
    // The folder too: a note whose name a power cut lost would leave the
    // file's new bytes unexplained.
    if (::ftruncate(journal.get(), 0) != 0 || !writeAll(journal.get(), note.constData(), note.size()) ||
        ::fsync(journal.get()) != 0 || ::fsync(folder) != 0)
        fail(journalShown, errno);

    // From here on a crash leaves the note, and the file is what it says.
    if ((before.st_size > from && ::ftruncate(fd, from) != 0) || ::lseek(fd, from, SEEK_SET) != from ||
        !writeAll(fd, bytes.constData(), bytes.size()) || ::fdatasync(fd) != 0) {
        const int error = errno;
        // A full disk: the file back as the note says, and the note dropped
        // once that is on the disk.
        if (::ftruncate(fd, from) == 0 && ::fdatasync(fd) == 0 && ::ftruncate(journal.get(), 0) == 0) {
            (void)::fsync(journal.get());
            (void)::unlinkat(folder, name.constData(), 0);
        }
        fail(shown, error);
    }
    struct stat after {};
    if (::fstat(fd, &after) != 0)
        fail(shown, errno);
    if (::ftruncate(journal.get(), 0) == 0)
        (void)::fsync(journal.get());
    struct stat named {};
    struct stat held {};
    if (::fstat(journal.get(), &held) == 0 && ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev)
        (void)::unlinkat(folder, name.constData(), 0); // refused in a sticky folder unless it is ours
    return after;
}

std::optional<qint64> FileJournal::extendedFrom(int folder, const QByteArray& leaf, const struct stat& target) noexcept
{
    try {
        UniqueFd fd(
            ::openat(folder, nameFor(leaf).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        const qint64 size = kExtendMagicSize + 32 + leaf.size() + kSumSize;
        if (st.st_size != size)
            return std::nullopt;
        QByteArray data(static_cast<qsizetype>(size), '\0');
        qsizetype got = 0;
        while (got < data.size()) {
            const ssize_t n = ::pread(fd.get(), data.data() + got, size_t(data.size() - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return std::nullopt;
            got += n;
        }
        const QByteArray body = data.left(data.size() - kSumSize);
        if (!data.startsWith(QByteArray(kExtendMagic, kExtendMagicSize)) ||
            QCryptographicHash::hash(body, QCryptographicHash::Sha256) != data.right(kSumSize))
            return std::nullopt;
        qsizetype at = kExtendMagicSize;
        if (getNumber(body, at) != quint64(target.st_dev) || getNumber(body, at + 8) != quint64(target.st_ino) ||
            getNumber(body, at + 16) != quint64(leaf.size()) || body.mid(at + 24, leaf.size()) != leaf)
            return std::nullopt;
        const qint64 from = qint64(getNumber(body, at + 24 + leaf.size()));
        if (from < 0 || from > target.st_size)
            return std::nullopt;
        return from;
    } catch (...) {
        return std::nullopt;
    }
}

void FileJournal::discard(int folder, const QByteArray& leaf) noexcept
{
    const QByteArray name = nameFor(leaf);
    UniqueFd fd(::openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)
        return;
    if (::ftruncate(fd.get(), 0) == 0)
        (void)::fsync(fd.get());
    struct stat named {};
    if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
        named.st_dev == st.st_dev)
        (void)::unlinkat(folder, name.constData(), 0);
}

} // namespace zelmora
