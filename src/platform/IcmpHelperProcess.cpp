// The console never runs a shell or a command built from user text. This file
// starts exactly one program: our own zelmora-icmp-helper, by the absolute path
// fixed at build time (or the build tree's copy in tests), with no arguments
// and an empty environment. Every request it gets travels over the socket pair
// as validated numeric fields, never on its command line.
#include "platform/IcmpHelperProcess.h"

#include "platform/IcmpHelperProtocol.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace zelmora {

IcmpHelperProcess::IcmpHelperProcess() : m_lines(icmphelper::MaxLine) {}

IcmpHelperProcess::~IcmpHelperProcess() { stop(); }

void IcmpHelperProcess::adopt(int socket)
{
    stop();
    m_fd = socket;
    m_lines.clear();
}

QString IcmpHelperProcess::start(const QString& absolutePath, bool* missing)
{
    if (missing)
        *missing = false;
    stop();
    const QByteArray path = absolutePath.toLocal8Bit();
    if (!absolutePath.startsWith(QLatin1Char('/')))
        return QStringLiteral("the helper path is not absolute");
    if (::access(path.constData(), X_OK) != 0) {
        const int err = errno;
        if (missing)
            *missing = true;
        return absolutePath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    char* const envp[] = {nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pair[1]);
    if (rc != 0) {
        ::close(pair[0]);
        return absolutePath + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(rc));
    }
    m_fd = pair[0];
    m_pid = pid;
    m_lines.clear();
    return {};
}

void IcmpHelperProcess::stop()
{
    if (m_fd >= 0) {
        ::close(m_fd); // the helper ends at the end of its input
        m_fd = -1;
    }
    if (m_pid > 0) {
        for (int i = 0; i < 50; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

bool IcmpHelperProcess::writeLine(const QByteArray& line)
{
    if (m_fd < 0)
        return false;
    const QByteArray data = line + '\n';
    qsizetype done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL: a helper that died must not take the console with it.
        const ssize_t n = ::send(m_fd, data.constData() + done, std::size_t(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool IcmpHelperProcess::readLine(QByteArray* line, int timeoutMs)
{
    if (m_fd < 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        switch (m_lines.take(line)) {
        case icmphelper::LineReader::Take::Line:
            return true;
        case icmphelper::LineReader::Take::TooLong:
            return false;
        case icmphelper::LineReader::Take::None:
            break;
        }
        // Our helper never sends a line this long: give up at once rather
        // than wait for its end.
        if (m_lines.discarding())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[512];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_lines.feed(buffer, n);
    }
}

} // namespace zelmora
