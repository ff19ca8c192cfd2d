// The ICMP helper's rate limit under a flood: one process sends the helper
// echo requests to 127.0.0.1 with the largest payload (1,024 bytes, 1,052 on
// the wire) as fast as it answers, for the burst and then a few seconds more.
// Prints the rate of the burst (what the helper manages unlimited) and the
// rate after it (what the limit lets through). Needs a raw socket for the
// helper: run as root, or with the build tree's helper given cap_net_raw.
//   build/bench/bench_helper_rate [seconds after the burst, default 5]
#include "platform/IcmpHelperProcess.h"
#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpRateLimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace zelmora;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    IcmpHelperProcess helper;
    bool missing = false;
    const QString why = helper.start(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD), &missing);
    QByteArray line;
    if (!why.isEmpty() || !helper.readLine(&line, 3000) || line != "READY") {
        std::fprintf(stderr, "bench_helper_rate: the helper did not start: %s %s\n", qPrintable(why), line.constData());
        return 1;
    }
    EchoRequest request;
    request.destination = 0x7F000001;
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
    return 0;
}
