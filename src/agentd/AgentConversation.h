#pragma once
// The agent's side of the protocol for one console: every line it receives
// and the reply it sends, without sockets. The replies are the texts the
// console recognises ("Password - Ok", "Command - Ok", the four-character
// status, "Command Time - Error !"); the failure texts are the agent's own.
//
// Before an accepted password (when one is set) only "Hello" and "QUIT" are
// answered as themselves: any other line is a password attempt, so a command
// sent too early is refused as a wrong password and counts as one.

#include "agentd/ClockText.h"

#include <QByteArray>

#include <optional>

namespace zelmora::agentd {

class AttemptLimiter;
class DeviceEnforcer;
class IAgentJournal;
class ISystemControl;

// What all connections share.
struct AgentContext {
    QByteArray computerName; // in the wire's code page
    QByteArray passwordHash; // empty: no password is asked
    DeviceEnforcer& devices;
    ISystemControl& system;
    AttemptLimiter& limiter;
    IAgentJournal& journal;
    SlashDateOrder slashDateOrder = SlashDateOrder::MonthFirst;
};

class AgentConversation {
public:
    AgentConversation(AgentContext& context, QByteArray peer);

    struct Reply {
        std::optional<QByteArray> line; // without the line end; none: nothing is sent
        bool close = false;             // the conversation ends after this
    };
    Reply handle(const QByteArray& line);

    bool authenticated() const { return m_authenticated; }

    // Reply texts of the agent's own.
    static constexpr const char* kPasswordRefused = "Password - Error";
    static constexpr const char* kCommandFailed = "Command - Error";
    static constexpr const char* kUnknownCommand = "Unknown command";

private:
    Reply password(const QByteArray& line);
    Reply clock(const QByteArray& line);
    Reply power(bool turnOff);
    std::optional<Reply> device(const QByteArray& line);

    AgentContext& m_context;
    const QByteArray m_peer;
    bool m_authenticated;
};

} // namespace zelmora::agentd
