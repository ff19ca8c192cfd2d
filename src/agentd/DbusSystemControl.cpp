#include "agentd/DbusSystemControl.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace zelmora::agentd {

namespace {

// Long enough for a busy service, short enough that a console is answered
// well inside the time a person waits.
constexpr int kCallTimeoutMs = 10000;

QDBusMessage callSystem(const QDBusMessage& message)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return QDBusMessage::createError(bus.lastError());
    return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

QString errorText(const QDBusMessage& reply) { return reply.errorName() + QStringLiteral(": ") + reply.errorMessage(); }

} // namespace

bool DbusSystemControl::power(const char* method, QString& error)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QString::fromLatin1(method));
    m << false; // not interactive
    const QDBusMessage reply = callSystem(m);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        error = errorText(reply);
        return false;
    }
    return true;
}

bool DbusSystemControl::restart(QString& error) { return power("Reboot", error); }
bool DbusSystemControl::turnOff(QString& error) { return power("PowerOff", error); }

ISystemControl::ClockResult DbusSystemControl::setClock(const QDateTime& utc, QString& error)
{
    QDBusMessage m = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("/org/freedesktop/timedate1"),
        QStringLiteral("org.freedesktop.timedate1"), QStringLiteral("SetTime"));
    m << qint64(utc.toMSecsSinceEpoch()) * 1000 << false << false; // usec since the epoch, absolute, not interactive
    const QDBusMessage reply = callSystem(m);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return ClockResult::Set;
    error = errorText(reply);
    return reply.errorName() == QLatin1String(kAutomaticSyncError) ? ClockResult::AutomaticSync : ClockResult::Failed;
}

} // namespace zelmora::agentd
