#include "agent/Protocol.h"

namespace zelmora::protocol {

QString deviceCommand(DeviceClass device, bool enable)
{
    return (enable ? QStringLiteral("3#Start") : QStringLiteral("3#Stop")) +
           QLatin1String(deviceClass(device).commandWord);
}

std::optional<QString> deviceCommandForCode(int code)
{
    if (code < 0 || code >= 2 * kDeviceClassCount)
        return std::nullopt;
    return deviceCommand(kDeviceClasses[code % kDeviceClassCount].id, code < kDeviceClassCount);
}

Greeting parseGreeting(const QString& reply)
{
    Greeting g;
    g.name = reply.size() >= 3 ? reply.mid(2) : QString();
    if (!reply.isEmpty())
        g.passwordRequired = reply.at(0) != u'0';
    return g;
}

QString windowCaption(const QString& agentName) { return kCaptionPrefix + agentName; }

DeviceStates DeviceStates::inStatusOrder(const std::array<DeviceState, kDeviceClassCount>& reply)
{
    DeviceStates states;
    for (const DeviceClassInfo& c : kDeviceClasses)
        states[c.id] = reply[c.statusPosition];
    return states;
}

DeviceStates parseStatus(const QString& reply)
{
    DeviceStates states;
    for (const DeviceClassInfo& c : kDeviceClasses) {
        if (c.statusPosition < reply.size())
            states[c.id] = reply.at(c.statusPosition) == u'0' ? DeviceState::Enabled : DeviceState::Blocked;
    }
    return states;
}

bool isPasswordAccepted(const QString& reply) { return reply == kPasswordOk; }
bool isDeviceCommandOk(const QString& reply) { return reply.compare(kCommandOk, Qt::CaseInsensitive) == 0; }
bool isRestartAccepted(const QString& reply) { return reply == kCommandOk; }
bool isTimeError(const QString& reply) { return reply == kTimeError; }

QString timeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == u't') {
            // Drop the zone field and the blanks that joined it to the rest.
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            while (out.endsWith(u' '))
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == u' ' && out.isEmpty())
                ++i;
        } else {
            out += c;
        }
    }
    return out.trimmed();
}

QString clockText(const QDateTime& utc, const QLocale& locale)
{
    const QDate date = utc.date();
    const QTime time = utc.time();
    const QString dateText = locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
    if (time == QTime(0, 0, 0, 0))
        return dateText;
    return dateText + u' ' + locale.toString(time, timeFormatWithoutZone(locale));
}

QString clockCommand(const QDateTime& utc, const QLocale& locale)
{
    return QStringLiteral("4#") + clockText(utc, locale);
}

} // namespace zelmora::protocol
