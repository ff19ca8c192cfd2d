#include "records/ComputerFile.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/SecureClear.h"
#include "records/SafeFile.h"
#include "records/StringCipher.h"

#include <cstdlib>

namespace zelmora {
namespace {

constexpr int kPasswordCapacity = 255;

QString withPath(const QString& text, const QString& path) { return QStringLiteral("%1 (%2)").arg(text, path); }

constexpr qsizetype kRecordsPerPart = 4096; // 4.5 MB read at a time

// The whole records of part appended to records; a partial tail (only the
// file's last part can have one) is left out. One thread: the fields are
// light to decode, and spread over cores the records' texts would be made
// on one core and freed on another.
void appendRecordsOf(QByteArrayView part, QList<ComputerRecord>& records)
{
    const qsizetype whole = part.size() / ComputerRecord::Size;
    for (qsizetype i = 0; i < whole; ++i)
        records.append(ComputerRecord::fromBytes(part.sliced(i * ComputerRecord::Size, ComputerRecord::Size)));
}

[[noreturn]] void beyondEnd(const QString& path)
{
    throw IoError(withPath(QStringLiteral("Read beyond end of file"), path));
}

void checkIndex(int index, qsizetype count, const QString& path)
{
    if (index < 0 || index >= count)
        beyondEnd(path);
}

// One change under the folder's lock: `edit` gets the file's whole records
// (a partial tail dropped) and changes them in place, or returns false to
// write nothing.
template <class Edit>
ListChange change(const QString& path, Edit edit)
{
    ListChange result;
    const SafeFile::Written written =
        SafeFile::update(path, ComputerFile::MaxBytes, SafeFile::Mode::ReplaceExisting,
                         [&](std::optional<QByteArray> current) -> std::optional<QByteArray> {
                             // Moved, not shared: cutting or removing in
                             // place must not copy the whole list first.
                             QByteArray data = current ? std::move(*current) : QByteArray();
                             if (!edit(data, result))
                                 return std::nullopt;
                             result.count = static_cast<int>(data.size() / ComputerRecord::Size);
                             return data;
                         });
    result.done = written.written;
    result.before = written.before;
    result.after = written.after;
    return result;
}

} // namespace

ComputerFile::ComputerFile(QString path) : m_path(std::move(path)) {}

bool ComputerFile::exists() const { return SafeFile::exists(m_path); }

int ComputerFile::count() const
{
    qint64 size = 0;
    SafeFile::readAt(m_path, 0, 0, MaxBytes, &size);
    return static_cast<int>(size / ComputerRecord::Size);
}

QList<ComputerRecord> ComputerFile::readAll() const { return readAllStamped().records; }

ListContents ComputerFile::readAllStamped() const
{
    // Read and decoded a part at a time: the 111 MB of a list of 100,000 are
    // never held whole, and each part is decoded while still in the cache.
    ListContents contents;
    contents.stamp = SafeFile::readParts(m_path, MaxBytes, kRecordsPerPart * ComputerRecord::Size,
                                         [&](QByteArrayView part) { appendRecordsOf(part, contents.records); });
    return contents;
}

ComputerRecord ComputerFile::read(int index) const
{
    if (index < 0)
        beyondEnd(m_path);
    qint64 size = 0;
    const QByteArray bytes =
        SafeFile::readAt(m_path, qint64{index} * ComputerRecord::Size, ComputerRecord::Size, MaxBytes, &size);
    if (bytes.size() != ComputerRecord::Size)
        beyondEnd(m_path);
    return ComputerRecord::fromBytes(bytes);
}

FileStamp ComputerFile::stamp() const { return SafeFile::stamp(m_path); }

ListChange ComputerFile::append(const ComputerRecord& record)
{
    return change(m_path, [&](QByteArray& data, ListChange& result) {
        const qsizetype count = data.size() / ComputerRecord::Size;
        if (count >= MaxRecords)
            throw IoError(extraMessage(ExtraMsg::ListFull).arg(MaxRecords));
        data.truncate(count * ComputerRecord::Size);
        const QByteArray bytes = record.toBytes();
        data.append(bytes);
        result.index = static_cast<int>(count);
        result.stored = ComputerRecord::fromBytes(bytes);
        return true;
    });
}

ListChange ComputerFile::rewrite(int index, const ComputerRecord& record, const std::optional<ComputerRecord>& expected)
{
    return change(m_path, [&](QByteArray& data, ListChange& result) {
        const qsizetype count = data.size() / ComputerRecord::Size;
        result.index = index;
        if (expected &&
            (index < 0 || index >= count ||
             !ComputerRecord::fromBytes(data.mid(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size))
                  .showsSameAs(*expected))) {
            result.count = static_cast<int>(count);
            return false;
        }
        const QByteArray bytes = record.toBytes();
        if (index == count) {
            // A row the list holds beyond the file's end (an earlier append that
            // failed): store it where its index says, over any partial tail.
            data.truncate(count * ComputerRecord::Size);
            data.append(bytes);
        } else {
            checkIndex(index, count, m_path);
            result.previous =
                ComputerRecord::fromBytes(data.mid(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size));
            data.replace(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size, bytes);
        }
        result.stored = ComputerRecord::fromBytes(bytes);
        return true;
    });
}

ListChange ComputerFile::remove(int index, const std::optional<ComputerRecord>& expected)
{
    return change(m_path, [&](QByteArray& data, ListChange& result) {
        const qsizetype count = data.size() / ComputerRecord::Size;
        data.truncate(count * ComputerRecord::Size);
        result.index = index;
        if (expected &&
            (index < 0 || index >= count ||
             !ComputerRecord::fromBytes(data.mid(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size))
                  .showsSameAs(*expected))) {
            result.count = static_cast<int>(count);
            return false;
        }
        checkIndex(index, count, m_path);
        result.previous =
            ComputerRecord::fromBytes(data.mid(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size));
        data.remove(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size);
        return true;
    });
}

void ListRecords::walk(const std::function<void(int index, QByteArrayView record)>& each) const
{
    // Whole records to a piece, some hundreds: the piece stays in the cache.
    constexpr qint64 kPiece = qint64{512} * ComputerRecord::Size;
    const qint64 whole = qint64{count()} * ComputerRecord::Size;
    m_content.walk(kPiece, [&](QByteArrayView bytes, qint64 offset) {
        for (qsizetype at = 0; at + ComputerRecord::Size <= bytes.size() && offset + at < whole;
             at += ComputerRecord::Size)
            each(static_cast<int>((offset + at) / ComputerRecord::Size), bytes.sliced(at, ComputerRecord::Size));
    });
}

ComputerRecord ListRecords::record(int index) const
{
    if (index < 0 || index >= count())
        throw IoError(QStringLiteral("Read beyond end of file"));
    return ComputerRecord::fromBytes(m_content.read(qint64{index} * ComputerRecord::Size, ComputerRecord::Size));
}

ListMergeChange ComputerFile::merge(const MergePlan& plan)
{
    ListMergeChange result;
    const SafeFile::Written written =
        SafeFile::edit(m_path, MaxBytes, [&](const SafeFile::Content& current) -> SafeFile::Edit {
            result = ListMergeChange{}; // asked again when the file was swapped meanwhile
            const ListRecords list(current);
            const qsizetype count = list.count();
            const qint64 whole = qint64{count} * ComputerRecord::Size;
            const ListMerge merge = plan(list);
            result.count = static_cast<int>(count);
            if (merge.empty())
                return {};
            if (count + merge.appends.size() > MaxRecords)
                throw IoError(extraMessage(ExtraMsg::ListFull).arg(MaxRecords));
            result.firstAppended = static_cast<int>(count);
            QByteArray added;
            added.reserve(merge.appends.size() * ComputerRecord::Size);
            for (const ComputerRecord& record : merge.appends) {
                const QByteArray bytes = record.toBytes();
                added.append(bytes);
                result.appended.append(ComputerRecord::fromBytes(bytes));
            }
            result.count = static_cast<int>(count + merge.appends.size());
            // Only records added (an import of new computers): the list gains
            // them at its end and the rest of it is not written again.
            if (merge.rewrites.isEmpty())
                return SafeFile::Edit{SafeFile::Edit::Kind::Extend, std::move(added), whole};
            QByteArray data = current.read(0, whole);
            for (const auto& [index, record] : merge.rewrites) {
                checkIndex(index, count, m_path);
                const QByteArray bytes = record.toBytes();
                data.replace(qsizetype{index} * ComputerRecord::Size, ComputerRecord::Size, bytes);
                result.rewritten.append({index, ComputerRecord::fromBytes(bytes)});
            }
            data.append(added);
            return SafeFile::Edit{SafeFile::Edit::Kind::Replace, std::move(data), 0};
        });
    result.done = written.written;
    result.before = written.before;
    result.after = written.after;
    return result;
}

int findShownRecord(const QList<ComputerRecord>& records, const ComputerRecord& shown, int near)
{
    int best = -1;
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).showsSameAs(shown) && (best < 0 || std::abs(i - near) < std::abs(best - near)))
            best = i;
    }
    return best;
}

QString passwordOf(const ComputerRecord& record)
{
    if (record.Password.isEmpty())
        return {};
    QByteArray plain = DecipherText(record.Password, CipherGateKey());
    const QString text = ansi::decode(plain);
    secureClear(plain);
    return text;
}

QByteArray encipherPassword(const QString& plain)
{
    QByteArray bytes = ansi::encode(plain);
    QByteArray stored = EncipherText(bytes, CipherGateKey()).left(kPasswordCapacity);
    secureClear(bytes);
    return stored;
}

} // namespace zelmora
