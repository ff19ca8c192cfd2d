#include "batch/SelectionFile.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/ParallelRanges.h"
#include "base/SecureClear.h"
#include "batch/SelectionRecord.h"
#include "records/SafeFile.h"
#include "records/StringCipher.h"

#include <algorithm>
#include <array>
#include <future>
#include <vector>

namespace zelmora {
namespace {

// Every row's field holds the enciphered password, the empty one too (its
// enciphered form is two hexadecimal digits); only the computer list leaves
// the field empty when no password is stored.
QByteArray encipher(const QString& plain)
{
    QByteArray bytes = ansi::encode(plain);
    QByteArray stored = EncipherText(bytes, CipherGateKey());
    secureClear(bytes);
    return stored;
}

QString decipher(const QByteArray& stored)
{
    if (stored.isEmpty())
        return {};
    QByteArray bytes = DecipherText(stored, CipherGateKey());
    const QString plain = ansi::decode(bytes);
    secureClear(bytes);
    return plain;
}

// Enciphering every password is most of a large file's work (a noise draw
// for each character), so the records are shared out over the cores, each
// written straight into its place in the file's bytes. Below this many rows
// a second thread costs more than it saves.
constexpr qsizetype kRowsPerThread = 1024;

// A file is saved this many records at a time (about 5.8 MB), so it is never
// held whole in memory and the part being written is still in the cache.
constexpr qsizetype kRowsPerPart = 16384;

std::vector<const PackRow*> tickedRows(const QList<PackRow>& rows)
{
    std::vector<const PackRow*> ticked;
    ticked.reserve(static_cast<std::size_t>(rows.size()));
    for (const PackRow& row : rows)
        if (row.ticked)
            ticked.push_back(&row);
    return ticked;
}

// Records first .. first + count - 1 of the file into out; the first of the
// file carries the options.
void encodeRecords(const std::vector<const PackRow*>& ticked, qsizetype first, qsizetype count,
                   const OptionBytes& options, char* out)
{
    forEachRange(count, kRowsPerThread, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const PackRow& row = *ticked[static_cast<std::size_t>(first + i)];
            SelectionRecord record;
            record.Address = row.address;
            record.Name = row.name;
            record.PortText = row.port;
            record.Password = encipher(row.password);
            if (first + i == 0)
                record.Options = options;
            record.writeTo(out + i * SelectionRecord::Size);
        }
    });
}

} // namespace

QByteArray SelectionFile::encode(const QList<PackRow>& rows, const PackOptions& options)
{
    const std::vector<const PackRow*> ticked = tickedRows(rows);
    const auto count = static_cast<qsizetype>(ticked.size());
    QByteArray out(count * SelectionRecord::Size, Qt::Uninitialized);
    encodeRecords(ticked, 0, count, options.toBytes(), out.data());
    return out;
}

LoadedSelection SelectionFile::decode(const QByteArray& bytes)
{
    LoadedSelection loaded;
    const qsizetype whole = bytes.size() / SelectionRecord::Size;
    if (whole == 0)
        return loaded;
    const char* const from = bytes.constData();
    loaded.options =
        PackOptions::fromBytes(SelectionRecord::fromBytes(QByteArrayView(from, SelectionRecord::Size)).Options);
    loaded.rows.resize(whole);
    PackRow* const to = loaded.rows.data();
    forEachRange(whole, kRowsPerThread, [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const SelectionRecord record =
                SelectionRecord::fromBytes(QByteArrayView(from + i * SelectionRecord::Size, SelectionRecord::Size));
            to[i] = PackRow{true, record.Address, record.Name, record.PortText, decipher(record.Password)};
        }
    });
    return loaded;
}

void SelectionFile::save(const QString& path, const QList<PackRow>& rows, const PackOptions& options)
{
    const std::vector<const PackRow*> ticked = tickedRows(rows);
    const auto count = static_cast<qsizetype>(ticked.size());
    const OptionBytes first = options.toBytes();
    // Each part is written while the next is enciphered, in two buffers
    // taking turns.
    SafeFile::writeParts(path, [&](const SafeFile::Put& put) {
        const qsizetype partBytes = std::min(count, kRowsPerPart) * SelectionRecord::Size;
        std::array<QByteArray, 2> buffers{QByteArray(partBytes, Qt::Uninitialized),
                                          QByteArray(partBytes, Qt::Uninitialized)};
        std::future<void> writing; // declared after the buffers: waited for before they go
        std::size_t turn = 0;
        for (qsizetype at = 0; at < count; at += kRowsPerPart) {
            const qsizetype n = std::min(kRowsPerPart, count - at);
            char* const part = buffers[turn].data();
            encodeRecords(ticked, at, n, first, part);
            if (writing.valid())
                writing.get(); // passes on the write's failure
            const QByteArrayView bytes(part, n * SelectionRecord::Size);
            if (at + n >= count) {
                // The last part (for most selections the only one) has
                // nothing to overlap with: a thread for it would only cost.
                put(bytes);
                break;
            }
            writing = std::async(std::launch::async, [&put, bytes] { put(bytes); });
            turn ^= 1;
        }
        if (writing.valid())
            writing.get();
    });
}

std::optional<LoadedSelection> SelectionFile::open(const QString& path)
{
    if (!SafeFile::exists(path))
        return std::nullopt;
    return decode(SafeFile::readAll(path, MaxBytes));
}

} // namespace zelmora
