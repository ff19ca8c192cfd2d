// The ping and trace logic against a scripted probe: every line and piece the
// tools write, without a network.
#include "ScriptedIcmp.h"

#include "tools/HostText.h"
#include "tools/PingEngine.h"
#include "tools/TraceEngine.h"

#include <QTest>

#include <memory>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const std::uint32_t hostB = ip(10, 77, 0, 2);
const std::uint32_t router1 = ip(10, 77, 0, 254);
const std::uint32_t router2 = ip(10, 77, 1, 2);
const std::uint32_t hostC = ip(10, 77, 2, 1);

struct PingRig {
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
    std::shared_ptr<ScriptedLookup> lookup = std::make_shared<ScriptedLookup>();
    PingEngine engine{probe, lookup};
    std::atomic<bool> stop{false};
    QStringList lines;

    PingRig()
    {
        lookup->names.insert(QStringLiteral("host-b"), hostB);
        lookup->names.insert("10.77.0.2", hostB);
    }
    QStringList run(const QString& host, int count)
    {
        lines.clear();
        stop = false;
        engine.run(host, count, stop, [this](const QString& l) { lines << l; });
        return lines;
    }
};

struct TraceRig {
    FakeClock clock;
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>(&clock);
    std::shared_ptr<ScriptedLookup> lookup = std::make_shared<ScriptedLookup>();
    TraceEngine engine{probe, lookup, std::shared_ptr<IClock>(&clock, [](IClock*) {})};
    QString log;

    TraceRig()
    {
        lookup->names.insert(QStringLiteral("host-c"), hostC);
        lookup->names.insert(QStringLiteral("10.77.2.1"), hostC);
        lookup->reverseNames.insert(router1, QStringLiteral("router-1"));
        lookup->reverseNames.insert(router2, QStringLiteral("router-2"));
        lookup->reverseNames.insert(hostC, QStringLiteral("host-c"));
        // A two-router path: TTL 1 and 2 expire at the routers, then host-c.
        probe->fallback = [](const EchoRequest& r) {
            if (r.ttl == 1)
                return exceeded(router1, 1);
            if (r.ttl == 2)
                return exceeded(router2, 2);
            return reply(hostC, 28, 62, 3);
        };
    }
    TraceEngine::Outcome run(const QString& host, int hops)
    {
        log.clear();
        return engine.run(host, hops, [this](const QString& p) { log += p; });
    }
};

} // namespace

class TestToolsCore : public QObject {
    Q_OBJECT
private slots:
    void hostText_data();
    void hostText();
    void replyLine_data();
    void replyLine();
    void pingFourReplies();
    void pingNoReplies();
    void pingUnresolvable();
    void pingHttpPrefixResolvesName();
    void pingSequenceContinuesAcrossRuns();
    void pingStopAfterFirstEcho();
    void pingStopDuringEchoDropsItsLine();
    void pingErrorMidRunKeepsEarlierLines();
    void pingNotPermittedSaysSo();
    void pingSecondRunWaitsForFirst();

    void traceThroughTwoRouters();
    void traceHopLimitOne();
    void traceOnlySecondProbeAnswered();
    void traceDestinationThirdProbeLostGoesOn();
    void traceSilentHopAndNamelessNode();
    void traceUnresolvable();
    void traceNotPermitted();
    void traceSendFailureEndsTrace_data();
    void traceSendFailureEndsTrace();
};

void TestToolsCore::hostText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("host");
    QTest::newRow("plain") << "host-b"
                           << "host-b";
    QTest::newRow("lower") << "http://host-b"
                           << "host-b";
    QTest::newRow("upper") << "HTTP://host-b"
                           << "host-b";
    QTest::newRow("mixed") << "hTtP://host-b"
                           << "host-b";
    QTest::newRow("prefix only") << "http://"
                                 << "";
    QTest::newRow("not at start") << " http://host-b"
                                  << " http://host-b";
    QTest::newRow("short") << "http:/"
                           << "http:/";
    QTest::newRow("no other trimming") << "http:// host-b "
                                       << " host-b ";
    QTest::newRow("https kept") << "https://host-b"
                                << "https://host-b";
}

