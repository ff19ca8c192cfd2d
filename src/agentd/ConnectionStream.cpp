#include "agentd/ConnectionStream.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace zelmora::agentd {

SocketStream::SocketStream(int fd) : m_fd(fd)
{
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

SocketStream::~SocketStream() { ::close(m_fd); }

qsizetype SocketStream::read(char* buffer, qsizetype size, int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return -1;
    if (ready == 0)
        return 0;
    ssize_t n;
    do {
        n = ::recv(m_fd, buffer, size_t(size), 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? qsizetype(n) : -1;
}

bool SocketStream::write(const QByteArray& bytes, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready == 0 || (ready < 0 && errno != EINTR))
            return false;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
    }
    return true;
}

void SocketStream::interrupt() { ::shutdown(m_fd, SHUT_RDWR); }

std::unique_ptr<IConnectionStream> plainStream(int fd) { return std::make_unique<SocketStream>(fd); }

} // namespace zelmora::agentd
