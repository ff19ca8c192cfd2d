// The fault matrix through the windows, in the network lab: this program runs
// in host a, each misbehaving simulator in host b (10.77.0.2), so the ARP
// presence test meets a real neighbour. For every fault: Connect on the main
// window, then every button of the device window that the connection lets us
// reach; then a healthy agent must connect as usual. One batch run through the
// batch window and its worker thread goes over several faults at once.
// The mandated pauses are taken out by the recording sleeper, so the times
// measured are waits for the agent alone. Skips when not root.
#include "FaultCases.h"
#include "LabSupport.h"
#include "test_connect_fixture.h"

#include "agent/ConnectionOwner.h"
#include "base/Messages.h"
#include "batch/ui/BatchLogWindow.h"
#include "batch/ui/BatchWindow.h"
#include "platform/MacLookup.h"
#include "widgets/ErrorReport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace zelmora;
using namespace zelmora::faults;
using namespace zelmora::test;

namespace {

constexpr int kHealthyPort = 5950;

// The texts a transport error may carry into the general error report or the
// password test's information box.
const QStringList kTransportTexts = {"Read Timeout", "Not connected.", "Connection closed by the agent.",
                                     "Connection reset by the agent.", "Max line length exceeded."};

bool startLabSim(lab::LabProcess& process, int port, const QStringList& args, QString& error)
{
    return lab::startAgentSim(process, QStringLiteral(ZELMORA_AGENT_SIM), port, args, error);
}

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

// Every message must be one the console has a rule for: a user message of
// the table, an agent's reply shown as information, or a transport error's
// text (the general error report, or the password test's box).
QString unexplained(const ShownMessage& m)
{
    const QStringList table = {MessageTable::text(Msg::WrongPassword), MessageTable::text(Msg::ComputerUnavailable),
                               MessageTable::text(Msg::ServerUnavailable), MessageTable::text(Msg::ConnectionClosed)};
    if (table.contains(m.text))
        return {};
    if (kTransportTexts.contains(m.text) && (m.kind == MsgKind::Error || m.kind == MsgKind::Information))
        return {};
    if (m.kind == MsgKind::Information)
        return {}; // the agent's reply to a button, whatever it says
    return QStringLiteral("unexplained message (kind %1): %2").arg(int(m.kind)).arg(m.text.left(60));
}

} // namespace

class TestFaultGui : public QObject {
    Q_OBJECT
private slots:
    void init() { forgetModalWaits(); }
    void interactive_data();
    void interactive();
    void batchWindowOverFaults();
};

void TestFaultGui::interactive_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("port");
    int port = 5901;
    for (const FaultCase& c : faultCases())
        QTest::newRow(qPrintable(c.id)) << c.args << port++;
}

void TestFaultGui::interactive()
{
    ZELMORA_REQUIRE_LAB_HOST();
    QFETCH(QStringList, args);
    QFETCH(int, port);
    lab::LabProcess sim;
    lab::LabProcess healthy;
    QString error;
    QVERIFY2(startLabSim(sim, port, QStringList{"--name", "FAULT-PC", "--password", kPassword} + args, error),
             qPrintable(error));
    QVERIFY2(startLabSim(healthy, kHealthyPort, {"--name", "HEALTHY"}, error), qPrintable(error));
    ConnectFixture f({{"10.77.0.2", "fault-pc", QString::number(port), kPassword},
                      {"10.77.0.2", "healthy", QString::number(kHealthyPort), ""}});
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());

    QStringList problems;
    QStringList steps;
    QElapsedTimer timer;
    qint64 connectMs = -1;
    whenModal("FormConnect", [&](QWidget* w) {
        connectMs = timer.elapsed();
        FormConnect->RadioFlash->setChecked(true);
        for (const char* name : {"spBEnable", "spBDisable", "spBSynhr", "spBRestart"}) {
            if (!w->isVisible())
                break;
            const qsizetype before = f.messages.size();
            QElapsedTimer t;
            t.start();
            w->findChild<QPushButton*>(name)->click();
            const qint64 ms = t.elapsed();
            steps << QStringLiteral("%1 %2ms %3")
                         .arg(name)
                         .arg(ms)
                         .arg(f.messages.size() > before ? f.messages.last().text.left(30)
                                                         : QStringLiteral("(no box)"));
            if (ms > kMaxWaitMs)
                problems << QStringLiteral("%1 took %2 ms").arg(name).arg(ms);
            if (f.messages.size() != before + 1)
                problems << QStringLiteral("%1 showed %2 boxes").arg(name).arg(f.messages.size() - before);
        }
        if (w->isVisible())
            w->findChild<QPushButton*>("spBDisCon")->click();
    });
    timer.start();
    connectRow(0);
    const qint64 sequenceMs = timer.elapsed();
    // Greeting, password and status: three exchanges at most before the window.
    const qint64 connectLimit = 3 * kReadTimeoutMs + kSlackMs;
    if ((connectMs >= 0 ? connectMs : sequenceMs) > connectLimit)
        problems << QStringLiteral("the connection sequence took %1 ms").arg(connectMs >= 0 ? connectMs : sequenceMs);

    for (const ShownMessage& m : f.messages) {
        const QString why = unexplained(m);
        if (!why.isEmpty())
            problems << why;
    }
    if (connectMs < 0 && f.messages.isEmpty())
        problems << QStringLiteral("the attempt ended without a word");
    // Nothing of the attempt stays: no connection, idle state.
    QTRY_COMPARE(establishedWithPort(port), 0);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());

    qInfo("%-22s connect %lld ms, window %s; %s", QTest::currentDataTag(), connectMs >= 0 ? connectMs : sequenceMs,
          connectMs >= 0 ? "shown" : "not shown", qPrintable(steps.join(QStringLiteral("; "))));
    for (const ShownMessage& m : f.messages)
        qInfo("    box kind %d: %s", int(m.kind), qPrintable(m.text.left(60).replace('\r', ' ')));

    // The next connection works.
    forgetModalWaits();
    f.messages.clear();
    QString name;
    auto next = whenModal("FormConnect", [&](QWidget* w) {
        name = FormConnect->sL_PC->text();
        w->findChild<QPushButton*>("spBDisCon")->click();
    });
    connectRow(1);
    QVERIFY2(*next, "the device window did not open for the healthy agent");
    QCOMPARE(name, QStringLiteral("HEALTHY"));
    QCOMPARE(f.allTexts(), QStringList{MessageTable::text(Msg::ConnectionClosed)});

    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

