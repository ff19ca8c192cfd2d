// Finding agents without the lab: the ranges a search takes and refuses, the
// pacing of new connections (at most 64 open, at most 200 a second, a late
// start allowing no burst), and a search on loopback against real simulator
// processes: one that greets (with and without a password), one that stays
// silent, a closed port; each transcript holds "Hello" and "QUIT" only.
#include "SimProcess.h"
#include "base/Messages.h"
#include "enrol/AgentScan.h"
#include "enrol/ScanPacer.h"
#include "enrol/ScanRange.h"

#include <QTcpServer>
#include <QTest>

using namespace zelmora;

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageTable::fill(MessageLanguage::English); }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // first..last count, or !reason
        QTest::newRow("/24 without network and broadcast") << "10.1.2.0/24"
                                                           << "10.1.2.1..10.1.2.254 254";
        QTest::newRow("/24 given by a host") << "10.1.2.77/24"
                                             << "10.1.2.1..10.1.2.254 254";
        QTest::newRow("/20 is the most") << "10.1.0.0/20"
                                         << "10.1.0.1..10.1.15.254 4094";
        QTest::newRow("/19 too large") << "10.1.0.0/19"
                                       << "!The range holds more than 4096 addresses";
        QTest::newRow("/31 both") << "10.1.2.4/31"
                                  << "10.1.2.4..10.1.2.5 2";
        QTest::newRow("/32 one") << "10.1.2.4/32"
                                 << "10.1.2.4..10.1.2.4 1";
        QTest::newRow("first-last") << "10.1.2.10-10.1.2.60"
                                    << "10.1.2.10..10.1.2.60 51";
        QTest::newRow("first-last part") << " 10.1.2.10 - 60 "
                                         << "10.1.2.10..10.1.2.60 51";
        QTest::newRow("across a .255 and .0") << "10.1.2.250-10.1.3.5"
                                              << "10.1.2.250..10.1.3.5 10";
        QTest::newRow("one address") << "192.168.0.1"
                                     << "192.168.0.1..192.168.0.1 1";
        QTest::newRow("4096 by first-last") << "10.2.0.0-10.2.15.255"
                                            << "10.2.0.1..10.2.15.254 4064";
        QTest::newRow("4097 by first-last") << "10.2.0.0-10.2.16.0"
                                            << "!The range holds more than 4096 addresses";
        QTest::newRow("backwards") << "10.1.2.9-10.1.2.1"
                                   << "!Give a range";
        QTest::newRow("loopback") << "127.0.0.0/24"
                                  << "!The range holds loopback addresses (127.x.x.x)";
        QTest::newRow("multicast") << "224.0.0.1-224.0.0.9"
                                   << "!The range holds multicast addresses";
        QTest::newRow("reaching into multicast") << "223.255.255.250-224.0.0.3"
                                                 << "!The range holds multicast";
        QTest::newRow("zero network") << "0.0.0.0/24"
                                      << "!The range holds addresses no computer can have";
        QTest::newRow("broadcast") << "255.255.255.255"
                                   << "!The range holds addresses no computer can have";
        QTest::newRow("garbage") << "10.1.2"
                                 << "!Give a range";
        QTest::newRow("bad prefix") << "10.1.2.0/33"
                                    << "!Give a range";
        QTest::newRow("part over 255") << "10.1.2.256/24"
                                       << "!Give a range";
        QTest::newRow("empty") << ""
                               << "!Give a range";
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const ScanRange r = parseScanRange(text);
        if (expected.startsWith(QLatin1Char('!'))) {
            QVERIFY2(r.error.startsWith(expected.mid(1)), qPrintable(r.error));
            QVERIFY(r.addresses.isEmpty());
            return;
        }
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(QStringLiteral("%1..%2 %3")
                     .arg(ipv4Text(r.addresses.front()), ipv4Text(r.addresses.back()))
                     .arg(r.addresses.size()),
                 expected);
        QVERIFY(std::is_sorted(r.addresses.begin(), r.addresses.end()));
    }

    // Times in microseconds.
    void pacer()
    {
        ScanPacer p(64, 200);
        QVERIFY(p.mayStart(1000000, 0));
        p.started(1000000);
        QVERIFY(!p.mayStart(1004999, 1));
        QVERIFY(p.mayStart(1005000, 1));
        p.started(1005000);
        // Never more than 64 open, whatever the time.
        QVERIFY(!p.mayStart(5000000, 64));
        QCOMPARE(p.nextStart(64), ScanPacer::Never);
        // A late start is caught up at half the interval, not in a burst.
        p.started(1030000);
        QCOMPARE(p.nextStart(3), 1032500);

        // Started whenever allowed, with a stall now and then: never more
        // than 200 in any second, and the schedule kept over the whole run.
        ScanPacer q(64, 200);
        std::vector<std::int64_t> starts;
        for (std::int64_t t = 0; starts.size() < 1000; t += 100) {
            if (t % 1000000 == 500000)
                t += 200000; // a busy moment of 200 ms
            if (q.mayStart(t, 0)) {
                q.started(t);
                starts.push_back(t);
            }
        }
        for (size_t i = 200; i < starts.size(); ++i)
            QVERIFY2(starts[i] - starts[i - 200] >= 1000000, qPrintable(QString::number(i)));
        for (size_t i = 1; i < starts.size(); ++i)
            QVERIFY(starts[i] - starts[i - 1] >= 2500);
        QVERIFY2(starts.back() <= 999 * 5000 + 300000, qPrintable(QString::number(starts.back())));
        // A rate that does not divide a second: 3 a second.
        ScanPacer r(64, 3);
        r.started(0);
        QCOMPARE(r.nextStart(1), 333334);
    }

    void loopbackAgents()
    {
        testing::SimProcess greets, locked, silent;
        QVERIFY2(greets.start({"--name", "PC-ONE"}), qPrintable(greets.error()));
        QVERIFY2(locked.start({"--name", "PC-TWO", "--password", "pw"}), qPrintable(locked.error()));
        QVERIFY2(silent.start({"--silent-greeting"}), qPrintable(silent.error()));
        // A closed port: bound once, then let go.
        QTcpServer s;
        QVERIFY(s.listen(QHostAddress::LocalHost));
        const int closed = s.serverPort();
        s.close();

        const quint32 loopback = 0x7F000001;
        struct Case {
            int port;
            const char* expected;
        };
        const QList<Case> cases{{greets.port(), "found PC-ONE -"},
                                {locked.port(), "found PC-TWO password"},
                                {silent.port(), "no greeting"},
                                {closed, "refused"}};
        for (const Case& c : cases) {
            AgentScan::Limits limits;
            limits.greetingTimeoutMs = 300;
            AgentScan scan(limits);
            QList<int> progress;
            const ScanResult r = scan.run({loopback}, c.port, [&](int done, int total) { progress << done << total; });
            QString got;
            if (!r.found.isEmpty())
                got = QStringLiteral("found %1 %2")
                          .arg(r.found.front().name, r.found.front().password ? "password" : "-");
            else if (r.noGreeting)
                got = QStringLiteral("no greeting");
            else if (r.refused)
                got = QStringLiteral("refused");
            QCOMPARE(got, QString::fromLatin1(c.expected));
            QCOMPARE(r.total, 1);
            QCOMPARE(progress, (QList<int>{1, 1}));
            if (!r.found.isEmpty()) {
                QCOMPARE(r.found.front().address, QStringLiteral("127.0.0.1"));
                QCOMPARE(r.found.front().port, c.port);
            }
        }
        for (testing::SimProcess* sim : {&greets, &locked, &silent}) {
            QTRY_COMPARE(sim->transcript(), (QList<QByteArray>{"Hello", "QUIT"}));
        }
    }

    // A stop starts no further address; those under way finish.
    void stopStartsNoMore()
    {
        testing::SimProcess sim;
        QVERIFY2(sim.start({}), qPrintable(sim.error()));
        AgentScan::Limits limits;
        limits.atOnce = 1;
        limits.perSecond = 20;
        AgentScan scan(limits);
        std::atomic<bool> stop{false};
        const ScanResult r = scan.run(
            QList<quint32>(10, 0x7F000001), sim.port(),
            [&](int done, int) {
                if (done == 2)
                    stop = true;
            },
            {}, &stop);
        QVERIFY(r.stopped);
        QCOMPARE(r.found.size(), 2);
        QCOMPARE(r.notTried, 8);
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "test_scan.moc"