void TestToolsCore::hostText()
{
    QFETCH(QString, typed);
    QFETCH(QString, host);
    QCOMPARE(toolHostText(typed), host);
}

void TestToolsCore::replyLine_data()
{
    QTest::addColumn<EchoResult>("result");
    QTest::addColumn<int>("seq");
    QTest::addColumn<QString>("line");
    QTest::newRow("under 1 ms") << reply(hostB, 60, 64, 0) << 3
                                << "60 bytes from 10.77.0.2: icmp_seq=3 ttl=64 time<1 ms";
    QTest::newRow("15 ms") << reply(hostB, 60, 64, 15) << 4 << "60 bytes from 10.77.0.2: icmp_seq=4 ttl=64 time=15 ms";
    QTest::newRow("no reply") << silence() << 7 << "0 bytes from 0.0.0.0: icmp_seq=7 ttl=0 time<1 ms";
    QTest::newRow("router report is no reply")
        << exceeded(router1, 4) << 8 << "0 bytes from 0.0.0.0: icmp_seq=8 ttl=0 time<1 ms";
    QTest::newRow("top sequence") << reply(ip(192, 168, 1, 255), 84, 255, 999) << 65535
                                  << "84 bytes from 192.168.1.255: icmp_seq=65535 ttl=255 time=999 ms";
}

void TestToolsCore::replyLine()
{
    QFETCH(EchoResult, result);
    QFETCH(int, seq);
    QFETCH(QString, line);
    QCOMPARE(PingEngine::replyLine(result, std::uint16_t(seq)), line);
}

void TestToolsCore::pingFourReplies()
{
    PingRig rig;
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 0); };
    const QStringList lines = rig.run(QStringLiteral("10.77.0.2"), 4);
    const QStringList expected{
        "Pinging: 10.77.0.2.      Please wait !",
        "",
        "60 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time<1 ms",
        "60 bytes from 10.77.0.2: icmp_seq=2 ttl=64 time<1 ms",
        "60 bytes from 10.77.0.2: icmp_seq=3 ttl=64 time<1 ms",
        "60 bytes from 10.77.0.2: icmp_seq=4 ttl=64 time<1 ms",
        "",
        "Ping statistics: ",
        "   Packets: Sent = 4, Received = 4, Lost = 0",
        "",
    };
    QCOMPARE(lines, expected);
    QCOMPARE(rig.probe->requests.size(), std::size_t(4));
    for (const EchoRequest& r : rig.probe->requests) {
        QCOMPARE(r.destination, hostB);
        QCOMPARE(r.timeoutMs, 1000);
        QCOMPARE(r.payloadBytes, PingEngine::PayloadBytes);
    }
    QCOMPARE(rig.probe->opens, 1);
    QCOMPARE(rig.probe->closes, 1);
}

void TestToolsCore::pingNoReplies()
{
    PingRig rig;
    const QStringList lines = rig.run(QStringLiteral("10.77.0.2"), 4);
    QCOMPARE(lines.size(), 10);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines[2 + i], QStringLiteral("0 bytes from 0.0.0.0: icmp_seq=%1 ttl=0 time<1 ms").arg(i + 1));
    QCOMPARE(lines[8], QStringLiteral("   Packets: Sent = 4, Received = 0, Lost = 4"));
}

void TestToolsCore::pingUnresolvable()
{
    PingRig rig;
    const QStringList lines = rig.run(QStringLiteral("no-such-host"), 4);
    const QStringList expected{
        "Pinging: no-such-host.      Please wait !", "", "Ping reguest could not find host no-such-host.",
        "Please check the name and try again.",      "",
    };
    QCOMPARE(lines, expected);
    QVERIFY(rig.probe->requests.empty());
}

