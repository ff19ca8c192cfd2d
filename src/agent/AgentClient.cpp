#include "agent/AgentClient.h"

#include "agent/TlsLink.h"
#include "base/AnsiCodec.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/SecureClear.h"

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

// Waits for events on fd until the deadline (looks once when it has passed);
// returns revents, or 0 on timeout.
short waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Rounded up: a poll woken a little early must not end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(std::max<decltype(left)>(left, 0)));
        if (r > 0)
            return p.revents;
        if (r == 0) {
            if (left <= 0)
                return 0;
            continue;
        }
        if (errno != EINTR)
            return POLLERR;
    }
}

std::chrono::milliseconds ms(int n) { return std::chrono::milliseconds(n); }

} // namespace

AgentClient::AgentClient() = default;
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
    m_tls.reset();
    if (fd >= 0)
        ::close(fd);
    m_channel.clear();
    m_lateUntil = {};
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

void AgentClient::connectTo(const Lease&, const QString& host, int port, int timeoutMs, const QByteArray& tlsPin)
{
    if (isConnected())
        throw TransportError(QStringLiteral("Already connected."));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    connectTcp(host, port, timeoutMs);
    if (tlsPin.isEmpty()) {
        // From here on the socket blocks, with its own timeouts: a send or a
        // read is then one system call, with no poll in front of it.
        const int fd = m_fd.load();
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            failAndClose(systemText(errno));
        applySocketTimeouts(fd);
        return;
    }
    // TLS stays on the non-blocking socket: its reads may find a record that
    // holds no data, so every wait goes through poll.
    const QString who = host + u':' + QString::number(port);
    auto link = std::make_unique<TlsLink>();
    try {
        link->handshake(m_fd.load(), deadline);
    } catch (const TransportError& e) {
        closeSocket();
        throw TlsRefusedError(LogLine::message(ExtraMsg::TlsNoTls, {who, e.text()}), {});
    }
    if (link->peerKeySha256Hex() != tlsPin) {
        const QByteArray presented = link->peerKeySha256Hex();
        link.reset();
        closeSocket();
        throw TlsRefusedError(LogLine::message(ExtraMsg::TlsKeyMismatch,
                                               {who, QString::fromLatin1(tlsPin), QString::fromLatin1(presented)}),
                              presented);
    }
    m_tls = std::move(link);
}

QByteArray AgentClient::probeTlsKey(const QString& host, int port, int timeoutMs)
{
    AgentClient client;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    client.connectTcp(host, port, timeoutMs);
    TlsLink link;
    try {
        link.handshake(client.m_fd.load(), deadline);
    } catch (const TransportError& e) {
        client.closeSocket();
        throw TransportError(extraMessage(ExtraMsg::TlsNoTls).arg(host + u':' + QString::number(port), e.text()));
    }
    const QByteArray key = link.peerKeySha256Hex();
    client.closeSocket();
    return key;
}

void AgentClient::connectTcp(const QString& host, int port, int timeoutMs)
{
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
    m_lateUntil = {};
}

void AgentClient::setReadTimeoutMs(int ms)
{
    m_readTimeoutMs = ms;
    const int fd = m_fd.load();
    if (fd >= 0)
        applySocketTimeouts(fd);
}

void AgentClient::applySocketTimeouts(int fd)
{
    // Zero would mean "never": a read timeout of 0 waits through poll instead.
    const int ms = std::max(m_readTimeoutMs, 1);
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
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
    // The line may be a password: every buffer that holds its bytes is wiped
    // before it is freed. One buffer of the final size, so appending the line
    // end never moves the bytes and leaves a copy behind.
    QByteArray encoded = ansi::encode(text);
    WipeOnExit<QByteArray> wipeEncoded(encoded);
    QByteArray wire;
    WipeOnExit<QByteArray> wipeWire(wire);
    wire.reserve(encoded.size() + 2);
    wire.append(encoded);
    wire.append("\r\n", 2);
    if (m_tls) {
        sendTls(fd, wire);
        return;
    }
    qsizetype sent = 0;
    while (sent < wire.size()) {
        const ssize_t n = ::send(fd, wire.constData() + sent, size_t(wire.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket's send timeout has passed. Part of a line may be out:
        // whatever follows would be read as its continuation, so the
        // connection cannot go on.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            failAndClose(QStringLiteral("Write Timeout"));
        failAndClose(n < 0 ? systemText(errno) : QStringLiteral("Connection closed by the agent."));
    }
}

bool AgentClient::took(ssize_t n, int error)
{
    if (n > 0)
        return true;
    if (n == 0)
        failAndClose(QStringLiteral("Connection closed by the agent."));
    failAndClose(error == ECONNRESET ? QStringLiteral("Connection reset by the agent.") : systemText(error));
}

void AgentClient::sendTls(int fd, const QByteArray& wire)
{
    qsizetype sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_readTimeoutMs);
    try {
        while (sent < wire.size()) {
            const TlsLink::Io io = m_tls->write(wire.constData() + sent, int(wire.size() - sent));
            if (io.bytes > 0) {
                sent += io.bytes;
                continue;
            }
            if (io.want == TlsLink::Want::None)
                failAndClose(QStringLiteral("Connection closed by the agent."));
            // Part of a line may be out: the connection cannot go on.
            if (waitFor(fd, io.want == TlsLink::Want::Read ? POLLIN : POLLOUT, deadline) == 0)
                failAndClose(QStringLiteral("Write Timeout"));
        }
    } catch (const TransportError&) {
        closeSocket();
        throw;
    }
}

bool AgentClient::receiveTls(int fd, Clock::time_point until)
{
    if (!m_tls->hasPending() && waitFor(fd, POLLIN, until) == 0)
        return false;
    char chunk[4096];
    TlsLink::Io io;
    try {
        io = m_tls->read(chunk, sizeof chunk);
    } catch (const TransportError&) {
        closeSocket();
        throw;
    }
    if (io.bytes > 0) {
        m_channel.feed(chunk, io.bytes);
        return true;
    }
    if (io.want == TlsLink::Want::None)
        failAndClose(QStringLiteral("Connection closed by the agent."));
    // A record that held no data (a session ticket), or a write the TLS
    // layer needs first: the caller looks again.
    if (io.want == TlsLink::Want::Write)
        waitFor(fd, POLLOUT, until);
    return true;
}

bool AgentClient::receive(int fd, Clock::time_point until)
{
    if (m_tls)
        return receiveTls(fd, until);
    // Once the time has passed, one look without waiting; before it, a poll
    // bounds the wait (the socket's own timeout is the whole read timeout).
    const bool waited = Clock::now() < until;
    if (waited && waitFor(fd, POLLIN, until) == 0)
        return false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return waited; // woken without data after all: the caller looks again; one look: nothing
        if (took(n, errno))
            m_channel.feed(chunk, n);
        return true;
    }
}

