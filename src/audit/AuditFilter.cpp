#include "audit/AuditFilter.h"

#include "audit/AuditChain.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace zelmora {

bool AuditFilter::matches(const AuditEntry& entry) const
{
    if (!computer.isEmpty() && entry.address != computer && entry.name.compare(computer, Qt::CaseInsensitive) != 0)
        return false;
    if (!user.isEmpty() && entry.user != user && QString::number(entry.uid) != user)
        return false;
    if (since.isValid() && entry.time < since)
        return false;
    if (until.isValid() && entry.time >= until)
        return false;
    return true;
}

std::optional<QDateTime> AuditFilter::parseTime(const QString& text, bool endOfDay)
{
    const QString t = text.trimmed();
    static const QRegularExpression dateOnly(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (dateOnly.match(t).hasMatch()) {
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (!date.isValid())
            return std::nullopt;
        return QDateTime(endOfDay ? date.addDays(1) : date, QTime(0, 0), Qt::LocalTime);
    }
    static const QRegularExpression dateTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}[T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?(Z|[+-]\\d{2}:?\\d{2})?$"));
    if (!dateTime.match(t).hasMatch())
        return std::nullopt;
    QString iso = t;
    iso[10] = QLatin1Char('T');
    QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

QList<AuditEntry> readAuditEntries(const QString& folder, const AuditFilter& filter)
{
    QList<AuditEntry> entries;
    AuditChain::forEachLine(folder, [&](const QString&, qint64, const QByteArray& line, bool) {
        if (auto entry = AuditEntry::fromJsonLine(line); entry && filter.matches(*entry))
            entries.append(std::move(*entry));
        return true;
    });
    return entries;
}

} // namespace zelmora
