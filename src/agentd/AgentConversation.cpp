#include "agentd/AgentConversation.h"

#include "agent/DeviceClasses.h"
#include "agent/Protocol.h"
#include "agentd/AgentJournal.h"
#include "agentd/AttemptLimiter.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/PasswordHash.h"
#include "agentd/SystemControl.h"
#include "base/AnsiCodec.h"

namespace zelmora::agentd {

namespace {

// A line as the journal may show it: printable, and not without end.
QString shown(const QByteArray& line)
{
    QString text = ansi::decode(line.left(80));
    for (QChar& c : text) {
        if (!c.isPrint())
            c = u'?';
    }
    return line.size() > 80 ? text + QStringLiteral("...") : text;
}

} // namespace

AgentConversation::AgentConversation(AgentContext& context, QByteArray peer)
    : m_context(context), m_peer(std::move(peer)), m_authenticated(context.passwordHash.isEmpty())
{
}

AgentConversation::Reply AgentConversation::handle(const QByteArray& line)
{
    if (line == protocol::kHello.toLatin1())
        return {QByteArray(m_context.passwordHash.isEmpty() ? "0" : "1") + "-" + m_context.computerName};
    if (line == protocol::kQuit.toLatin1())
        return {std::nullopt, true};
    if (!m_authenticated)
        return password(line);
    if (line == protocol::kStatus.toLatin1()) {
        const QByteArray status = m_context.devices.statusText();
        m_context.journal.write(JournalPriority::Debug, m_peer, QStringLiteral("status ") + QLatin1String(status));
        return {status};
    }
    if (line.startsWith("4#"))
        return clock(line);
    if (line == protocol::kRestart.toLatin1())
        return power(false);
    if (line == protocol::kTurnOff.toLatin1())
        return power(true);
    if (auto reply = device(line))
        return *reply;
    m_context.journal.write(JournalPriority::Notice, m_peer, QStringLiteral("unknown command: ") + shown(line));
    return {QByteArray(kUnknownCommand)};
}

AgentConversation::Reply AgentConversation::password(const QByteArray& line)
{
    if (!m_context.limiter.mayTry(m_peer)) {
        m_context.journal.write(JournalPriority::Warning, m_peer,
                                QStringLiteral("password attempt refused: too many wrong passwords"));
        return {QByteArray(kPasswordRefused)};
    }
    if (verifyPassword(line, m_context.passwordHash)) {
        m_authenticated = true;
        m_context.limiter.accepted(m_peer);
        m_context.journal.write(JournalPriority::Info, m_peer, QStringLiteral("password accepted"));
        return {protocol::kPasswordOk.toLatin1()};
    }
    const bool locked = m_context.limiter.refused(m_peer);
    m_context.journal.write(locked ? JournalPriority::Warning : JournalPriority::Notice, m_peer,
                            locked ? QStringLiteral("wrong password; no further attempt for a while")
                                   : QStringLiteral("wrong password"));
    return {QByteArray(kPasswordRefused)};
}

AgentConversation::Reply AgentConversation::clock(const QByteArray& line)
{
    const QString text = ansi::decode(line.mid(2));
    const auto utc = parseClockText(text, m_context.slashDateOrder);
    const QByteArray error = protocol::kTimeError.toLatin1();
    if (!utc) {
        m_context.journal.write(JournalPriority::Notice, m_peer,
                                QStringLiteral("clock: not a time: ") + shown(line.mid(2)));
        return {error};
    }
    QString why;
    const auto result = m_context.system.setClock(*utc, why);
    const QString iso = utc->toString(Qt::ISODate);
    if (result != ISystemControl::ClockResult::Set) {
        m_context.journal.write(JournalPriority::Warning, m_peer,
                                QStringLiteral("clock not set to %1: %2").arg(iso, why));
        return {error};
    }
    m_context.journal.write(JournalPriority::Notice, m_peer, QStringLiteral("clock set to ") + iso);
    return {"Command Time - Ok\rTime set to " + line.mid(2)};
}

AgentConversation::Reply AgentConversation::power(bool turnOff)
{
    QString why;
    const bool ok = turnOff ? m_context.system.turnOff(why) : m_context.system.restart(why);
    const QString what = turnOff ? QStringLiteral("turn off") : QStringLiteral("restart");
    if (!ok) {
        m_context.journal.write(JournalPriority::Warning, m_peer, what + QStringLiteral(" refused: ") + why);
        return {QByteArray(kCommandFailed) + ": " + ansi::encode(why)};
    }
    m_context.journal.write(JournalPriority::Notice, m_peer, what);
    return {protocol::kCommandOk.toLatin1()};
}

std::optional<AgentConversation::Reply> AgentConversation::device(const QByteArray& line)
{
    const QString text = QString::fromLatin1(line);
    for (const DeviceClassInfo& c : kDeviceClasses) {
        for (const bool enable : {true, false}) {
            if (text.compare(protocol::deviceCommand(c.id, enable), Qt::CaseInsensitive) != 0)
                continue;
            QString why;
            const bool ok = m_context.devices.set(c.id, !enable, why);
            const QString what =
                QString::fromUtf8(c.columnEnglish) + (enable ? QStringLiteral(" enabled") : QStringLiteral(" blocked"));
            if (!ok) {
                m_context.journal.write(JournalPriority::Warning, m_peer, what + QStringLiteral(" failed: ") + why);
                return Reply{QByteArray(kCommandFailed) + ": " + ansi::encode(why)};
            }
            m_context.journal.write(JournalPriority::Notice, m_peer, what);
            return Reply{protocol::kCommandOk.toLatin1()};
        }
    }
    return std::nullopt;
}

} // namespace zelmora::agentd
