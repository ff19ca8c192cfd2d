// Ping and Tracert against the system's own tools, in the network lab. Run it
// inside lab host a (root; the lab up):
//   tests/lab/lab.sh up && tests/lab/lab-run.sh a -- build/bench/bench_tools
// Prints the round-trip times of the console's echo engine next to those the
// system's ping reports for the same host in the same run (medians, in
// microseconds; Ping itself shows whole milliseconds), and the wall time of a
// three-hop trace.
#include "platform/IcmpEngine.h"
#include "platform/IcmpHelperEngine.h"
#include "platform/Resolver.h"
#include "tools/TraceEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelmora;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = 20;
    const std::uint32_t hostB = (10u << 24) | (77u << 16) | 2u;

    // Echoes 0.2 s apart, as the system's ping below sends them.
    auto series = [&](IIcmpEngine& engine, std::vector<double>* times, int* shownMs, QString* method) {
        bool denied = false;
        const QString why = engine.open(&denied);
        if (!why.isEmpty())
            return why;
        *method = engine.method();
        for (int i = 0; i < count; ++i) {
            EchoRequest r;
            r.destination = hostB;
            r.sequence = std::uint16_t(i + 1);
            QElapsedTimer t;
            t.start();
            const EchoResult result = engine.echo(r);
            const double us = double(t.nsecsElapsed()) / 1000.0;
            if (result.kind == EchoResult::Kind::Reply) {
                times->push_back(us);
                *shownMs = std::max(*shownMs, result.rttMs);
            }
            QThread::msleep(200);
        }
        engine.close();
        return QString();
    };
    IcmpEngine engine(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD));
    std::vector<double> ours;
    int reported = 0;
    QString method;
    const QString why = series(engine, &ours, &reported, &method);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "bench_tools: cannot send ICMP here: %s\n", qPrintable(why));
        return 1;
    }
    IcmpHelperEngine helper(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD));
    std::vector<double> viaHelper;
    int helperShown = 0;
    QString helperMethod;
    const QString helperWhy = series(helper, &viaHelper, &helperShown, &helperMethod);

    QProcess ping;
    ping.start(QStringLiteral("ping"), {"-n", "-c", QString::number(count), "-i", "0.2", "10.77.0.2"});
    std::vector<double> theirs;
    if (ping.waitForFinished(30000)) {
        static const QRegularExpression time(QStringLiteral("time=([0-9.]+) ms"));
        auto it = time.globalMatch(QString::fromLocal8Bit(ping.readAllStandardOutput()));
        while (it.hasNext())
            theirs.push_back(it.next().captured(1).toDouble() * 1000.0);
    }

    TraceEngine trace(std::make_shared<IcmpEngine>(QStringLiteral(ZELMORA_ICMP_HELPER_BUILD)), systemNameResolver(),
                      defaultClock());
    QElapsedTimer wall;
    wall.start();
    QString log;
    trace.run(QStringLiteral("10.77.2.1"), 30, [&](const QString& p) { log += p; });
    const qint64 traceMs = wall.elapsed();

    std::printf("echo engine (%s): %zu/%d replies, median %.1f us, largest shown by Ping %d ms\n", qPrintable(method),
                ours.size(), count, median(ours), reported);
    if (helperWhy.isEmpty())
        std::printf("echo engine (helper): %zu/%d replies, median %.1f us, largest shown by Ping %d ms\n",
                    viaHelper.size(), count, median(viaHelper), helperShown);
    else
        std::printf("echo engine (helper): not usable here: %s\n", qPrintable(helperWhy));
    std::printf("system ping:        %zu/%d replies, median %.1f us\n", theirs.size(), count, median(theirs));
    std::printf("trace to 10.77.2.1: %lld ms wall time\n%s", static_cast<long long>(traceMs),
                qPrintable(QString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    return 0;
}
