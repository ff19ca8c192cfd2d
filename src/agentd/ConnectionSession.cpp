#include "agentd/ConnectionSession.h"

#include "base/Errors.h"

namespace zelmora::agentd {

ConnectionSession::ConnectionSession(AgentContext& context, QByteArray peer, int maxLineLength)
    : m_channel(maxLineLength), m_conversation(context, std::move(peer))
{
}

QByteArray ConnectionSession::receive(const char* data, qsizetype size)
{
    QByteArray out;
    if (m_ended)
        return out;
    m_channel.feed(data, size);
    try {
        while (auto line = m_channel.takeLine()) {
            const AgentConversation::Reply reply = m_conversation.handle(*line);
            if (reply.line)
                out += *reply.line + "\r\n";
            if (reply.close) {
                m_ended = true;
                break;
            }
        }
    } catch (const TransportError&) {
        m_ended = true;
        m_endReason = QStringLiteral("line longer than the limit; connection closed");
    }
    return out;
}

} // namespace zelmora::agentd
