#pragma once
// The computer list file: a plain sequence of ComputerRecords. Every operation
// opens and closes the file itself; any input/output failure throws IoError
// with the system's text and leaves the file as it was. A file that is no
// regular file of ours, or larger than MaxRecords records, is refused
// (RefusedFileError) before anything is read or written.
//
// Several consoles may share the file. Each change is a read-modify-write
// under the folder's lock (SafeFile::update) on the file as it is then, so no
// console's change is lost; it is written beside the old file, flushed, and
// put in its place, so a crash leaves the old or the new content.

#include "records/ComputerRecord.h"
#include "records/SafeFile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace zelmora {

// What one change did, so a window can bring its rows up to date without
// reading the file again: when `before` is the stamp the window last had,
// applying this change to its rows gives the file exactly; otherwise another
// console changed the file in between and the window must load it again.
struct ListChange {
    // False only when the record at `index` was no longer the expected one;
    // then nothing was written, and `before` is the file as it is.
    bool done = false;
    int index = -1;                         // the record written (appended or rewritten) or removed
    ComputerRecord stored;                  // the record as stored: texts cut to their fields (not for a removal)
    std::optional<ComputerRecord> previous; // a rewrite or removal: the record that was at index
    int count = 0;                          // whole records in the file afterwards
    FileStamp before;
    FileStamp after;
};

// Several records written in one change (an import): rewrites in place and
// records appended after the last whole one, all in one replacement of the
// file; only appended records are added at the file's end, crash-safe
// (SafeFile::edit), without writing the rest again.
struct ListMerge {
    QList<std::pair<int, ComputerRecord>> rewrites;
    QList<ComputerRecord> appends;
    bool empty() const { return rewrites.isEmpty() && appends.isEmpty(); }
};

// What a merge did, as a ListChange says it for one record.
struct ListMergeChange {
    bool done = false;                               // false when the merge had nothing to write
    QList<std::pair<int, ComputerRecord>> rewritten; // as stored
    int firstAppended = 0;                           // the index of the first appended record
    QList<ComputerRecord> appended;                  // as stored
    int count = 0;
    FileStamp before;
    FileStamp after;
};

// The list's whole records as a merge plan sees them under the lock, read
// as the plan walks them: a plan over a long list holds a piece of it at a
// time, and only the fields it needs.
class ListRecords {
public:
    explicit ListRecords(const SafeFile::Content& content) : m_content(content) {}
    int count() const { return static_cast<int>(m_content.size() / ComputerRecord::Size); }
    // Every record in order, its ComputerRecord::Size bytes with its index.
    void walk(const std::function<void(int index, QByteArrayView record)>& each) const;
    ComputerRecord record(int index) const;

private:
    const SafeFile::Content& m_content;
};

struct ListContents {
    QList<ComputerRecord> records;
    FileStamp stamp;
};

class ComputerFile {
public:
    // The most records a list may hold: twice the 65,536 computers of a /16
    // network, above the 100,000 the list benchmarks fill. At 1116 bytes a
    // record that is a 146 MB file; anything larger is no list of ours (a
    // link to a device, a runaway file) and is refused before it is read.
    static constexpr int MaxRecords = 131072;
    static constexpr qint64 MaxBytes = qint64{MaxRecords} * ComputerRecord::Size + ComputerRecord::Size - 1;

    explicit ComputerFile(QString path);

    const QString& path() const { return m_path; }
    // Whether anything is there under the name (see SafeFile::exists).
    bool exists() const;
    // Whole records only: file size / 1116, a partial tail ignored.
    int count() const;
    QList<ComputerRecord> readAll() const;
    ListContents readAllStamped() const;
    ComputerRecord read(int index) const;
    // The stamp of the file now (not present when it cannot be used).
    FileStamp stamp() const;

    // Writes at the position after the last whole record of the file as it is
    // under the lock (over a partial tail); the result's index says where.
    ListChange append(const ComputerRecord& record);
    // Rewrites one record. With `expected`, only when the record now at index
    // shows the same texts (ComputerRecord::showsSameAs); otherwise nothing is
    // written and the result is not done. Without it, index may also be the
    // position just after the last record (a row whose append failed).
    ListChange rewrite(int index, const ComputerRecord& record, const std::optional<ComputerRecord>& expected = {});
    // Removes one record, the others keep their order; `expected` as for rewrite.
    ListChange remove(int index, const std::optional<ComputerRecord>& expected = {});
    // Several records in one change: `plan` gets the file's whole records as
    // they are under the lock, so it judges against what another console
    // wrote meanwhile, and says what to write; an exception from it, or a
    // list that would exceed MaxRecords, writes nothing.
    using MergePlan = std::function<ListMerge(const ListRecords& list)>;
    ListMergeChange merge(const MergePlan& plan);

private:
    QString m_path;
};

// The row whose shown texts are those of `shown` in records, the nearest to
// `near` when several are; -1 when none is.
int findShownRecord(const QList<ComputerRecord>& records, const ComputerRecord& shown, int near);

// The stored password of a record in plain text (deciphered), or empty.
QString passwordOf(const ComputerRecord& record);
// The enciphered form of a plain password, cut to the field's 255 bytes.
QByteArray encipherPassword(const QString& plain);

} // namespace zelmora
