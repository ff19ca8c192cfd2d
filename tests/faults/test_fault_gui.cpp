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
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace zelmora;
using namespace zelmora::faults;
using namespace zelmora::test;

namespace {

constexpr int kHealthyPort = 5950;

// The texts a transport error may carry into the general error report or the
// password test's information box.
const QStringList kTransportTexts = {"Read Timeout",
                                     AgentClient::kUnfinishedReplyText,
                                     "Not connected.",
                                     "Connection closed by the agent.",
                                     "Connection reset by the agent.",
                                     "Max line length exceeded."};

// The boxes of the interactive flow (flash selected: Enable, Disable,
// Synchronize, Restart, then Disconnect while the window is open), first part
// of each text, for the agents whose every answer is known. A reply taken for
// the wrong command, or an unanswered line spoiling what follows, shows here.
const QMap<QString, QStringList>& interactiveBoxes()
{
    static const QString ok = QStringLiteral("Command - Ok");
    static const QString time = QStringLiteral("Command Time - Ok");
    static const QMap<QString, QStringList> table = {
        {"none", {ok, ok, time, ok}},
        {"line-ahead", {ok, ok, time, ok}},
        // The fourth line is Enable; everything after it is answered.
        {"unanswered-once", {"Read Timeout", ok, time, ok}},
        // No password asked (the greeting said nothing), the window opens on
        // the status reply; this agent refuses whatever comes unauthenticated.
        {"silent-greeting",
         {"Password - Error", "Password - Error", "Password - Error", "Password - Error",
          MessageTable::text(Msg::ConnectionClosed)}},
        // Enable's reply drips: the reply deadline ends it and the connection.
        {"drip",
         {AgentClient::kUnfinishedReplyText, "Not connected.", "Not connected.", "Not connected.",
          MessageTable::text(Msg::ConnectionClosed)}},
    };
    return table;
}

// The picture shown at one place of the device window ("" for neither).
QString pictureAt(const char* enabled, const char* blocked)
{
    if (FormConnect->findChild<QLabel*>(enabled)->isVisibleTo(FormConnect))
        return QString::fromLatin1(enabled);
    if (FormConnect->findChild<QLabel*>(blocked)->isVisibleTo(FormConnect))
        return QString::fromLatin1(blocked);
    return {};
}

QStringList pictures()
{
    return {pictureAt("Image1", "Image2"), pictureAt("Image3", "Image4"), pictureAt("Image5", "Image6"),
            pictureAt("Image7", "Image8")};
}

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
    void oneUnansweredLineSpoilsNothing_data();
    void oneUnansweredLineSpoilsNothing();
    void batchWindowOverFaults();
};

void TestFaultGui::interactive_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("maxWaitMs");
    int port = 5901;
    for (const FaultCase& c : faultCases())
        QTest::newRow(qPrintable(c.id)) << c.args << port++ << c.maxWaitMs;
}

void TestFaultGui::interactive()
{
    ZELMORA_REQUIRE_LAB_HOST();
    QFETCH(QStringList, args);
    QFETCH(int, port);
    QFETCH(int, maxWaitMs);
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
            if (ms > maxWaitMs)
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
    // Greeting, password and status: three exchanges at most before the
    // window, and a late reply's grace time before each after a timeout.
    const qint64 connectLimit = 3 * kReadTimeoutMs + 2 * kGraceMs + kSlackMs;
    if ((connectMs >= 0 ? connectMs : sequenceMs) > connectLimit)
        problems << QStringLiteral("the connection sequence took %1 ms").arg(connectMs >= 0 ? connectMs : sequenceMs);

    for (const ShownMessage& m : f.messages) {
        const QString why = unexplained(m);
        if (!why.isEmpty())
            problems << why;
    }
    if (connectMs < 0 && f.messages.isEmpty())
        problems << QStringLiteral("the attempt ended without a word");
    if (interactiveBoxes().contains(QTest::currentDataTag())) {
        QStringList shown;
        for (const ShownMessage& m : f.messages)
            shown << m.text.section(u'\r', 0, 0);
        if (connectMs < 0 || shown != interactiveBoxes().value(QTest::currentDataTag()))
            problems << QStringLiteral("boxes: ") + shown.join(QStringLiteral(" | "));
    }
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

// Two of the ways one unanswered line used to spoil a connection (the third,
// one command unanswered, is the matrix row "unanswered-once"). Each row:
// the agent, the device class selected, the pictures the window opens with,
// then buttons pressed with the box each must show and the picture the
// selected class must show afterwards.
void TestFaultGui::oneUnansweredLineSpoilsNothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("opening");
    QTest::addColumn<QList<QStringList>>("presses");
    QTest::addColumn<int>("port");
    // CD-ROM blocked at first: the Disable goes unanswered, the Enable is
    // confirmed and must show as such.
    QTest::newRow("no answer to 3#StopCD, then Enable")
        << QStringList{"--password", kPassword, "--ignore", "3#StopCD", "--status", "0100"} << kPassword << "RadioCD"
        << QStringList{"Image2", "Image3", "Image5", "Image7"}
        << QList<QStringList>{{"spBDisable", "Read Timeout", "Image2"}, {"spBEnable", "Command - Ok", "Image1"}}
        << 5941;
    // No reply to "Hello": no password is asked, and the status reply that
    // comes at once opens the window with its pictures.
    QTest::newRow("no answer to Hello, status at once")
        << QStringList{"--silent-greeting", "--status", "0101"} << QString() << "RadioFlash"
        << QStringList{"Image2", "Image3", "Image5", "Image8"}
        << QList<QStringList>{{"spBDisable", "Command - Ok", "Image6"}, {"spBEnable", "Command - Ok", "Image5"}}
        << 5942;
}

void TestFaultGui::oneUnansweredLineSpoilsNothing()
{
    ZELMORA_REQUIRE_LAB_HOST();
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    QFETCH(QString, radio);
    QFETCH(QStringList, opening);
    QFETCH(QList<QStringList>, presses);
    QFETCH(int, port);
    lab::LabProcess sim;
    QString error;
    QVERIFY2(startLabSim(sim, port, args, error), qPrintable(error));
    ConnectFixture f({{"10.77.0.2", "pc", QString::number(port), password}});
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());

    QStringList openedWith;
    QStringList problems;
    auto shown = whenModal("FormConnect", [&](QWidget* w) {
        openedWith = pictures();
        w->findChild<QRadioButton*>(radio)->setChecked(true);
        for (const QStringList& press : presses) {
            const qsizetype before = f.messages.size();
            w->findChild<QPushButton*>(press[0])->click();
            const QString box = f.messages.size() == before + 1 ? f.messages.last().text : QStringLiteral("(none)");
            const QString picture = pictures().value(radio == u"RadioCD" ? 0 : 2);
            if (box != press[1] || picture != press[2])
                problems << QStringLiteral("%1: box \"%2\", picture %3").arg(press[0], box, picture);
        }
        w->findChild<QPushButton*>("spBDisCon")->click();
    });
    connectRow(0);
    QVERIFY2(*shown, qPrintable(f.allTexts().join(" | ")));
    QCOMPARE(openedWith, opening);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QTRY_COMPARE(establishedWithPort(port), 0);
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
    QAbstractItemModel* list = FormPack->ListPack->model();
    for (int r = 0; r < list->rowCount(); ++r)
        list->setData(list->index(r, 0), Qt::Checked, Qt::CheckStateRole);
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
