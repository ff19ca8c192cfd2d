#pragma once
// Replacing a file in place, crash-safe, for the one case the file layer
// cannot rename over it: a file of another user in a sticky shared folder
// (the kernel lets only the file's owner, the folder's owner and root rename
// or remove it there, which is the point of the sticky bit).
//
// The new content first goes whole into a journal beside the file (a hidden
// name derived from the file's), flushed; only then is it copied over the
// file, which is flushed in turn, and the journal emptied. While a complete
// journal names the file (its name and inode), it is the file's content: a
// writer killed during the copy leaves the journal, and readers and the next
// writer take the content from there. Every step runs under the folder's
// lock (readers share it), so nobody sees a half-copied file.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>

namespace zelmora {

class FileJournal {
public:
    // The prefix of every journal's name.
    static constexpr const char* NamePrefix = ".zelmora-journal-";

    // The journal's name for the file `leaf` of a folder.
    static QByteArray nameFor(const QByteArray& leaf);

    // The content a complete journal in folder holds for leaf, when it names
    // the file `target` (its device and inode). None when there is no
    // journal, an empty or incomplete one, one for another file, or one
    // larger than maxSize allows. Never throws.
    static std::optional<QByteArray> pending(int folder, const QByteArray& leaf, const struct stat& target,
                                             qint64 maxSize) noexcept;

    // Replaces the content of the open file `fd` (a regular file with one
    // name, `leaf` in folder, found as `before`) with content, in place and
    // through the journal. The caller holds the folder's exclusive lock.
    // Throws IoError (RefusedFileError when the journal's name is no plain
    // file of one name); until the copy starts the file is untouched.
    // Returns the file's state afterwards, whose times differ from before's.
    static struct stat replaceInPlace(int folder, const QByteArray& leaf, int fd, const struct stat& before,
                                      const QByteArray& content, const QString& shown);

    // Adds bytes at `from` (cutting what is after it first) to the open file
    // `fd` (a regular file with one name, `leaf` in folder, found as
    // `before`), in place: a note naming the file and `from` goes into the
    // journal's place first, flushed with the folder; then the bytes, flushed;
    // then the note is dropped. While a complete note names the file, the
    // file is its first `from` bytes. The caller holds the folder's exclusive
    // lock. Throws IoError; the file is then as the note says it is.
    static struct stat extendInPlace(int folder, const QByteArray& leaf, int fd, const struct stat& before, qint64 from,
                                     const QByteArray& bytes, const QString& shown);

    // The length a complete note of an extension cut short gives the file
    // `target` (its device and inode) of leaf; none when there is no such
    // note. Never throws.
    static std::optional<qint64> extendedFrom(int folder, const QByteArray& leaf, const struct stat& target) noexcept;

    // Forgets the journal of leaf once the file holds its content: emptied
    // (anyone who may write it may do that) and removed where we may.
    static void discard(int folder, const QByteArray& leaf) noexcept;
};

} // namespace zelmora
