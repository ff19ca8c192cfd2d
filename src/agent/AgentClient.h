#pragma once
// The TCP connection to one agent, on POSIX sockets. It owns the socket and
// speaks lines: a sent line is the text in the console's code page plus CR LF;
// a reply is one line read through LineChannel.
//
// Only one user at a time: every exchange needs a Lease, and lease() refuses a
// second user (another thread, or a re-entrant call on the same thread from a
// nested event loop) with a TransportError instead of interleaving two
// exchanges on the wire. Apart from lease(), isConnected() and abort(), the
// methods must only be called by the lease holder.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>

#include "agent/LineChannel.h"

namespace zelmora {

class AgentClient {
public:
    static constexpr int kConnectTimeoutMs = 21000;
    static constexpr int kReadTimeoutMs = 1000;

    AgentClient() = default;
    ~AgentClient();
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    // Proof of being the one user; released when destroyed.
    class Lease {
    public:
        Lease(Lease&& other) noexcept : m_client(other.m_client) { other.m_client = nullptr; }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Lease& operator=(Lease&&) = delete;
        ~Lease();

    private:
        friend class AgentClient;
        explicit Lease(AgentClient* client) : m_client(client) {}
        AgentClient* m_client;
    };

    // Throws TransportError when another user holds the connection.
    Lease lease();

    // Connects to a dotted IPv4 address. Throws TransportError when the
    // address is not dotted IPv4, the client is still connected, the
    // connect is refused or does not complete within timeoutMs.
    void connectTo(const Lease&, const QString& host, int port, int timeoutMs = kConnectTimeoutMs);
    bool isConnected() const { return m_fd.load() >= 0; }

    // text + CR LF. Throws TransportError (not connected, text holding CR or
    // LF, send failed); a refused text sends nothing.
    void sendLine(const Lease&, const QString& text);
    // One reply line. Throws TransportError: "Read Timeout" when no byte
    // arrives for readTimeoutMs, "Max line length exceeded.", the connection
    // closed or reset by the agent (the client is disconnected then).
    QString readLine(const Lease&);
    // sendLine then readLine.
    QString exchange(const Lease&, const QString& text);

    // Closes the socket (no-op when not connected).
    void disconnect(const Lease&);

    // Any thread, no lease: wakes a user blocked in a read or connect so it
    // fails at once (used to abandon an attempt). The holder then disconnects.
    void abort();

    void setReadTimeoutMs(int ms) { m_readTimeoutMs = ms; }

private:
    void closeSocket();
    [[noreturn]] void failAndClose(const QString& text);

    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_busy{false};
    std::mutex m_fdMutex; // keeps abort() off a descriptor being closed
    LineChannel m_channel;
    // Replies still owed for exchanges whose read failed (a timeout, an
    // over-long line). They may yet arrive, and must then be skipped, not
    // taken as the reply to a later command: a slow agent answers in order.
    int m_owed = 0;
    int m_readTimeoutMs = kReadTimeoutMs;
};

} // namespace zelmora