void TestToolsCore::pingHttpPrefixResolvesName()
{
    PingRig rig;
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 2); };
    const QStringList lines = rig.run(QStringLiteral("HTTP://host-b"), 1);
    QCOMPARE(rig.lookup->asked, QStringList{"host-b"});
    QCOMPARE(lines.first(), QStringLiteral("Pinging: host-b.      Please wait !"));
    QCOMPARE(lines[2], QStringLiteral("60 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time=2 ms"));
}

void TestToolsCore::pingSequenceContinuesAcrossRuns()
{
    PingRig rig;
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 1); };
    rig.run(QStringLiteral("host-b"), 4);
    const QStringList second = rig.run(QStringLiteral("host-b"), 2);
    QVERIFY(second[2].contains(QLatin1String("icmp_seq=5 ")));
    QVERIFY(second[3].contains(QLatin1String("icmp_seq=6 ")));
    // A failed run consumes no sequence number; the next run goes on.
    rig.run(QStringLiteral("nowhere"), 3);
    QCOMPARE(rig.engine.nextSequence(), std::uint16_t(7));
}

void TestToolsCore::pingStopAfterFirstEcho()
{
    PingRig rig;
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 0); };
    QStringList lines;
    rig.engine.run(QStringLiteral("host-b"), 4, rig.stop, [&](const QString& l) {
        lines << l;
        if (l.contains(QLatin1String("bytes from")))
            rig.stop = true; // the Close button, right after the first reply line
    });
    QCOMPARE(lines.size(), 3);
    QCOMPARE(rig.probe->requests.size(), std::size_t(1));
    QCOMPARE(rig.probe->closes, 1);
}

void TestToolsCore::pingStopDuringEchoDropsItsLine()
{
    PingRig rig;
    rig.probe->onEcho = [&](const EchoRequest& r) {
        if (r.sequence == 2)
            rig.stop = true;
    };
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 60, 64, 0); };
    QStringList lines;
    rig.engine.run(QStringLiteral("host-b"), 4, rig.stop, [&](const QString& l) { lines << l; });
    QCOMPARE(lines.size(), 3); // header, empty line, the first reply
    QCOMPARE(rig.probe->requests.size(), std::size_t(2));
}

void TestToolsCore::pingErrorMidRunKeepsEarlierLines()
{
    PingRig rig;
    rig.probe->script = {reply(hostB, 60, 64, 0), failure(QStringLiteral("helper gone"))};
    const QStringList lines = rig.run(QStringLiteral("host-b"), 4);
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[2], QStringLiteral("60 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time<1 ms"));
    QCOMPARE(lines[3], QStringLiteral("Ping reguest could not find host host-b."));
    QCOMPARE(lines[5], QString());
}

void TestToolsCore::pingNotPermittedSaysSo()
{
    PingRig rig;
    rig.probe->openError = QStringLiteral("no ping socket, no raw socket, and no helper.");
    rig.probe->openDenied = true;
    const QStringList lines = rig.run(QStringLiteral("host-b"), 4);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[2],
             QStringLiteral("ICMP echo is not permitted for this user: no ping socket, no raw socket, and no helper."));
    QVERIFY(!lines.join('\n').contains(QLatin1String("could not find host")));

    // Any other open failure is reported like every other run failure.
    rig.probe->openDenied = false;
    rig.probe->openError = QStringLiteral("Too many open files");
    QCOMPARE(rig.run(QStringLiteral("host-b"), 1)[2], QStringLiteral("Ping reguest could not find host host-b."));
}

