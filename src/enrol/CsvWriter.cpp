#include "enrol/CsvWriter.h"

namespace zelmora {

QByteArray csvField(const QString& text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
                       text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
                       (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()));
    QByteArray bytes = text.toUtf8();
    if (!quote)
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray exportCsv(const QList<ComputerRecord>& records)
{
    QByteArray out("address,port,comment\r\n");
    out.reserve(out.size() + records.size() * 48);
    for (const ComputerRecord& r : records) {
        out += csvField(r.IpAddress.isEmpty() ? r.ComputerName : r.IpAddress);
        out += ',';
        out += csvField(r.PortText);
        out += ',';
        out += csvField(r.Comment);
        out += "\r\n";
    }
    return out;
}

} // namespace zelmora
