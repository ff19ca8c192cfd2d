// Ping and trace over real ICMP in the network lab, run as an ordinary user
// (uid 65534) on host a: through the helper the install sets up (cap_net_raw
// on the build tree's zelmora-icmp-helper) and through the ping socket.
#include "LabSupport.h"

#include "platform/IcmpEngine.h"
#include "platform/IcmpHelperEngine.h"
#include "platform/Resolver.h"
#include "tools/PingEngine.h"
#include "tools/TraceEngine.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelmora;

namespace {

// Run as uid 65534 from a copy (the build tree may be out of that user's reach).
const QString helperPath = lab::runnerCopy(QStringLiteral(ZELMORA_BINARY_DIR "/src/icmphelper/zelmora-icmp-helper"));

QStringList ping(PingEngine& engine, const QString& host, int count)
{
    std::atomic<bool> stop{false};
    QStringList lines;
    engine.run(host, count, stop, [&](const QString& l) { lines << l; });
    return lines;
}

std::shared_ptr<PingEngine> helperPing()
{
    return std::make_shared<PingEngine>(std::make_shared<IcmpHelperEngine>(helperPath), systemNameResolver());
}

QString trace(std::shared_ptr<IIcmpProbe> probe, const QString& host, int hops)
{
    TraceEngine engine(std::move(probe), systemNameResolver(), defaultClock());
    QString log;
    engine.run(host, hops, [&](const QString& p) { log += p; });
    return log;
}

} // namespace