void TestToolsCore::pingSecondRunWaitsForFirst()
{
    // One probe serves one run at a time: a run started while another is
    // still in its echo begins only when that one has ended.
    PingRig rig;
    std::atomic<bool> inEcho{false};
    std::atomic<bool> release{false};
    std::atomic<bool> overlapped{false};
    std::atomic<int> active{0};
    rig.probe->fallback = [&](const EchoRequest&) {
        if (active.fetch_add(1) != 0)
            overlapped = true;
        inEcho = true;
        while (!release)
            QThread::msleep(1);
        active.fetch_sub(1);
        return reply(hostB, 60, 64, 0);
    };
    std::atomic<bool> stopA{false}, stopB{false};
    QStringList a, b;
    std::mutex m;
    std::unique_ptr<QThread> first(QThread::create([&] {
        rig.engine.run("host-b", 1, stopA, [&](const QString& l) {
            std::lock_guard g(m);
            a << l;
        });
    }));
    first->start();
    QTRY_VERIFY(inEcho.load());
    std::unique_ptr<QThread> second(QThread::create([&] {
        rig.engine.run("host-b", 1, stopB, [&](const QString& l) {
            std::lock_guard g(m);
            b << l;
        });
    }));
    second->start();
    QTest::qWait(50);
    {
        std::lock_guard g(m);
        QVERIFY(b.isEmpty());
    }
    release = true;
    QVERIFY(first->wait(5000));
    QVERIFY(second->wait(5000));
    QVERIFY(!overlapped);
    // QThread::wait orders the threads' writes before these reads, but inside
    // Qt, where ThreadSanitizer cannot see it; the lock says so to it.
    std::lock_guard g(m);
    QVERIFY(a[2].contains(QLatin1String("icmp_seq=1 ")));
    QVERIFY(b[2].contains(QLatin1String("icmp_seq=2 ")));
}

void TestToolsCore::traceThroughTwoRouters()
{
    TraceRig rig;
    QCOMPARE(rig.run(QStringLiteral("http://host-c"), 30), TraceEngine::Outcome::Complete);
    const QString expected = QStringLiteral("Tracing rout to host-c [10.77.2.1]\r\n"
                                            "over maximum of hops: 30:\r\n"
                                            "  1:      1 ms     1 ms     1 ms  router-1[10.77.0.254]\r\n"
                                            "  2:      2 ms     2 ms     2 ms  router-2[10.77.1.2]\r\n"
                                            "  3:      3 ms     3 ms     3 ms  host-c[10.77.2.1]\r\n"
                                            "Trace complete.\r\n");
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.probe->requests.size(), std::size_t(9));
    for (std::size_t i = 0; i < rig.probe->requests.size(); ++i) {
        QCOMPARE(rig.probe->requests[i].ttl, int(i / 3 + 1));
        QCOMPARE(rig.probe->requests[i].timeoutMs, 5000);
        QCOMPARE(rig.probe->requests[i].payloadBytes, 0);
    }
    QCOMPARE(rig.probe->closes, 1);
}

void TestToolsCore::traceHopLimitOne()
{
    TraceRig rig;
    rig.run(QStringLiteral("10.77.2.1"), 1);
    QCOMPARE(rig.log, QStringLiteral("Tracing rout to 10.77.2.1 [10.77.2.1]\r\n"
                                     "over maximum of hops: 1:\r\n"
                                     "  1:      1 ms     1 ms     1 ms  router-1[10.77.0.254]\r\n"
                                     "Trace complete.\r\n"));
}

void TestToolsCore::traceOnlySecondProbeAnswered()
{
    TraceRig rig;
    rig.probe->script = {silence(), exceeded(router1, 12), silence()};
    rig.run(QStringLiteral("host-c"), 1);
    QVERIFY2(rig.log.contains(QStringLiteral("  1:     *        12 ms    *      router-1[10.77.0.254]\r\n")),
             qPrintable(rig.log));
}

void TestToolsCore::traceDestinationThirdProbeLostGoesOn()
{
    TraceRig rig;
    rig.lookup->names.insert("host-b", hostB);
    rig.lookup->reverseNames.insert(hostB, "host-b");
    // Hop 1 is the destination, but its third probe is lost: the trace goes
    // on to hop 2, whose third probe the destination answers.
    rig.probe->script = {reply(hostB, 28, 64, 1), reply(hostB, 28, 64, 1), silence()};
    rig.probe->fallback = [](const EchoRequest&) { return reply(hostB, 28, 64, 1); };
    rig.run(QStringLiteral("host-b"), 30);
    QCOMPARE(rig.log, QStringLiteral("Tracing rout to host-b [10.77.0.2]\r\n"
                                     "over maximum of hops: 30:\r\n"
                                     "  1:      1 ms     1 ms    *      host-b[10.77.0.2]\r\n"
                                     "  2:      1 ms     1 ms     1 ms  host-b[10.77.0.2]\r\n"
                                     "Trace complete.\r\n"));
}

