#include "batch/SelectionFile.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/SecureClear.h"
#include "batch/SelectionRecord.h"
#include "records/SafeFile.h"
#include "records/StringCipher.h"

#include <algorithm>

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

} // namespace

QByteArray SelectionFile::encode(const QList<PackRow>& rows, const PackOptions& options)
{
    QByteArray out;
    out.reserve(std::count_if(rows.begin(), rows.end(), [](const PackRow& r) { return r.ticked; }) *
                SelectionRecord::Size);
    bool first = true;
    for (const PackRow& row : rows) {
        if (!row.ticked)
            continue;
        SelectionRecord record;
        record.Address = row.address;
        record.Name = row.name;
        record.PortText = row.port;
        record.Password = encipher(row.password);
        if (first)
            record.Options = options.toBytes();
        first = false;
        out.append(record.toBytes());
    }
    return out;
}

LoadedSelection SelectionFile::decode(const QByteArray& bytes)
{
    LoadedSelection loaded;
    const qsizetype whole = bytes.size() / SelectionRecord::Size;
    for (qsizetype i = 0; i < whole; ++i) {
        const SelectionRecord record =
            SelectionRecord::fromBytes(bytes.mid(i * SelectionRecord::Size, SelectionRecord::Size));
        if (i == 0)
            loaded.options = PackOptions::fromBytes(record.Options);
        loaded.rows.append(PackRow{true, record.Address, record.Name, record.PortText, decipher(record.Password)});
    }
    return loaded;
}

void SelectionFile::save(const QString& path, const QList<PackRow>& rows, const PackOptions& options)
{
    SafeFile::write(path, encode(rows, options));
}

std::optional<LoadedSelection> SelectionFile::open(const QString& path)
{
    if (!SafeFile::exists(path))
        return std::nullopt;
    return decode(SafeFile::readAll(path, MaxBytes));
}

} // namespace zelmora
