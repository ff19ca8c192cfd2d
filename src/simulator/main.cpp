// zelmora-agent-sim: a stand-in for the blocking agent, for testing the
// console without one. It prints "PORT <n>" for every port it listens on, then
// serves connections until it is killed.

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

#include "base/CommandLine.h"
#include "simulator/SimAgent.h"
#include "simulator/SimOptions.h"

using zelmora::sim::SimAgent;
using zelmora::sim::SimOptions;

namespace {

int listenOn(in_addr address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = address;
    sa.sin_port = htons(quint16(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int boundPort(int fd)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

// count consecutive listening sockets from port (0: from a port the system picks).
std::vector<int> listenRange(in_addr address, int port, int count)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::vector<int> fds;
        const int first = listenOn(address, port);
        if (first < 0)
            return {};
        fds.push_back(first);
        const int base = boundPort(first);
        for (int i = 1; i < count; ++i) {
            const int fd = base + i <= 65535 ? listenOn(address, base + i) : -1;
            if (fd < 0)
                break;
            fds.push_back(fd);
        }
        if (int(fds.size()) == count)
            return fds;
        for (int fd : fds)
            ::close(fd);
        if (port != 0)
            return {};
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    zelmora::CommandLine cl(QStringLiteral("zelmora-agent-sim"),
                            QStringLiteral("A stand-in for the blocking agent, for trying and testing the console\n"
                                           "without one. Prints \"PORT <n>\" for every port it listens on, then\n"
                                           "serves connections until it is killed. The options after --transcript\n"
                                           "make it misbehave in one way each."));
    zelmora::sim::addSimOptions(cl.parser());
    if (const auto exit = cl.parse(app.arguments()))
        return *exit;
    if (!cl.parser().positionalArguments().isEmpty())
        return cl.fail(QStringLiteral("unexpected argument '%1'").arg(cl.parser().positionalArguments().first()));
    QString error;
    const auto options = zelmora::sim::simOptions(cl.parser(), error);
    if (!options)
        return cl.fail(error);
    in_addr address{};
    if (::inet_pton(AF_INET, options->bind.toLatin1().constData(), &address) != 1)
        return cl.fail(QStringLiteral("--bind needs a dotted IPv4 address: %1").arg(options->bind));
    const std::vector<int> listeners = listenRange(address, options->port, options->listenPorts);
    if (listeners.empty()) {
        std::fprintf(stderr, "zelmora-agent-sim: cannot listen on %s port %d\n", qPrintable(options->bind),
                     options->port);
        return 1;
    }
    for (int fd : listeners)
        std::printf("PORT %d\n", boundPort(fd));
    std::fflush(stdout);

    static SimAgent agent(*options); // outlives the detached connection threads
    std::vector<pollfd> polls;
    for (int fd : listeners)
        polls.push_back({fd, POLLIN, 0});
    for (;;) {
        if (::poll(polls.data(), polls.size(), -1) < 0)
            continue;
        for (pollfd& p : polls) {
            if (!(p.revents & POLLIN))
                continue;
            const int client = ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                std::thread([client] { agent.serve(client); }).detach();
        }
    }
}
