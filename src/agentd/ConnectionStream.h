#pragma once
// The bytes of one accepted connection. The server reads and writes through
// this and nothing else, so an encrypted stream can be put in front of the
// socket without touching the protocol or the limits.

#include <QByteArray>

#include <QString>

#include <functional>
#include <memory>

namespace zelmora::agentd {

class IConnectionStream {
public:
    virtual ~IConnectionStream() = default;
    // Waits at most timeoutMs for bytes. Returns how many were read into
    // buffer, 0 on timeout, -1 when the console closed the connection or it
    // failed.
    virtual qsizetype read(char* buffer, qsizetype size, int timeoutMs) = 0;
    // Sends all of bytes within timeoutMs; false when that failed.
    virtual bool write(const QByteArray& bytes, int timeoutMs) = 0;
    // Makes a read or write in progress on another thread return (stop).
    virtual void interrupt() = 0;
    // Why the stream itself gave up on the connection (a failed TLS
    // handshake, plain text refused), for the journal; empty otherwise.
    virtual QString failure() const { return {}; }
};

// The plain TCP stream over an accepted socket; owns fd and closes it.
class SocketStream : public IConnectionStream {
public:
    explicit SocketStream(int fd);
    ~SocketStream() override;
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    qsizetype read(char* buffer, qsizetype size, int timeoutMs) override;
    bool write(const QByteArray& bytes, int timeoutMs) override;
    void interrupt() override;

private:
    const int m_fd;
};

// Makes the stream for an accepted socket; it owns fd from then on. Called on
// the accepting thread; it may hold state of its own (a TLS context).
using StreamFactory = std::function<std::unique_ptr<IConnectionStream>(int fd)>;
std::unique_ptr<IConnectionStream> plainStream(int fd);

} // namespace zelmora::agentd
