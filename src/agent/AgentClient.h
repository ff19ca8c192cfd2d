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
#include <chrono>
#include <memory>
#include <mutex>

#include "agent/LineChannel.h"
#include "base/Errors.h"
#include "base/LogLine.h"

namespace zelmora {

class TlsLink;

// A pinned computer whose TLS connection cannot be trusted: the key it showed
// is not its pin, or it speaks no TLS on its port. Nothing of the protocol
// was sent. The text is in the language of the moment it was thrown and names
// both fingerprints; said() keeps it by message, for a log that shows it later.
class TlsRefusedError : public TransportError {
public:
    TlsRefusedError(LogLine said, QByteArray presentedKey)
        : TransportError(said.text()), m_said(std::move(said)), m_presented(std::move(presentedKey))
    {
    }
    // The text as said, to be put into words again where it is shown later.
    const LogLine& said() const { return m_said; }
    // Empty when the handshake itself failed.
    const QByteArray& presentedKey() const { return m_presented; }

private:
    LogLine m_said;
    QByteArray m_presented;
};

class AgentClient {
public:
    static constexpr int kConnectTimeoutMs = 21000;
    // A read fails when no byte arrives for this long.
    static constexpr int kReadTimeoutMs = 1000;
    // The longest one reply may take as a whole, however its bytes trickle
    // in. Every reply the console knows is one short line that an agent
    // writes at once; a healthy agent's reply, even 900 ms late and sent one
    // byte at a time, is complete in well under 2 s. Five seconds leave room
    // for a reply written in a few parts with pauses under the read timeout
    // (the clock reply has parts), and stop an agent that drips one byte just
    // under every second after about five bytes, where the line-length cap
    // alone would wait 16,384 of them (four and a half hours).
    static constexpr int kReplyDeadlineMs = 5000;
    // After a read timed out, its reply may still be on the way. Whatever
    // arrives within this time after the timeout is dropped before the next
    // command goes out; after it the stream counts as clean again, so one
    // unanswered command costs that command and nothing after it. As long as
    // the read timeout: a reply up to twice the timeout late is recognised as
    // late, and the wait costs nothing when the next command comes later.
    static constexpr int kLateReplyGraceMs = 1000;

    AgentClient();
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
    //
    // With a pin (the SHA-256 of the computer's public key, see TlsPins) the
    // connection is TLS: after the handshake the key is compared with the pin
    // and a mismatch closes it with TlsRefusedError before anything is sent;
    // a port that does not speak TLS fails the same way. Never plain text
    // for a pinned computer.
    void connectTo(const Lease&, const QString& host, int port, int timeoutMs = kConnectTimeoutMs,
                   const QByteArray& tlsPin = {});
    bool isTls() const { return m_tls != nullptr; }

    // Trust on first use: connects, makes the TLS handshake, and returns the
    // key's fingerprint; sends nothing and closes again. Throws
    // TransportError.
    static QByteArray probeTlsKey(const QString& host, int port, int timeoutMs = kConnectTimeoutMs);
    bool isConnected() const { return m_fd.load() >= 0; }

    // text + CR LF. Throws TransportError (not connected, text holding CR or
    // LF, send failed); a refused text sends nothing.
    void sendLine(const Lease&, const QString& text);
    // One reply line. Throws TransportError: "Read Timeout" when no byte
    // arrives for the read timeout (the connection stays open);
    // kUnfinishedReplyText when the line has begun but does not end, by the
    // read timeout or the reply deadline (the connection is closed: the rest
    // would be read as the start of the next reply); "Max line length
    // exceeded."; the connection closed or reset by the agent (the client is
    // disconnected then).
    QString readLine(const Lease&);
    // A command and its reply: first drops whatever has arrived unasked (and,
    // right after a read timed out, what arrives within the grace time), so a
    // line sent ahead of the command or a late reply to an earlier one is
    // never read as this command's reply; then sendLine and readLine.
    QString exchange(const Lease&, const QString& text);

    // Closes the socket (no-op when not connected).
    void disconnect(const Lease&);

    // Any thread, no lease: wakes a user blocked in a read or connect so it
    // fails at once (used to abandon an attempt). The holder then disconnects.
    void abort();

    // The lease holder, or before connecting.
    void setReadTimeoutMs(int ms);

    static inline const QString kReadTimeoutText = QStringLiteral("Read Timeout");
    static inline const QString kUnfinishedReplyText =
        QStringLiteral("Read Timeout: the reply did not end; the connection was closed.");
    static inline const QString kNeverQuietText =
        QStringLiteral("The agent does not stop sending; the connection was closed.");

private:
    using Clock = std::chrono::steady_clock;

    void closeSocket();
    [[noreturn]] void failAndClose(const QString& text);
    // Waits for bytes until `until` (one look when it has passed) and feeds
    // one chunk to the channel. False when none came; throws when the
    // connection is closed or broken.
    bool receive(int fd, Clock::time_point until);
    // Waits up to the read timeout for bytes in one blocking read (the
    // socket's own receive timeout) and feeds them to the channel; as
    // receive() otherwise. An exchange is then a send and a read.
    bool receiveWithin(int fd);
    // Bytes read into the channel: true; a closed or broken connection throws.
    bool took(ssize_t n, int error);
    // Sets the socket's send and receive timeouts to the read timeout.
    void applySocketTimeouts(int fd);
    // One chunk from the TLS layer; as receive().
    bool receiveTls(int fd, Clock::time_point until);
    void sendTls(int fd, const QByteArray& wire);
    // The TCP connect of connectTo; leaves the descriptor in m_fd.
    void connectTcp(const QString& host, int port, int timeoutMs);
    // Drops every complete line waiting in the channel.
    void dropLines();
    // The first step of an exchange: see exchange().
    void dropUnasked(int fd);

    std::atomic<int> m_fd{-1};
    std::atomic<bool> m_busy{false};
    std::mutex m_fdMutex; // keeps abort() off a descriptor being closed
    LineChannel m_channel;
    std::unique_ptr<TlsLink> m_tls; // set while a TLS connection is up
    // Until then a late reply to a read that timed out is expected.
    Clock::time_point m_lateUntil{};
    int m_readTimeoutMs = kReadTimeoutMs;
};

} // namespace zelmora
