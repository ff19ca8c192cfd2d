// The connection sequence end to end in the network lab: this program runs in
// host a (the console side), agent simulators in host b (10.77.0.2); the MAC
// lookup and the name resolver are the system's. Skips when not root.
#include "LabSupport.h"
#include "test_connect_fixture.h"

#include "base/Messages.h"
#include "platform/MacLookup.h"
#include "widgets/ErrorReport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

using namespace zelmora;
using namespace zelmora::test;

namespace {

// The simulator inside host b, listening on 10.77.0.2:port.
class LabSim {
public:
    // In host b (10.77.0.2), or in host c ("c", "10.77.2.1"), two routed hops away.
    bool start(const QStringList& extra, int port, const QString& host = QStringLiteral("b"),
               const QString& bind = QStringLiteral("10.77.0.2"))
    {
        m_transcript = m_dir.filePath(QStringLiteral("transcript.txt"));
        QStringList args{"--bind", bind, "--port", QString::number(port), "--transcript", m_transcript};
        if (!m_proc.start(host, QStringLiteral(ZELMORA_AGENT_SIM), args + extra, true))
            return false;
        QProcess* p = m_proc.process();
        QByteArray out;
        while (!out.contains("PORT ")) {
            if (!p->waitForReadyRead(5000))
                return false;
            out += p->readAll();
        }
        return true;
    }
    QList<QByteArray> transcript() const { return zelmora::testing::readTranscript(m_transcript); }
    QString error() const { return m_proc.error(); }

private:
    QTemporaryDir m_dir;
    QString m_transcript;
    lab::LabProcess m_proc;
};

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

} // namespace

class TestConnectLab : public QObject {
    Q_OBJECT
private slots:
    void init() { forgetModalWaits(); }
    void typicalRequestInRealTime();
    void byNameThroughTheLabResolver();
    void unavailable_data();
    void unavailable();
    void cancelDuringPauseThenConnectAgain();
    void computerBehindRouters_data();
    void computerBehindRouters();
};

void TestConnectLab::typicalRequestInRealTime()
{
    ZELMORA_REQUIRE_LAB_HOST();
    LabSim sim;
    QVERIFY2(sim.start({"--password", "secret", "--name", "HOST-B"}, 5801), qPrintable(sim.error()));
    ConnectFixture f({{"10.77.0.2", "host-b", "5801", "secret"}}, 0, true);
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    QStringList labels;
    QElapsedTimer timer;
    qint64 shownAfter = 0;
    whenModal("FormConnect", [&](QWidget* w) {
        shownAfter = timer.elapsed();
        labels << FormConnect->sL_PC->text() << FormConnect->sL_IP->text() << FormConnect->sL_MAC->text();
        FormConnect->RadioCD->setChecked(true);
        w->findChild<QPushButton*>("spBDisable")->click();
        w->findChild<QPushButton*>("spBDisCon")->click();
    });
    timer.start();
    connectRow(0);
    QCOMPARE(labels, (QStringList{"HOST-B", "10.77.0.2", "02.77.0A.00.00.02"}));
    QVERIFY(shownAfter >= 2100);
    QCOMPARE(f.allTexts(), (QStringList{"Command - Ok", MessageTable::text(Msg::ConnectionClosed)}));
    QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "secret", "4#status", "3#StopCD", "QUIT"}));
}

void TestConnectLab::byNameThroughTheLabResolver()
{
    ZELMORA_REQUIRE_LAB_HOST();
    LabSim sim;
    QVERIFY2(sim.start({}, 5802), qPrintable(sim.error()));
    ConnectFixture f({{"", "host-b", "5802", ""}});
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    QString ip;
    whenModal("FormConnect", [&](QWidget* w) {
        ip = FormConnect->sL_IP->text();
        w->findChild<QPushButton*>("spBDisCon")->click();
    });
    connectRow(0);
    QCOMPARE(ip, QStringLiteral("10.77.0.2"));
    QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
}