void TestToolsCore::traceSilentHopAndNamelessNode()
{
    TraceRig rig;
    rig.lookup->reverseNames.remove(router2);
    rig.probe->fallback = [](const EchoRequest& r) {
        if (r.ttl == 1)
            return silence();
        if (r.ttl == 2)
            return exceeded(router2, 250);
        return reply(hostC, 28, 62, 1000);
    };
    rig.run(QStringLiteral("host-c"), 3);
    const QStringList lines = rig.log.split(QStringLiteral("\r\n"));
    QCOMPARE(lines[2], QStringLiteral("  1:     *        *        *      Request timed out."));
    QCOMPARE(lines[3], QStringLiteral("  2:    250 ms   250 ms   250 ms  10.77.1.2"));
    QCOMPARE(lines[4], QStringLiteral("  3:   1000 ms  1000 ms  1000 ms  host-c[10.77.2.1]"));
    QCOMPARE(rig.engine.reverseName(ip(10, 9, 9, 9)), QStringLiteral("Unknown"));
}

void TestToolsCore::traceUnresolvable()
{
    TraceRig rig;
    QCOMPARE(rig.run(QStringLiteral("nowhere"), 30), TraceEngine::Outcome::ResolveFailed);
    QCOMPARE(rig.log, QStringLiteral("Name or service not known\r\n"));
    QCOMPARE(rig.probe->opens, 0);
}

void TestToolsCore::traceNotPermitted()
{
    TraceRig rig;
    rig.probe->openError = QStringLiteral("no helper.");
    rig.probe->openDenied = true;
    QCOMPARE(rig.run(QStringLiteral("host-c"), 30), TraceEngine::Outcome::OpenFailed);
    QCOMPARE(rig.log, QStringLiteral("ICMP echo is not permitted for this user: no helper.\r\n"));
    QVERIFY(rig.probe->requests.empty());
}

void TestToolsCore::traceSendFailureEndsTrace_data()
{
    QTest::addColumn<int>("failingProbe"); // of hop 2
    QTest::addColumn<QString>("hopTwo");
    QTest::newRow("first probe") << 0 << QString();
    QTest::newRow("third probe") << 2 << QStringLiteral("  2:      2 ms     2 ms\r\n");
}

// A probe that cannot be sent is not a silent hop: the trace writes the
// system's text and ends, with the hop line it began closed.
void TestToolsCore::traceSendFailureEndsTrace()
{
    QFETCH(int, failingProbe);
    QFETCH(QString, hopTwo);
    TraceRig rig;
    int hopTwoProbes = 0;
    rig.probe->fallback = [&](const EchoRequest& r) {
        if (r.ttl == 1)
            return exceeded(router1, 1);
        if (hopTwoProbes++ == failingProbe)
            return failure(QStringLiteral("No route to host"));
        return exceeded(router2, 2);
    };
    QCOMPARE(rig.run(QStringLiteral("host-c"), 30), TraceEngine::Outcome::SendFailed);
    QCOMPARE(rig.log, QStringLiteral("Tracing rout to host-c [10.77.2.1]\r\n"
                                     "over maximum of hops: 30:\r\n"
                                     "  1:      1 ms     1 ms     1 ms  router-1[10.77.0.254]\r\n") +
                          hopTwo + QStringLiteral("No route to host\r\n"));
    QCOMPARE(rig.probe->requests.size(), std::size_t(3 + failingProbe + 1));
    QCOMPARE(rig.probe->closes, 1);
}

QTEST_GUILESS_MAIN(TestToolsCore)
#include "test_tools_core.moc"
