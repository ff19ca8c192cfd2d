// The cost of one agent command exchange over loopback (client, line channel,
// code page, simulator) against the bare TCP round trip of a plain line echo
// measured in the same run. Both servers are separate processes.
//   bench_agent [exchanges]

#include <QCoreApplication>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchStats.h"
#include "agent/AgentSession.h"
#include "base/ProgramState.h"

using namespace zelmora;
using Clock = std::chrono::steady_clock;

namespace {

int listenLoopback(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0)
        std::exit(1);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// Child process: echo every byte back, one connection.
[[noreturn]] void echoServer(int listener)
{
    const int fd = ::accept(listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || ::send(fd, buf, size_t(n), MSG_NOSIGNAL) != n)
            ::_exit(0);
    }
}

int connectEcho(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(quint16(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        std::exit(1);
    return fd;
}

double echoRoundTripsUs(int fd, int count)
{
    const char line[] = "4#status\r\n";
    char buf[64];
    auto once = [&] {
        ::send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        size_t got = 0;
        while (got < sizeof line - 1) {
            // A plain blocking read: the least a round trip can cost.
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                std::exit(1);
            got += size_t(n);
        }
    };
    for (int i = 0; i < 20; ++i)
        once();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        once();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

double agentExchangesUs(AgentSession& session, int count)
{
    for (int i = 0; i < 20; ++i)
        session.Device_EnDis();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        session.Device_EnDis();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 300;
    // Client and servers share one processor: a round trip is then the two
    // programs' own work and two task switches, not how soon an idle core
    // of a busy machine wakes up (which swings between 17 and 90 us here).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        int last = -1;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed))
                last = c;
        const int cpu = qEnvironmentVariableIsSet("BENCH_CPU") ? qEnvironmentVariableIntValue("BENCH_CPU") : last;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (::sched_setaffinity(0, sizeof one, &one) == 0)
            std::printf("client and servers on processor %d\n", cpu);
    }
    int echoPort = 0;
    const int listener = listenLoopback(echoPort);
    const pid_t child = ::fork();
    if (child == 0)
        echoServer(listener);
    ::close(listener);

    QCoreApplication app(argc, argv);
    QProcess sim;
    sim.start(QStringLiteral(ZELMORA_AGENT_SIM), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    const int simPort = sim.readLine().trimmed().mid(5).toInt();

    ConnectionState::update([&](ConnectionValues& v) {
        v.CurrentIP = QStringLiteral("127.0.0.1");
        v.CurrentPort = simPort;
    });
    AgentSession session;
    if (!session.ASer_Connect()) {
        std::fprintf(stderr, "connect to the simulator failed\n");
        return 1;
    }
    // Alternate short series of both, so a busy machine slows both alike;
    // each series' ratio is a round's own figure.
    const int echoFd = connectEcho(echoPort);
    constexpr int kRounds = 31;
    bench::Series echoes, agents, ratios;
    for (int r = 0; r < kRounds; ++r) {
        const bool agentFirst = r % 2;
        const double a1 = agentFirst ? agentExchangesUs(session, count) : 0;
        const double e = echoRoundTripsUs(echoFd, count);
        const double a = agentFirst ? a1 : agentExchangesUs(session, count);
        echoes.add(e);
        agents.add(a);
        ratios.add(a / e);
    }
    ::close(echoFd);
    session.Close_Connect();
    sim.kill();
    sim.waitForFinished();
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);

    std::printf("%d rounds of %d exchanges each, alternating which goes first; medians (lowest..highest)\n", kRounds,
                count);
    bench::report("echo_us", echoes);
    bench::report("exchange_us", agents);
    bench::report("exchange_ratio", ratios);
    return 0;
}
