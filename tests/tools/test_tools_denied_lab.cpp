// On lab host b the system keeps its default: no ping sockets for anyone. As an
// ordinary user without the helper, Ping and Tracert must say that ICMP is not
// permitted rather than that the host is unknown; with the helper they work.
#include "LabSupport.h"

#include "platform/IcmpEngine.h"
#include "platform/Resolver.h"
#include "tools/PingEngine.h"
#include "tools/TraceEngine.h"

#include <QTest>

#include <unistd.h>

using namespace zelmora;

namespace {
// Run as uid 65534 from a copy (the build tree may be out of that user's reach).
const QString helperPath = lab::runnerCopy(QStringLiteral(ZELMORA_BINARY_DIR "/src/icmphelper/zelmora-icmp-helper"));
} // namespace

class TestToolsDeniedLab : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QCOMPARE(::geteuid(), uid_t(65534));
    }

    void noWayToSendIcmp()
    {
        const QString missing = QStringLiteral("/nonexistent/zelmora-icmp-helper");
        PingEngine ping(std::make_shared<IcmpEngine>(missing), systemNameResolver());
        std::atomic<bool> stop{false};
        QStringList lines;
        ping.run(QStringLiteral("host-a"), 4, stop, [&](const QString& l) { lines << l; });
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[2].startsWith(QLatin1String("ICMP echo is not permitted for this user: no ping socket")),
                 qPrintable(lines[2]));
        QVERIFY(lines[2].contains(missing));

        TraceEngine trace(std::make_shared<IcmpEngine>(missing), systemNameResolver(), defaultClock());
        QString log;
        QCOMPARE(trace.run(QStringLiteral("host-a"), 30, [&](const QString& p) { log += p; }),
                 TraceEngine::Outcome::OpenFailed);
        QVERIFY2(log.startsWith(QLatin1String("ICMP echo is not permitted for this user: ")), qPrintable(log));
    }

    void helperMakesItWork()
    {
        IcmpEngine engine(helperPath);
        bool denied = false;
        QCOMPARE(engine.open(&denied), QString());
        QCOMPARE(engine.method(), QStringLiteral("helper"));
        PingEngine ping(std::make_shared<IcmpEngine>(helperPath), systemNameResolver());
        std::atomic<bool> stop{false};
        QStringList lines;
        ping.run(QStringLiteral("host-a"), 2, stop, [&](const QString& l) { lines << l; });
        QVERIFY2(lines[2].startsWith(QLatin1String("60 bytes from 10.77.0.1: icmp_seq=1 ttl=64 time")),
                 qPrintable(lines[2]));
        QCOMPARE(lines.value(6), QStringLiteral("   Packets: Sent = 2, Received = 2, Lost = 0"));
    }
};

QTEST_GUILESS_MAIN(TestToolsDeniedLab)
#include "test_tools_denied_lab.moc"
