// Ping's echo engine against a bare echo on the same kind of socket, in the
// network lab, and the wall time of a three-hop trace. Run it inside lab host a
// (root; the lab up):
//   tests/lab/lab.sh up && tests/lab/lab-run.sh a -- build/bench/bench_tools [rounds]
//
// Both sides are timed the same way, from user space around one echo: the
// engine's echo() against the least a program can do for one echo (what the
// system's ping does per request: build it, one sendto, one blocking receive of
// the reply), on a socket of the kind the engine opened. Each round times one of
// each, the two taking turns to go first; the ratio is the median of the
// rounds' own ratios. (The system's ping prints a time the kernel stamped on the
// packets, which leaves out the program's own work: no figure to divide a
// user-space time by.) The helper engine is timed the same way against the same
// bare echo, in rounds of its own.
#include "BenchStats.h"
#include "platform/IcmpEngine.h"
#include "platform/IcmpHelperEngine.h"
#include "platform/IcmpPacket.h"
#include "platform/Resolver.h"
#include "tools/TraceEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelmora;

namespace {

constexpr std::uint32_t kHostB = (10u << 24) | (77u << 16) | 2u; // 10.77.0.2

// The bare echo: one request, one blocking receive until its reply.
class BareEcho {
public:
    explicit BareEcho(bool raw) : m_raw(raw)
    {
        m_fd = ::socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (m_fd < 0)
            return;
        timeval tv{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~BareEcho()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool usable() const { return m_fd >= 0; }

    // True when the reply came.
    bool echo(std::uint16_t sequence)
    {
        const std::vector<std::uint8_t> packet = icmp::buildEchoRequest(m_id, sequence, 32);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kHostB);
        if (::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            return false;
        std::uint8_t buffer[2048];
        // Another program's ICMP on a raw socket must not keep us waiting
        // past the second either.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return false; // no reply within the second
            // A raw socket hands the IP header too; a ping socket only the ICMP.
            const std::size_t at = m_raw ? std::size_t(buffer[0] & 0x0f) * 4 : 0;
            if (std::size_t(got) < at + 8 || buffer[at] != icmp::TypeEchoReply)
                continue;
            if (((buffer[at + 6] << 8) | buffer[at + 7]) != sequence)
                continue;
            if (m_raw && ((buffer[at + 4] << 8) | buffer[at + 5]) != m_id)
                continue;
            return true;
        }
        return false;
    }

private:
    bool m_raw;
    int m_fd = -1;
    std::uint16_t m_id = std::uint16_t(::getpid() * 7 + 12345);
};

struct Pair {
    bench::Series engineUs, bareUs, ratio;
    int lost = 0;
};

// Rounds of one engine echo beside one bare echo, alternating which goes
// first, back to back: with a pause between rounds the first echo of each
// round would pay for waking an idle core and the second not, and the rounds'
// ratios would measure that.
Pair rounds(IIcmpEngine& engine, BareEcho& bare, int count, std::uint16_t firstSequence, int gapMs = 0)
{
    Pair p;
    std::uint16_t sequence = firstSequence;
    for (int i = 0; i < count; ++i) {
        double engineUs = -1, bareUs = -1;
        auto timeEngine = [&] {
            EchoRequest r;
            r.destination = kHostB;
            r.sequence = sequence++;
            QElapsedTimer t;
            t.start();
            const EchoResult result = engine.echo(r);
            const double us = double(t.nsecsElapsed()) / 1000.0;
            if (result.kind == EchoResult::Kind::Reply)
                engineUs = us;
        };
        auto timeBare = [&] {
            QElapsedTimer t;
            t.start();
            const bool ok = bare.echo(sequence++);
            const double us = double(t.nsecsElapsed()) / 1000.0;
            if (ok)
                bareUs = us;
        };
        if (i % 2) {
            timeEngine();
            timeBare();
        } else {
            timeBare();
            timeEngine();
        }
        if (engineUs < 0 || bareUs < 0) {
            ++p.lost;
        } else {
            p.engineUs.add(engineUs);
            p.bareUs.add(bareUs);
            p.ratio.add(engineUs / bareUs);
        }
        if (gapMs > 0)
            QThread::msleep(gapMs);
    }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(5, std::atoi(argv[1])) : 301;

    IcmpEngine engine(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD));
    bool denied = false;
    const QString why = engine.open(&denied);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "bench_tools: cannot send ICMP here: %s\n", qPrintable(why));
        return 1;
    }
    const QString method = engine.method();
    BareEcho bare(method == QLatin1String("raw socket"));
    if (!bare.usable()) {
        std::fprintf(stderr, "bench_tools: no %s for the bare echo\n", qPrintable(method));
        return 1;
    }
    rounds(engine, bare, 3, 60000); // the neighbour cache and the caches warm
    const Pair direct = rounds(engine, bare, count, 1);
    engine.close();
    if (direct.lost * 10 > count) {
        std::fprintf(stderr, "bench_tools: %d of %d rounds lost an echo\n", direct.lost, count);
        return 1;
    }
    std::printf("echo engine (%s) against a bare echo on a %s, %d rounds (%d lost): us, median (lowest..highest)\n",
                qPrintable(method), qPrintable(method), count, direct.lost);
    bench::report("echo_engine_us", direct.engineUs);
    bench::report("echo_bare_us", direct.bareUs);
    bench::report("echo_ratio", direct.ratio);

    IcmpHelperEngine helper(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD));
    const QString helperWhy = helper.open(&denied);
    if (helperWhy.isEmpty()) {
        rounds(helper, bare, 3, 61000);
        const Pair viaHelper = rounds(helper, bare, count, 30000);
        helper.close();
        std::printf("echo engine (helper) against the same bare echo, %d rounds (%d lost)\n", count, viaHelper.lost);
        bench::report("helper_engine_us", viaHelper.engineUs);
        bench::report("helper_bare_us", viaHelper.bareUs);
        bench::report("helper_ratio", viaHelper.ratio);
    } else {
        std::printf("echo engine (helper): not usable here: %s\n", qPrintable(helperWhy));
    }

    TraceEngine trace(std::make_shared<IcmpEngine>(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD)), systemNameResolver(),
                      defaultClock());
    QElapsedTimer wall;
    wall.start();
    QString log;
    trace.run(QStringLiteral("10.77.2.1"), 30, [&](const QString& p) { log += p; });
    std::printf("trace to 10.77.2.1: %.0f us wall time\n%s", wall.nsecsElapsed() / 1000.0,
                qPrintable(QString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    return 0;
}
