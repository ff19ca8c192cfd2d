#pragma once
// The one way the console touches a file of the data folder, which several
// administrators share and any of them may plant names in.
//
// Reading and replacing work on regular files only. Every path is walked one
// component at a time through folder descriptors with O_NOFOLLOW. Below the
// data folder (DataDir) no symbolic link is followed at all, whoever owns it:
// every member of the group may plant names and make folders there, so
// "the owner of the folder" proves nothing. Up to the data folder, and for
// paths elsewhere, a link is followed only where the kernel's
// protected-symlinks rule would allow it in a shared sticky folder: when it
// belongs to us or to the owner of the folder that holds it. A link below the
// data folder, a link planted by anyone else, a FIFO, a device, a socket, a
// folder, or a file larger than the caller's limit is refused before a byte
// is read or written (RefusedFileError, in the current language).
//
// Replacing a file: under an exclusive flock() of the folder that holds it
// (the folder, not the file: every replacement is a new inode, so a lock on the
// file would be lost to whoever waited on the old one, and a missing file has
// nothing to lock), the new content goes into an unnamed O_TMPFILE in that
// folder, is flushed, linked in under a short name only once complete, renamed
// over the target, and the folder is flushed. A reader (or a crash at any
// moment) sees the old content or the new, never a mix. A writer killed in the
// instant between link and rename leaves a complete copy under our temporary
// prefix; the next write into that folder, holding the lock, removes it.
//
// In a sticky folder only the file's owner, the folder's owner and root may
// rename over a file. Another user's file there (root's computer list, a
// colleague's macro) is written in place instead, as its mode allows, through
// a journal (records/FileJournal.h); readers take the folder's lock shared,
// so they never see a half-written file. A file with other names (a hard
// link) is never written in place: that would change it under those names.
//
// Every other failure throws IoError with the system's text (for instance
// "No such file or directory" or "File too large") and the path, and leaves the
// target exactly as it was.

#include "base/Errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelmora {

// A file that is not one the console may use (see above); nothing was read or written.
class RefusedFileError : public IoError {
public:
    explicit RefusedFileError(const QString& text) : IoError(text) {}
};

