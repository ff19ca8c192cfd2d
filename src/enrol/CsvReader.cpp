#include "enrol/CsvReader.h"

#include "base/Messages.h"

#include <QStringDecoder>

namespace zelmora {
namespace {

class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes)
    {
        if (m_bytes.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    QList<CsvRecord> readAll()
    {
        QList<CsvRecord> records;
        while (m_pos < m_bytes.size()) {
            CsvRecord record = readRecord();
            bool blank = record.error.isEmpty();
            for (const QString& f : std::as_const(record.fields))
                blank = blank && f.isEmpty();
            if (!blank)
                records.append(std::move(record));
        }
        return records;
    }

private:
    char at(qsizetype i) const { return i < m_bytes.size() ? m_bytes[i] : '\0'; }
    bool atLineEnd() const { return m_bytes[m_pos] == '\n' || m_bytes[m_pos] == '\r'; }

    // Steps over one line end (CR LF, LF or CR) and counts it.
    void takeLineEnd()
    {
        if (m_bytes[m_pos] == '\r' && at(m_pos + 1) == '\n')
            ++m_pos;
        ++m_pos;
        ++m_line;
    }

    // Skips what is left of a spoiled record, up to and over its line end.
    void skipToLineEnd()
    {
        while (m_pos < m_bytes.size() && !atLineEnd())
            ++m_pos;
        if (m_pos < m_bytes.size())
            takeLineEnd();
    }

    bool addField(CsvRecord& record, const QByteArray& raw)
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(raw);
        if (decoder.hasError()) {
            record.error = extraMessage(ExtraMsg::CsvNotUtf8);
            return false;
        }
        record.fields.append(std::move(text));
        return true;
    }

    CsvRecord readRecord()
    {
        CsvRecord record;
        record.line = m_line;
        for (;;) {
            QByteArray raw;
            if (at(m_pos) == '"') {
                // A quoted field: up to the quote that is not doubled.
                const int startLine = m_line;
                ++m_pos;
                bool closed = false;
                while (m_pos < m_bytes.size()) {
                    const char c = m_bytes[m_pos];
                    if (c == '"') {
                        if (at(m_pos + 1) == '"') {
                            raw.append('"');
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        closed = true;
                        break;
                    }
                    if (c == '\n' || (c == '\r' && at(m_pos + 1) != '\n'))
                        ++m_line;
                    raw.append(c);
                    ++m_pos;
                }
                if (!closed) {
                    record.line = startLine < record.line ? startLine : record.line;
                    record.error = extraMessage(ExtraMsg::CsvUnclosedQuote);
                    return record;
                }
                if (m_pos < m_bytes.size() && m_bytes[m_pos] != ',' && !atLineEnd()) {
                    record.error = extraMessage(ExtraMsg::CsvStrayQuote);
                    skipToLineEnd();
                    return record;
                }
            } else {
                while (m_pos < m_bytes.size() && m_bytes[m_pos] != ',' && !atLineEnd()) {
                    if (m_bytes[m_pos] == '"') {
                        record.error = extraMessage(ExtraMsg::CsvStrayQuote);
                        skipToLineEnd();
                        return record;
                    }
                    raw.append(m_bytes[m_pos]);
                    ++m_pos;
                }
            }
            if (!addField(record, raw)) {
                skipToLineEnd();
                return record;
            }
            if (m_pos >= m_bytes.size())
                return record;
            if (m_bytes[m_pos] == ',') {
                ++m_pos;
                if (m_pos >= m_bytes.size()) {
                    record.fields.append(QString());
                    return record;
                }
                continue;
            }
            takeLineEnd();
            return record;
        }
    }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    int m_line = 1;
};

} // namespace

QList<CsvRecord> readCsv(QByteArrayView bytes) { return Reader(bytes).readAll(); }

} // namespace zelmora