// Start in the batch window: the run goes through PackThread and the device
// window's own connection, over agents that fail in different ways, and the
// log window always gets the FINISH line; the healthy last computer is served
// completely.
void TestFaultGui::batchWindowOverFaults()
{
    ZELMORA_REQUIRE_LAB_HOST();
    const QList<FaultCase> picked = [] {
        QList<FaultCase> out;
        for (const FaultCase& c : faultCases())
            if (QStringList{"silent-after-password", "delay-1200ms", "reset-mid-reply", "long-line", "no-read",
                            "case-variant", "empty-greeting"}
                    .contains(c.id))
                out << c;
        return out;
    }();
    std::vector<std::unique_ptr<lab::LabProcess>> sims;
    QList<Row> rows;
    int port = 5960;
    for (const FaultCase& c : picked) {
        sims.push_back(std::make_unique<lab::LabProcess>());
        QString error;
        QVERIFY2(startLabSim(*sims.back(), port,
                             QStringList{"--name", c.id.toUpper(), "--password", kPassword} + c.args, error),
                 qPrintable(error));
        rows << Row{"10.77.0.2", c.id, QString::number(port++), kPassword};
    }
    lab::LabProcess healthy;
    QString error;
    QVERIFY2(startLabSim(healthy, kHealthyPort, {"--name", "HEALTHY"}, error), qPrintable(error));
    rows << Row{"10.77.0.2", "healthy", QString::number(kHealthyPort), ""};

    ConnectFixture f(rows);
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    FormPack->pack_readfile();
    for (int r = 0; r < FormPack->ListPack->rowCount(); ++r)
        FormPack->ListPack->item(r, 0)->setCheckState(Qt::Checked);
    FormPack->sCheckBox1->click(); // CD-ROM
    FormPack->sCheckBox6->click(); // synchronize time
    FormPack->sCheckBox5->click(); // computer: restart

    QStringList log;
    QElapsedTimer timer;
    qint64 finishedMs = -1;
    auto logShown = whenModal("FormPackCom", [&](QWidget*) {
        waitUntil([] { return FormPackCom->lines().contains("************  FINISH !!!  ***********"); }, 90000);
        finishedMs = timer.elapsed();
        log = FormPackCom->lines();
        FormPackCom->sButton1->click();
    });
    timer.start();
    FormPack->sBitBtn4->click();
    QVERIFY(*logShown);
    QVERIFY(waitUntil([] { return ConnectionOwner::isFree(); }, 10000));
    QCOMPARE(log.value(log.size() - 1), QStringLiteral("************  FINISH !!!  ***********"));
    // Each computer gets a hyphen line; the healthy one is served in full.
    QCOMPARE(log.count(QString(35, '-')), rows.size());
    const qsizetype last = log.lastIndexOf(QString(35, '-'));
    QCOMPARE(log.mid(last + 1, 2),
             (QStringList{"Ok: HEALTHY - 10.77.0.2 - connect - Ok", "MAC address - 02.77.0A.00.00.02"}));
    QCOMPARE(log.value(last + 3), QStringLiteral("Ok: CD-ROM Enable - Ok"));
    QVERIFY(log.contains("PC - HEALTHY - 10.77.0.2 - finish. Close connect.") ||
            log.contains("Ok: computer restart - Ok"));
    for (const QString& line : log)
        QVERIFY2(!line.contains(kPassword), "a password reached the log");
    QVERIFY(f.messages.isEmpty());
    for (int i = 0; i < int(picked.size()); ++i)
        QTRY_COMPARE(establishedWithPort(5960 + i), 0);
    qInfo("batch window run over %d faulty agents and one healthy: FINISH after %lld ms", int(picked.size()),
          finishedMs);
    for (const QString& line : log)
        qInfo("    %s", qPrintable(line));
}

QTEST_MAIN(TestFaultGui)
#include "test_fault_gui.moc"
