#include "enrol/ImportRows.h"

#include "base/Messages.h"

#include <array>
#include <optional>

namespace zelmora {
namespace {

enum class Column { Address, Name, Port, Comment, Password };
constexpr std::array<Column, 4> kDefaultColumns{Column::Address, Column::Port, Column::Comment, Column::Password};

std::optional<Column> columnNamed(const QString& field)
{
    const QString name = field.trimmed().toLower();
    if (name == QLatin1String("address"))
        return Column::Address;
    if (name == QLatin1String("name"))
        return Column::Name;
    if (name == QLatin1String("port"))
        return Column::Port;
    if (name == QLatin1String("comment"))
        return Column::Comment;
    if (name == QLatin1String("password"))
        return Column::Password;
    return std::nullopt;
}

// The columns a first row names, or nothing when it is a computer.
std::optional<QList<Column>> headerOf(const CsvRecord& first)
{
    if (!first.error.isEmpty())
        return std::nullopt;
    QList<Column> columns;
    for (const QString& field : first.fields) {
        const std::optional<Column> c = columnNamed(field);
        if (!c || columns.contains(*c))
            return std::nullopt;
        columns.append(*c);
    }
    if (!columns.contains(Column::Address) && !columns.contains(Column::Name))
        return std::nullopt;
    return columns;
}

bool looksLikeAddress(const QString& text)
{
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
            return false;
    return !text.isEmpty();
}

ImportRow rowOf(const CsvRecord& record, const QList<Column>& columns)
{
    ImportRow row;
    row.line = record.line;
    if (!record.error.isEmpty()) {
        row.error = record.error;
        return row;
    }
    for (qsizetype i = columns.size(); i < record.fields.size(); ++i) {
        if (!record.fields.at(i).isEmpty()) {
            row.error = extraMessage(ExtraMsg::CsvTooManyFields).arg(columns.size());
            return row;
        }
    }
    QString address, name, port, comment, password;
    for (qsizetype i = 0; i < columns.size() && i < record.fields.size(); ++i) {
        const QString& f = record.fields.at(i);
        switch (columns.at(i)) {
        case Column::Address:
            address = f.trimmed();
            break;
        case Column::Name:
            name = f.trimmed();
            break;
        case Column::Port:
            port = f.trimmed();
            break;
        case Column::Comment:
            comment = f;
            break;
        case Column::Password:
            password = f;
            break;
        }
    }
    if (!address.isEmpty() && !name.isEmpty()) {
        row.error = extraMessage(ExtraMsg::CsvAddressAndName);
        return row;
    }
    ComputerEntry& e = row.entry;
    if (name.isEmpty() && looksLikeAddress(address)) {
        e.byAddress = true;
        e.ip = address;
    } else {
        e.byAddress = false;
        e.name = name.isEmpty() ? address : name;
    }
    e.port = port.isEmpty() ? DefaultPortText : port;
    e.comment = comment;
    e.passwordOption = !password.isEmpty();
    e.password = password;
    e.confirmation = password;
    return row;
}

} // namespace

ImportRows importRows(const QList<CsvRecord>& records)
{
    ImportRows result;
    QList<Column> columns(kDefaultColumns.begin(), kDefaultColumns.end());
    qsizetype first = 0;
    if (!records.isEmpty()) {
        if (const std::optional<QList<Column>> header = headerOf(records.front())) {
            columns = *header;
            result.header = true;
            first = 1;
        }
    }
    result.rows.reserve(records.size() - first);
    for (qsizetype i = first; i < records.size(); ++i)
        result.rows.append(rowOf(records.at(i), columns));
    return result;
}

ImportRows importRowsOf(QByteArrayView csv) { return importRows(readCsv(csv)); }

} // namespace zelmora
