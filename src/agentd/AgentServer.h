#pragma once
// The agent's listening socket and its connections: the one place where
// sockets are accepted, limited and handed to a stream (plain TCP unless a
// factory for another stream is given), each served on a thread of its own by
// a ConnectionSession.
//
// Limits against hostile consoles: at most maxConnections at once (one over
// is accepted and, unless a place frees within kSlotWaitMs, closed, so it does
// not wait in the backlog), a cap
// on the line length, an idle timeout, and a login timeout from connect to an
// accepted password. Replies that cannot be sent within the idle timeout end
// the connection too.

#include "agentd/AgentConversation.h"
#include "agentd/ConnectionStream.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace zelmora::agentd {

struct ServerLimits {
    int maxLineLength = 1024;
    int idleTimeoutMs = 600000;
    int loginTimeoutMs = 60000;
    int maxConnections = 8;
};

class AgentServer {
public:
    AgentServer(AgentContext& context, ServerLimits limits, StreamFactory streams = plainStream);
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // Binds address:port (port 0: the system picks). False with error set.
    bool listen(const QString& address, int port, QString& error);
    // The port listened on.
    int port() const;

    // Accepts connections on a thread of its own until stop().
    void start();
    // Stops accepting, ends every connection and waits for their threads.
    void stop();

    int connectionCount() const { return m_active.load(); }

    // How long a connection over the limit waits for a place before it is closed.
    static constexpr int kSlotWaitMs = 250;

private:
    void acceptLoop();
    void serve(IConnectionStream* stream, QByteArray peer);

    AgentContext& m_context;
    const ServerLimits m_limits;
    const StreamFactory m_streams;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_acceptThread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_active{0};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::set<IConnectionStream*> m_streamsOpen; // guarded by m_mutex
};

} // namespace zelmora::agentd
