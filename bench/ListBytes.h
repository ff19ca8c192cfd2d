#pragma once
// Computer list files for the benchmarks, laid out byte by byte from the
// record layout (not by the console's own writer), so a fault in the
// console's writer cannot hide one in its reader.

#include <QByteArray>

#include <cstring>

namespace zelmora::bench {

constexpr int kRecordSize = 1116;

inline void putText(QByteArray& record, int offset, const QByteArray& text)
{
    record[offset] = static_cast<char>(text.size());
    std::memcpy(record.data() + offset + 1, text.constData(), static_cast<size_t>(text.size()));
}

// Half the computers by address, half by name; a Cyrillic word in every
// comment (windows-1251 bytes); a stored password on every fourth.
inline QByteArray listBytes(int records)
{
    QByteArray data(qsizetype{records} * kRecordSize, '\0');
    for (int i = 0; i < records; ++i) {
        QByteArray record(kRecordSize, '\0');
        if (i % 2 == 0)
            putText(record, 0,
                    QByteArray("10.") + QByteArray::number((i >> 16) & 255) + '.' + QByteArray::number((i >> 8) & 255) +
                        '.' + QByteArray::number(i & 255));
        else
            putText(record, 21, "host-" + QByteArray::number(i));
        putText(record, 72, "2046");
        putText(record, 83, "\xca\xee\xec\xef\xfc\xfe\xf2\xe5\xf0 number " + QByteArray::number(i) + " of the lab");
        if (i % 4 == 0)
            putText(record, 344, QByteArray(64, 'A'));
        record[1112] = 1;
        std::memcpy(data.data() + qsizetype{i} * kRecordSize, record.constData(), kRecordSize);
    }
    return data;
}

} // namespace zelmora::bench
