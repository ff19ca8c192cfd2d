#include "agentd/AgentServer.h"

#include "agentd/AgentJournal.h"
#include "agentd/ConnectionSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace zelmora::agentd {

namespace {

QByteArray peerOf(const sockaddr_in& sa)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return QByteArray(text);
}

std::int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

AgentServer::AgentServer(AgentContext& context, ServerLimits limits, StreamFactory streams)
    : m_context(context), m_limits(limits), m_streams(std::move(streams))
{
}

AgentServer::~AgentServer()
{
    stop();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    for (int fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool AgentServer::listen(const QString& address, int port, QString& error)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr) != 1) {
        error = QStringLiteral("not an IPv4 address: ") + address;
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
        error = QStringLiteral("cannot listen on %1 port %2: ").arg(address).arg(port) +
                QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    return true;
}

int AgentServer::port() const
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (m_listenFd < 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

void AgentServer::start()
{
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

void AgentServer::stop()
{
    if (m_stopping.exchange(true))
        return;
    if (m_wake[1] >= 0) {
        const char c = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &c, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::unique_lock lock(m_mutex);
    for (IConnectionStream* s : m_streamsOpen)
        s->interrupt();
    m_idle.wait(lock, [this] { return m_active.load() == 0; });
}

void AgentServer::acceptLoop()
{
    pollfd polls[2] = {{m_listenFd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (!m_stopping.load()) {
        if (::poll(polls, 2, -1) < 0)
            continue;
        if (polls[1].revents)
            break;
        if (!(polls[0].revents & POLLIN))
            continue;
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const QByteArray peer = peerOf(sa);
        std::unique_lock lock(m_mutex);
        // A console that has just left may not be counted out yet: a new one
        // waits a moment for its place before it is refused.
        m_idle.wait_for(lock, std::chrono::milliseconds(kSlotWaitMs),
                        [this] { return m_active.load() < m_limits.maxConnections || m_stopping.load(); });
        if (m_active.load() >= m_limits.maxConnections) {
            lock.unlock();
            ::close(fd);
            m_context.journal.write(
                JournalPriority::Notice, peer,
                QStringLiteral("connection refused: %1 consoles connected already").arg(m_limits.maxConnections));
            continue;
        }
        std::unique_ptr<IConnectionStream> owned = m_streams(fd);
        IConnectionStream* stream = owned.release();
        m_streamsOpen.insert(stream);
        ++m_active;
        lock.unlock();
        std::thread([this, stream, peer] { serve(stream, peer); }).detach();
    }
}

void AgentServer::serve(IConnectionStream* stream, QByteArray peer)
{
    try {
        m_context.journal.write(JournalPriority::Info, peer, QStringLiteral("connected"));
        ConnectionSession session(m_context, peer, m_limits.maxLineLength);
        const std::int64_t loginDeadline = nowMs() + m_limits.loginTimeoutMs;
        QString why;
        char buffer[4096];
        while (!m_stopping.load()) {
            int timeout = m_limits.idleTimeoutMs;
            const bool login = !session.authenticated();
            if (login)
                timeout = int(qMin<std::int64_t>(timeout, qMax<std::int64_t>(0, loginDeadline - nowMs())));
            const qsizetype n = stream->read(buffer, sizeof buffer, timeout);
            if (n == 0) {
                why = login && nowMs() >= loginDeadline ? QStringLiteral("no accepted password in time; disconnected")
                                                        : QStringLiteral("idle too long; disconnected");
                break;
            }
            if (n < 0) {
                why = stream->failure();
                break;
            }
            const QByteArray out = session.receive(buffer, n);
            if (!out.isEmpty() && !stream->write(out, m_limits.idleTimeoutMs)) {
                why = QStringLiteral("the console does not take its replies; disconnected");
                break;
            }
            if (session.ended()) {
                why = session.endReason();
                break;
            }
        }
        // The last lines read (a password among them) do not stay on the stack.
        ::explicit_bzero(buffer, sizeof buffer);
        m_context.journal.write(why.isEmpty() ? JournalPriority::Info : JournalPriority::Notice, peer,
                                why.isEmpty() ? QStringLiteral("disconnected") : why);
    } catch (const std::exception& e) {
        // Nothing of one console may end the agent: this connection ends.
        m_context.journal.write(JournalPriority::Error, peer, QStringLiteral("connection failed: ") + e.what());
    }
    std::lock_guard lock(m_mutex);
    m_streamsOpen.erase(stream);
    delete stream;
    --m_active;
    m_idle.notify_all();
}

} // namespace zelmora::agentd