bool AgentClient::receiveWithin(int fd)
{
    if (m_tls)
        return receiveTls(fd, Clock::now() + ms(m_readTimeoutMs));
    if (m_readTimeoutMs <= 0)
        return receive(fd, Clock::now());
    char chunk[4096];
    const Clock::time_point until = Clock::now() + ms(m_readTimeoutMs);
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR)
        return receive(fd, until); // the rest of the wait, bounded by poll
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false; // no byte for the read timeout
    if (took(n, errno))
        m_channel.feed(chunk, n);
    return true;
}

void AgentClient::dropLines()
{
    for (;;) {
        try {
            if (!m_channel.takeLine())
                return;
        } catch (const TransportError&) {
            // An over-long line: dropped like any other.
        }
    }
}

void AgentClient::dropUnasked(int fd)
{
    // Nothing on the wire answers the command about to go out: a line that is
    // already here came unasked, or late for an exchange that has failed.
    // Right after a timeout its reply may still come, so the grace time is
    // waited out first. A line under way is waited for (as a reply would be)
    // and dropped too; one that does not end closes the connection, since its
    // rest would be read as this command's reply.
    const Clock::time_point graceEnd = m_lateUntil;
    m_lateUntil = {};
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = std::max(start, graceEnd) + ms(kReplyDeadlineMs);
    Clock::time_point lineLimit{};
    for (;;) {
        dropLines();
        const Clock::time_point now = Clock::now();
        if (now >= limit)
            failAndClose(m_channel.inLine() ? kUnfinishedReplyText : kNeverQuietText);
        if (now < graceEnd) {
            receive(fd, graceEnd);
            continue;
        }
        if (m_channel.inLine()) {
            if (lineLimit == Clock::time_point{})
                lineLimit = std::min(limit, now + ms(kReplyDeadlineMs));
            if (now >= lineLimit || !receive(fd, std::min(now + ms(m_readTimeoutMs), lineLimit)))
                failAndClose(kUnfinishedReplyText);
            continue;
        }
        lineLimit = {};
        if (!receive(fd, now))
            return; // quiet: the stream is clean
    }
}

QString AgentClient::readLine(const Lease&)
{
    const int fd = m_fd.load();
    if (fd < 0)
        throw TransportError(QStringLiteral("Not connected."));
    const Clock::time_point deadline = Clock::now() + ms(kReplyDeadlineMs);
    for (;;) {
        // An over-long line is this reply; the channel drops its rest.
        if (std::optional<QByteArray> line = m_channel.takeLine())
            return ansi::decode(*line);
        // The read timeout counts from the last byte received; the deadline
        // from the start of the reply.
        const Clock::time_point now = Clock::now();
        if (now + ms(m_readTimeoutMs) <= deadline ? receiveWithin(fd) : now < deadline && receive(fd, deadline))
            continue;
        // Part of a line and no end to it: the connection cannot be kept in
        // step, for the rest would be read as the start of the next reply.
        if (m_channel.inLine())
            failAndClose(kUnfinishedReplyText);
        // Nothing of the reply came. It may still come late: the next
        // exchange drops it (see dropUnasked).
        m_lateUntil = Clock::now() + ms(kLateReplyGraceMs);
        throw TransportError(kReadTimeoutText);
    }
}

QString AgentClient::exchange(const Lease& lease, const QString& text)
{
    const int fd = m_fd.load();
    if (fd < 0)
        throw TransportError(QStringLiteral("Not connected."));
    dropUnasked(fd);
    sendLine(lease, text);
    return readLine(lease);
}

void AgentClient::disconnect(const Lease&) { closeSocket(); }

} // namespace zelmora