class TestToolsLab : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QCOMPARE(::geteuid(), uid_t(65534));
    }

    void fourPingsToPresentHost()
    {
        auto engine = helperPing();
        const QStringList lines = ping(*engine, QStringLiteral("10.77.0.2"), 4);
        QCOMPARE(lines.size(), 10);
        static const QRegularExpression replyLine(
            QStringLiteral("^60 bytes from 10\\.77\\.0\\.2: icmp_seq=(\\d+) ttl=64 time(<1|=\\d+) ms$"));
        for (int i = 0; i < 4; ++i) {
            const auto m = replyLine.match(lines[2 + i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[2 + i]));
            QCOMPARE(m.captured(1).toInt(), i + 1);
        }
        QCOMPARE(lines[8], QStringLiteral("   Packets: Sent = 4, Received = 4, Lost = 0"));

        // A second run goes on from the last sequence number.
        const QStringList again = ping(*engine, QStringLiteral("10.77.0.2"), 1);
        QVERIFY2(again[2].contains(QLatin1String("icmp_seq=5 ")), qPrintable(again[2]));
    }

    void fourPingsToAbsentHost()
    {
        auto engine = helperPing();
        const QStringList lines = ping(*engine, QStringLiteral("10.77.0.99"), 4);
        QCOMPARE(lines.size(), 10);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(lines[2 + i].startsWith(QLatin1String("0 bytes from 0.0.0.0: icmp_seq=")),
                     qPrintable(lines[2 + i]));
        QCOMPARE(lines[8], QStringLiteral("   Packets: Sent = 4, Received = 0, Lost = 4"));
    }

    void unsendableRequestIsAnError_data()
    {
        QTest::addColumn<bool>("viaHelper");
        QTest::newRow("helper") << true;
        QTest::newRow("ping socket") << false;
    }

    // No route from host a: the request never leaves, which ends the run as
    // an error instead of four lost echoes.
    void unsendableRequestIsAnError()
    {
        QFETCH(bool, viaHelper);
        std::shared_ptr<IIcmpProbe> probe;
        if (viaHelper)
            probe = std::make_shared<IcmpHelperEngine>(helperPath);
        else
            probe = std::make_shared<IcmpEngine>(helperPath);
        PingEngine engine(probe, systemNameResolver());
        QCOMPARE(
            ping(engine, QStringLiteral("10.77.9.1"), 4),
            (QStringList{"Pinging: 10.77.9.1.      Please wait !", "", "Ping reguest could not find host 10.77.9.1.",
                         "Please check the name and try again.", ""}));

        QCOMPARE(trace(probe, QStringLiteral("10.77.9.1"), 30),
                 QStringLiteral("Tracing rout to 10.77.9.1 [10.77.9.1]\r\n"
                                "over maximum of hops: 30:\r\n") +
                     QString::fromLocal8Bit(std::strerror(EHOSTUNREACH)) + QStringLiteral("\r\n"));
    }

    // The helper refuses multicast, 0.0.0.0/8 and loopback with the very text
    // the kernel gives it for a broadcast (the subnet's, the first row).
    void helperRefusesAsBroadcastIsRefused_data()
    {
        QTest::addColumn<std::uint32_t>("destination");
        QTest::newRow("subnet broadcast, by the kernel") << std::uint32_t((10u << 24) | (77u << 16) | 255u);
        QTest::newRow("limited broadcast") << std::uint32_t(0xFFFFFFFFu);
        QTest::newRow("loopback") << std::uint32_t(0x7F000001u);
        QTest::newRow("loopback, elsewhere in 127/8") << std::uint32_t(0x7F080901u);
        QTest::newRow("this host") << std::uint32_t(0);
        QTest::newRow("this network") << std::uint32_t(0x00010203u);
        QTest::newRow("multicast, all hosts") << std::uint32_t(0xE0000001u);
        QTest::newRow("multicast, site") << std::uint32_t(0xEFFFFFFAu);
    }

    void helperRefusesAsBroadcastIsRefused()
    {
        QFETCH(std::uint32_t, destination);
        IcmpHelperEngine helper(helperPath);
        bool denied = false;
        QCOMPARE(helper.open(&denied), QString());
        EchoRequest r;
        r.destination = destination;
        r.sequence = 3;
        const EchoResult result = helper.echo(r);
        QCOMPARE(int(result.kind), int(EchoResult::Kind::Error));
        QCOMPARE(result.error, QString::fromLocal8Bit(std::strerror(EACCES)));
        // And it goes on serving the next request.
        r.destination = (10u << 24) | (77u << 16) | 2u;
        QCOMPARE(int(helper.echo(r).kind), int(EchoResult::Kind::Reply));
    }

    void unresolvableName()
    {
        auto engine = helperPing();
        const QStringList lines = ping(*engine, QStringLiteral("no-such-host.invalid"), 4);
        QCOMPARE(lines, (QStringList{"Pinging: no-such-host.invalid.      Please wait !", "",
                                     "Ping reguest could not find host no-such-host.invalid.",
                                     "Please check the name and try again.", ""}));
    }

    void stopAfterFirstEchoAddsNoLine()
    {
        auto engine = helperPing();
        std::atomic<bool> stop{false};
        QStringList lines;
        engine->run(QStringLiteral("10.77.0.2"), 4, stop, [&](const QString& l) {
            lines << l;
            if (l.contains(QLatin1String(" bytes from ")))
                stop = true; // Close pressed while the first reply line is shown
        });
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[2].startsWith(QLatin1String("60 bytes from 10.77.0.2: icmp_seq=1 ")), qPrintable(lines[2]));
    }

    void unresolvableNameGivesTheSystemsText()
    {
        // What the system itself says about this name here. The lab's resolver
        // is 127.0.0.1, where no name server listens: a temporary failure, which
        // is not the same news as an unknown name.
        addrinfo hints{};
        hints.ai_family = AF_INET;
        addrinfo* list = nullptr;
        const int rc = ::getaddrinfo("no-such-host.invalid", nullptr, &hints, &list);
        if (rc == 0)
            ::freeaddrinfo(list);
        QCOMPARE(rc, EAI_AGAIN);
        const QString systemText = QString::fromLocal8Bit(::gai_strerror(rc));

        const QString log =
            trace(std::make_shared<IcmpHelperEngine>(helperPath), QStringLiteral("no-such-host.invalid"), 30);
        QCOMPARE(log, systemText + QStringLiteral("\r\n"));
    }

    void httpPrefixPingsTheName()
    {
        auto engine = helperPing();
        const QStringList lines = ping(*engine, QStringLiteral("HTTP://host-b"), 1);
        QCOMPARE(lines.first(), QStringLiteral("Pinging: host-b.      Please wait !"));
        QVERIFY2(lines[2].startsWith(QLatin1String("60 bytes from 10.77.0.2: icmp_seq=1 ttl=64 time")),
                 qPrintable(lines[2]));
    }

    void pingSocketWhereTheSystemAllowsIt()
    {
        // Host a admits every group to ping sockets; the engine prefers them.
        IcmpEngine engine(helperPath);
        bool denied = true;
        QCOMPARE(engine.open(&denied), QString());
        QCOMPARE(engine.method(), QStringLiteral("ping socket"));
        EchoRequest r;
        r.destination = (10u << 24) | (77u << 16) | 2u;
        r.sequence = 9;
        const EchoResult result = engine.echo(r);
        QCOMPARE(int(result.kind), int(EchoResult::Kind::Reply));
        QCOMPARE(result.bytes, 60);
        QCOMPARE(result.ttl, 64);
        QCOMPARE(result.sequence, std::uint16_t(9));
    }

    void traceToHostC_data()
    {
        QTest::addColumn<bool>("viaHelper");
        QTest::newRow("helper") << true;
        QTest::newRow("ping socket") << false;
    }

    void traceToHostC()
    {
        QFETCH(bool, viaHelper);
        std::shared_ptr<IIcmpProbe> probe;
        if (viaHelper)
            probe = std::make_shared<IcmpHelperEngine>(helperPath);
        else
            probe = std::make_shared<IcmpEngine>(helperPath);
        const QString log = trace(probe, QStringLiteral("10.77.2.1"), 30);
        const QStringList lines = log.split(QStringLiteral("\r\n"));
        QCOMPARE(lines[0], QStringLiteral("Tracing rout to 10.77.2.1 [10.77.2.1]"));
        QCOMPARE(lines[1], QStringLiteral("over maximum of hops: 30:"));
        static const QRegularExpression hopLine(QStringLiteral("^  (\\d): ( {0,5}\\d+ ms){3}  (.*)$"));
        const QStringList nodes{"router-1[10.77.0.254]", "router-2[10.77.1.2]", "host-c[10.77.2.1]"};
        for (int i = 0; i < 3; ++i) {
            const auto m = hopLine.match(lines[2 + i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[2 + i]));
            QCOMPARE(m.captured(1).toInt(), i + 1);
            QCOMPARE(m.captured(3), nodes[i]);
        }
        QCOMPARE(lines[5], QStringLiteral("Trace complete."));

        // The system's traceroute, in the same lab run, finds the same hops.
        QProcess tr;
        tr.start(QStringLiteral("traceroute"), {"-I", "-n", "-N", "1", "-q", "1", "-w", "3", "10.77.2.1"});
        if (!tr.waitForFinished(20000) || tr.exitCode() != 0)
            QSKIP("traceroute -I did not run here");
        const QStringList theirs = QString::fromLocal8Bit(tr.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QStringList hops;
        for (const QString& l : theirs.mid(1))
            hops << l.simplified().section(' ', 1, 1);
        QCOMPARE(hops, (QStringList{"10.77.0.254", "10.77.1.2", "10.77.2.1"}));
    }

    void traceHopLimitOne()
    {
        const QString log = trace(std::make_shared<IcmpHelperEngine>(helperPath), QStringLiteral("host-c"), 1);
        const QStringList lines = log.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("Tracing rout to host-c [10.77.2.1]"));
        QCOMPARE(lines[1], QStringLiteral("over maximum of hops: 1:"));
        QVERIFY2(lines[2].startsWith(QLatin1String("  1: ")) &&
                     lines[2].endsWith(QLatin1String("  router-1[10.77.0.254]")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("Trace complete."));
    }
};

QTEST_GUILESS_MAIN(TestToolsLab)
#include "test_tools_lab.moc"