void TestConnectLab::unavailable_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("message");
    QTest::newRow("absent address") << "10.77.0.99"
                                    << "" << int(Msg::ComputerUnavailable);
    QTest::newRow("unknown name") << ""
                                  << "no-such-host" << int(Msg::ComputerUnavailable);
    QTest::newRow("agent port closed") << "10.77.0.2"
                                       << "" << int(Msg::ServerUnavailable);
}

void TestConnectLab::unavailable()
{
    ZELMORA_REQUIRE_LAB_HOST();
    QFETCH(QString, ip);
    QFETCH(QString, name);
    QFETCH(int, message);
    ConnectFixture f({{ip, name, "5899", ""}});
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    connectRow(0);
    QCOMPARE(f.allTexts(), QStringList{MessageTable::text(Msg(message))});
    QCOMPARE(f.messages[0].kind, MsgKind::Warning);
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
}

void TestConnectLab::computerBehindRouters_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("message"); // -1: the device window opens
    QTest::newRow("ARP proof") << int(PresenceCheck::Arp) << "5803" << int(Msg::ComputerUnavailable);
    QTest::newRow("routed, agent answers") << int(PresenceCheck::RoutedByConnect) << "5803" << -1;
    QTest::newRow("routed, nothing listens")
        << int(PresenceCheck::RoutedByConnect) << "5898" << int(Msg::ComputerUnavailable);
}

void TestConnectLab::computerBehindRouters()
{
    ZELMORA_REQUIRE_LAB_HOST();
    QFETCH(int, mode);
    QFETCH(QString, port);
    QFETCH(int, message);
    LabSim sim;
    QVERIFY2(sim.start({"--name", "HOST-C"}, 5803, "c", "10.77.2.1"), qPrintable(sim.error()));
    ConnectFixture f({{"10.77.2.1", "host-c", port, ""}});
    setPresenceCheckMode(PresenceCheck(mode)); // after the start-up read the settings
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    QStringList labels;
    if (message < 0) {
        whenModal("FormConnect", [&](QWidget* w) {
            labels << FormConnect->sL_PC->text() << FormConnect->sL_IP->text() << FormConnect->sL_MAC->text();
            w->findChild<QPushButton*>("spBDisCon")->click();
        });
    }
    connectRow(0);
    setPresenceCheckMode(PresenceCheck::Arp);
    if (message < 0) {
        // No MAC can come through a router: nothing false is shown.
        QCOMPARE(labels, (QStringList{"HOST-C", "10.77.2.1", "00.00.00.00.00.00"}));
        QCOMPARE(f.allTexts(), QStringList{MessageTable::text(Msg::ConnectionClosed)});
        QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
    } else {
        QCOMPARE(f.allTexts(), QStringList{MessageTable::text(Msg(message))});
        QVERIFY(sim.transcript().isEmpty());
    }
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
}

void TestConnectLab::cancelDuringPauseThenConnectAgain()
{
    ZELMORA_REQUIRE_LAB_HOST();
    LabSim sim;
    QVERIFY2(sim.start({}, 5803), qPrintable(sim.error()));
    ConnectFixture f({{"10.77.0.2", "", "5803", ""}});
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    f.sleeper->holdMs = 2000;
    int openDuringPause = -1;
    whenModal("FormZastav", [&](QWidget* w) {
        waitUntil([&] { return f.sleeper->waits().size() == 2; });
        openDuringPause = establishedWithPort(5803);
        w->findChild<QPushButton*>("sButton1")->click();
    });
    connectRow(0);
    QCOMPARE(openDuringPause, 1);
    QTRY_COMPARE(establishedWithPort(5803), 0);
    QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "QUIT"}));

    forgetModalWaits();
    f.sleeper->holdMs = -1;
    auto again = whenModal("FormConnect", [](QWidget* w) { w->findChild<QPushButton*>("spBDisCon")->click(); });
    connectRow(0);
    QVERIFY(*again);
    QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "QUIT", "Hello", "4#status", "QUIT"}));
}

QTEST_MAIN(TestConnectLab)
#include "test_connect_lab.moc"
