#pragma once
// One console's connection as bytes: what came off the socket goes in, what
// to send back comes out. Lines are cut by the same line channel the console
// uses, with the agent's own cap, so a console that never ends a line is
// dropped instead of growing the agent's memory. No sockets here: the server
// moves the bytes, the fuzz target feeds them.

#include "agent/LineChannel.h"
#include "agentd/AgentConversation.h"

#include <QByteArray>
#include <QString>

namespace zelmora::agentd {

class ConnectionSession {
public:
    ConnectionSession(AgentContext& context, QByteArray peer, int maxLineLength);

    // Takes bytes as they came, in any split; returns the replies to send,
    // each ended by CR LF. Once ended(), further bytes are ignored.
    QByteArray receive(const char* data, qsizetype size);

    bool ended() const { return m_ended; }
    // Why it ended: empty for QUIT, otherwise a text for the journal.
    const QString& endReason() const { return m_endReason; }
    bool authenticated() const { return m_conversation.authenticated(); }

private:
    LineChannel m_channel;
    AgentConversation m_conversation;
    bool m_ended = false;
    QString m_endReason;
};

} // namespace zelmora::agentd