// The identity of a file's content: every replacement is a new inode with new
// change times, so any write by any console gives a different stamp.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1; // -1: no such file
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;

    bool present() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class SafeFile {
public:
    enum class Mode {
        // The target must already exist (the computer list: the console never
        // creates it). A missing target fails with "No such file or directory".
        ReplaceExisting,
        // The target is created when missing (selection and macro files).
        CreateOrReplace,
    };

    // What every file the console creates gets, whatever the umask: the
    // administrators' group may read and write, others nothing.
    static constexpr unsigned CreatedFileMode = 0660;
    // The same for a folder: set-group-ID, so its files stay in the group, and
    // sticky, so a member can rename or remove only what is their own.
    static constexpr unsigned CreatedFolderMode = 03770;
    // How long a write waits for another console's lock on the folder.
    static constexpr int LockWaitMs = 5000;
    // The prefix of our temporary names: short, so any name the file system
    // takes can be replaced.
    static constexpr const char* TempPrefix = ".zelmora-tmp-";

    struct Contents {
        QByteArray data;
        FileStamp stamp;
    };
    // The whole content of path, at most maxSize bytes (a larger file is refused).
    static Contents read(const QString& path, qint64 maxSize);
    static QByteArray readAll(const QString& path, qint64 maxSize) { return read(path, maxSize).data; }
    // The same content handed to take in parts of partSize bytes (the last
    // may be shorter), read into one buffer used again and again, so a large
    // file is never held whole. The folder's lock is held until the last
    // part has been taken; the stamp is the file's as read.
    using Take = std::function<void(QByteArrayView part)>;
    static FileStamp readParts(const QString& path, qint64 maxSize, qsizetype partSize, const Take& take);
    // length bytes from offset (fewer at the end of the file), and the file's size.
    static QByteArray readAt(const QString& path, qint64 offset, qint64 length, qint64 maxSize,
                             qint64* fileSize = nullptr);

    struct Written {
        bool written = false; // false when the change gave nothing to write
        FileStamp before;     // the file as found under the lock (not present when there was none)
        FileStamp after;      // the file as left
    };
    // A read-modify-write under the folder's lock. change gets the file's
    // content as it is under the lock (none when it does not exist yet, in
    // CreateOrReplace) and returns the new content, or none to leave the file
    // alone. An exception from change leaves the file alone and is passed on.
    // The content is handed over, so a change made in place copies nothing.
    using Change = std::function<std::optional<QByteArray>(std::optional<QByteArray> current)>;
    static Written update(const QString& path, qint64 maxSize, Mode mode, const Change& change);

    // A read-modify-write of an existing file (as update in ReplaceExisting)
    // whose change may only add at the end, which is then written in place
    // instead of the whole file beside it: for a long list that gains a few
    // records, most of the cost of a replacement is writing what was there.
    // change gets the content under the lock, read as it asks for it (a
    // change that walks a long file piece by piece never holds all of it),
    // and says what to do. Extend: `from` at most the content's size;
    // anything after it, such as a partial tail, is cut. An extension first flushes a note beside the file of the
    // length to go back to (records/FileJournal.h), then writes and flushes the bytes, then drops the note: a crash in
    // between leaves the note, and every reader and the next writer take the file cut at `from`, as it was. Where the
    // file may not be written in place (a hard link, a file only its folder's journal stands for), the extension is a
    // replacement.
    class Content {
    public:
        // Over the open file fd (its first size bytes), or over bytes held
        // in memory (held, when not null). Made by edit.
        Content(int fd, qint64 size, const QByteArray* held, QString path)
            : m_fd(fd), m_size(held ? held->size() : size), m_held(held), m_path(std::move(path))
        {
        }
        qint64 size() const { return m_size; }
        // length bytes from offset, fewer at the end. Throws IoError.
        QByteArray read(qint64 offset, qint64 length) const;
        // The content in order, in pieces of at most `piece` bytes, each with
        // its offset. Throws IoError.
        void walk(qint64 piece, const std::function<void(QByteArrayView bytes, qint64 offset)>& each) const;
        QByteArray all() const { return read(0, m_size); }

    private:
        int m_fd;
        qint64 m_size;
        const QByteArray* m_held;
        QString m_path;
    };
    struct Edit {
        enum class Kind { Keep, Replace, Extend };
        Kind kind = Kind::Keep;
        QByteArray bytes; // Replace: the new content; Extend: what is added at `from`
        qint64 from = 0;
    };
    using EditChange = std::function<Edit(const Content& current)>;
    static Written edit(const QString& path, qint64 maxSize, const EditChange& change);

    // Replaces the whole content of path with content, under the folder's lock.
    // An existing target keeps its owner (when we may set it) and its
    // permission bits less any for others; a new one gets CreatedFileMode. An
    // existing target that we may not open for writing (read-only to us)
    // fails with the system's text, as an in-place write would.
    static Written write(const QString& path, const QByteArray& content, Mode mode = Mode::CreateOrReplace);

    // The same for content made in parts, so a large file is never held whole
    // in memory: produce hands each part to put, in order. It may be called a
    // second time (a file written in place, through the journal, takes its
    // content whole); what it makes then must be as good as the first.
    using Put = std::function<void(QByteArrayView part)>;
    using Producer = std::function<void(const Put& put)>;
    static Written writeParts(const QString& path, const Producer& produce, Mode mode = Mode::CreateOrReplace);

    // Appending to a journal file, under the folder's lock like every writer
    // there. step gets the file's last tailBytes bytes (all of it when it is
    // shorter; nothing when there is no file yet) and its size, and says what
    // to append. The bytes go out in one write() on a descriptor opened with
    // O_APPEND, so no reader ever sees half of them and no other writer's
    // bytes fall in between; a write the disk cannot take whole is cut back,
    // so the file is left as it was. A new file gets CreatedFileMode.
    struct AppendTail {
        QByteArray bytes;
        qint64 size = -1; // -1: no file yet
    };
    struct AppendPlan {
        QByteArray data; // empty: nothing is appended
        // Not empty: the file is first renamed to this name in the same folder
        // (never over an existing one) and data begins a new file.
        QString rotateTo;
    };
    using AppendStep = std::function<AppendPlan(const AppendTail& tail)>;
    static Written append(const QString& path, qint64 tailBytes, const AppendStep& step, int lockWaitMs = LockWaitMs);

    // Whether something is there under the name (a refused link or a FIFO
    // counts; reading it then says why it is refused). False for a missing
    // name, a dangling link we may follow, or a missing folder.
    static bool exists(const QString& path);
    // The stamp of what the name stands for now; not present when there is
    // nothing, or nothing we may use. Never throws.
    static FileStamp stamp(const QString& path) noexcept;

    // The names in folder that end in suffix and stand for regular files
    // (links followed where allowed), in the folder's own order. Anything else
    // is left out. Throws IoError when the folder cannot be read.
    static QStringList listFiles(const QString& folder, const QString& suffix);
};

} // namespace zelmora
