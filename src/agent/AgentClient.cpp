#include "agent/AgentClient.h"

#include "base/AnsiCodec.h"
#include "base/Errors.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zelmora {
namespace {

using Clock = std::chrono::steady_clock;

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Waits for events on fd until the deadline; returns revents, or 0 on timeout.
short waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return 0;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return p.revents;
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return POLLERR;
    }
}

} // namespace

AgentClient::~AgentClient() { closeSocket(); }

AgentClient::Lease::~Lease()
{
    if (m_client)
        m_client->m_busy.store(false, std::memory_order_release);
}

AgentClient::Lease AgentClient::lease()
{
    bool expected = false;
    if (!m_busy.compare_exchange_strong(expected, true, std::memory_order_acquire))
        throw TransportError(QStringLiteral("The agent connection is in use by another task."));
    return Lease(this);
}

void AgentClient::closeSocket()
{
    std::lock_guard lock(m_fdMutex);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    m_channel.clear();
    m_owed = 0;
}

void AgentClient::failAndClose(const QString& text)
{
    closeSocket();
    throw TransportError(text);
}

void AgentClient::abort()
{
    std::lock_guard lock(m_fdMutex);
    const int fd = m_fd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void AgentClient::connectTo(const Lease&, const QString& host, int port, int timeoutMs)
{
    if (isConnected())
        throw TransportError(QStringLiteral("Already connected."));
    in_addr address{};
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &address) != 1)
        throw TransportError(QStringLiteral("Not a dotted IPv4 address: ") + host);
    if (port < 1 || port > 65535)
        throw TransportError(QStringLiteral("Port out of range: %1").arg(port));

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw TransportError(systemText(errno));
    {
        std::lock_guard lock(m_fdMutex);
        m_fd.store(fd);
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS)
            failAndClose(systemText(errno));
        const short ev = waitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeoutMs));
        if (ev == 0)
            failAndClose(QStringLiteral("Connect Timeout"));
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        if (err != 0)
            failAndClose(systemText(err));
        if (!(ev & POLLOUT))
            failAndClose(QStringLiteral("Connection aborted."));
    }
    m_channel.clear();
    m_owed = 0;
}

void AgentClient::sendLine(const Lease&, const QString& text)
{
    const int fd = m_fd.load();
    if (fd < 0)
        throw TransportError(QStringLiteral("Not connected."));
    // One message is one line: a line break inside the text (a password from a
    // damaged file) would make the agent read a second message of our sending.
    if (text.contains(u'\n') || text.contains(u'\r'))
        throw TransportError(QStringLiteral("A line break cannot be sent to the agent."));
    const QByteArray wire = ansi::encode(text) + "\r\n";
    qsizetype sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    while (sent < wire.size()) {
        const ssize_t n = ::send(fd, wire.constData() + sent, size_t(wire.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short ev = waitFor(fd, POLLOUT, deadline);
            // Part of a line may be out: whatever follows would be read as
            // its continuation, so the connection cannot go on.
            if (ev == 0)
                failAndClose(QStringLiteral("Write Timeout"));
            if (ev & POLLOUT)
                continue;
        }
        failAndClose(n < 0 ? systemText(errno) : QStringLiteral("Connection closed by the agent."));
    }
}

QString AgentClient::readLine(const Lease&)
{
    const int fd = m_fd.load();
    if (fd < 0)
        throw TransportError(QStringLiteral("Not connected."));
    char chunk[4096];
    for (;;) {
        std::optional<QByteArray> line;
        try {
            line = m_channel.takeLine();
        } catch (const TransportError&) {
            // The over-long line answered an earlier, failed exchange, or
            // this one: either way it has been used up.
            if (m_owed > 0) {
                --m_owed;
                continue;
            }
            throw;
        }
        if (line) {
            if (m_owed > 0) {
                --m_owed; // a late reply to an exchange that already failed
                continue;
            }
            return ansi::decode(*line);
        }
        // The timeout counts from the last byte received.
        const short ev = waitFor(fd, POLLIN, Clock::now() + std::chrono::milliseconds(m_readTimeoutMs));
        if (ev == 0) {
            ++m_owed;
            throw TransportError(QStringLiteral("Read Timeout"));
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            m_channel.feed(chunk, n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n == 0)
            failAndClose(QStringLiteral("Connection closed by the agent."));
        failAndClose(errno == ECONNRESET ? QStringLiteral("Connection reset by the agent.") : systemText(errno));
    }
}

QString AgentClient::exchange(const Lease& lease, const QString& text)
{
    sendLine(lease, text);
    return readLine(lease);
}

void AgentClient::disconnect(const Lease&) { closeSocket(); }

} // namespace zelmora
