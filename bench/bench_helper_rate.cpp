// The ICMP helper's rate limit under a flood: one process sends the helper
// echo requests to lab host b (10.77.0.2; it runs in host a, and the helper
// refuses loopback) with the largest payload (1,024 bytes, 1,052 on
// the wire) as fast as it answers, for the burst and then a few seconds more.
// Prints the rate of the burst (what the helper manages unlimited) and the
// rate after it (what the limit lets through). Then 20 helpers one after
// another, each sent requests until it has answered the burst or for half a
// second: the rate of all 20 together, which a limit per process would let
// reach the burst's rate again. The budget is per user and root's helpers
// keep the per-process limit, so as root the measurement runs as a user of
// its own (uid 64127). Needs the build tree's helper given cap_net_raw and
// cap_dac_override and the budget folder (the test fixture
// tools_helper_setcap does both), and the lab (scripts/bench.sh runs it there).
//   tests/lab/lab-run.sh a -- build/bench/bench_helper_rate [seconds after the burst, default 5]
#include "platform/IcmpHelperProcess.h"
#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpRateLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

constexpr uid_t kBenchUser = 64127;
constexpr std::uint32_t kLabHostB = (10u << 24) | (77u << 16) | 2u;

// 20 helpers one after another, as a user would start them.
int helpersInTurn(const char* who)
{
    constexpr int kHelpers = 20;
    EchoRequest request;
    request.destination = kLabHostB;
    request.ttl = 64;
    request.timeoutMs = 1000;
    request.payloadBytes = 1024;
    qint64 sent = 0;
    QElapsedTimer all;
    all.start();
    for (int h = 0; h < kHelpers; ++h) {
        IcmpHelperProcess helper;
        bool missing = false;
        QByteArray line;
        const QString why = helper.start(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD), &missing);
        if (!why.isEmpty() || !helper.readLine(&line, 3000) || line != "READY") {
            std::fprintf(stderr, "bench_helper_rate: helper %d did not start: %s %s\n", h + 1, qPrintable(why),
                         line.constData());
            return 1;
        }
        QElapsedTimer one;
        one.start();
        for (int i = 0; i < icmphelper::RateLimit::Burst && one.elapsed() < 500; ++i) {
            request.sequence = std::uint16_t(request.sequence + 1);
            if (!helper.writeLine(icmphelper::formatRequest(request)) || !helper.readLine(&line, 5000))
                break;
            ++sent;
        }
    }
    const double s = double(all.nsecsElapsed()) / 1e9;
    std::printf("%s, %d helpers one after another: %lld requests in %.2f s, %.0f per second\n", who, kHelpers,
                static_cast<long long>(sent), s, double(sent) / s);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (qEnvironmentVariableIsEmpty("ZELMORA_LAB_HOST")) {
        std::fprintf(stderr,
                     "bench_helper_rate: run it in lab host a (tests/lab/lab-run.sh a -- %s): its echoes go "
                     "to host b, 10.77.0.2\n",
                     argv[0]);
        return 1;
    }
    if (::geteuid() == 0) {
        // The reference, in the same round: root's helpers keep the limit per
        // process, as every helper had it before.
        if (helpersInTurn("root (a limit per process)") != 0)
            return 1;
        // Then as a user of its own, whose helpers share one budget.
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kBenchUser, kBenchUser, kBenchUser) != 0 ||
                ::setresuid(kBenchUser, kBenchUser, kBenchUser) != 0)
                ::_exit(3);
        } else {
            int status = -1;
            ::waitpid(child, &status, 0);
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        }
    }
    IcmpHelperProcess helper;
    bool missing = false;
    const QString why = helper.start(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD), &missing);
    QByteArray line;
    if (!why.isEmpty() || !helper.readLine(&line, 3000) || line != "READY") {
        std::fprintf(stderr, "bench_helper_rate: the helper did not start: %s %s\n", qPrintable(why), line.constData());
        return 1;
    }
    EchoRequest request;
    request.destination = kLabHostB;
    request.ttl = 64;
    request.timeoutMs = 1000;
    request.payloadBytes = 1024;
    int replies = 0;
    auto one = [&]() {
        request.sequence = std::uint16_t(request.sequence + 1);
        if (!helper.writeLine(icmphelper::formatRequest(request)) || !helper.readLine(&line, 5000))
            return false;
        replies += line.startsWith("REPLY ");
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < icmphelper::RateLimit::Burst; ++i) {
        if (!one()) {
            std::fprintf(stderr, "bench_helper_rate: the helper stopped answering\n");
            return 1;
        }
    }
    const double burstMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    int after = 0;
    while (timer.elapsed() < seconds * 1000 && one())
        ++after;
    const double afterS = double(timer.nsecsElapsed()) / 1e9;
    std::printf("burst: %d requests in %.1f ms, %.0f per second\n", icmphelper::RateLimit::Burst, burstMs,
                icmphelper::RateLimit::Burst / (burstMs / 1000));
    std::printf("after the burst: %d requests in %.2f s, %.1f per second (%.1f kB/s of 1,052-byte echoes)\n", after,
                afterS, after / afterS, after / afterS * 1052 / 1000);
    std::printf("replies: %d of %d\n", replies, icmphelper::RateLimit::Burst + after);
    helper.stop();
    return helpersInTurn("one user (one budget for all its helpers)");
}
