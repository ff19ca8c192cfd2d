#include "fleet/FleetCsv.h"

#include "fleet/WantedState.h"

#include <QStringList>

namespace zelmora {
namespace {

QString classWord(const FleetRow& r, DeviceClass c)
{
    if (!r.status || r.status->state != FleetState::Ok)
        return {};
    switch (r.status->devices[c]) {
    case protocol::DeviceState::Enabled:
        return QStringLiteral("enabled");
    case protocol::DeviceState::Blocked:
        return QStringLiteral("blocked");
    case protocol::DeviceState::Unknown:
        break;
    }
    return {};
}

QByteArray joined(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << FleetCsv::field(f);
    return quoted.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

} // namespace

QString FleetCsv::isoUtc(const QDateTime& utc)
{
    if (!utc.isValid())
        return {};
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

QString FleetCsv::field(const QString& text)
{
    QString t = text;
    if (!t.isEmpty() && (t.front() == u'=' || t.front() == u'+' || t.front() == u'-' || t.front() == u'@'))
        t.prepend(QLatin1Char('\''));
    const bool quote = t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\r')) ||
                       t.contains(QLatin1Char('\n'));
    if (!quote)
        return t;
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QByteArray FleetCsv::header()
{
    QStringList h{QStringLiteral("address"), QStringLiteral("name"), QStringLiteral("port"), QStringLiteral("comment"),
                  QStringLiteral("state")};
    for (const DeviceClassInfo& c : kDeviceClasses)
        h << QString::fromLatin1(c.key);
    h << QStringLiteral("agent_name") << QStringLiteral("mac") << QStringLiteral("checked") << QStringLiteral("drift");
    return joined(h);
}

QByteArray FleetCsv::row(const FleetRow& r)
{
    const bool checked = r.status.has_value();
    QStringList f{checked && !r.status->address.isEmpty() ? r.status->address : r.computer.address, r.computer.name,
                  r.computer.port, r.comment, checked ? fleetStateKey(r.status->state) : QString()};
    for (const DeviceClassInfo& c : kDeviceClasses)
        f << classWord(r, c.id);
    f << (checked ? r.status->agentName : QString()) << (checked ? r.status->mac : QString())
      << (checked ? isoUtc(r.status->checked) : QString()) << WantedState::driftKeys(r.drift).join(QLatin1Char(' '));
    return joined(f);
}

QByteArray FleetCsv::document(const QList<FleetRow>& rows)
{
    QByteArray out = header();
    for (const FleetRow& r : rows)
        out += row(r);
    return out;
}

} // namespace zelmora
