// The connection sequence and the device window over real TCP to the agent
// simulator on loopback; the MAC lookup is scripted (loopback has none) and
// the worker's pauses are recorded instead of waited out.
#include "test_connect_fixture.h"

#include "agent/ConnectCaptions.h"
#include "agent/ConnectionOwner.h"
#include "agent/ui/CommandNotice.h"
#include "agent/ui/ConnectProgress.h"
#include "agent/ui/PasswordPrompt.h"
#include "base/Messages.h"
#include "batch/ui/BatchWindow.h"

#include "widgets/CaptionApply.h"
#include "widgets/ErrorReport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using namespace zelmora;
using namespace zelmora::test;

namespace {

QString msg(Msg id) { return MessageTable::text(id); }

QList<QByteArray> transcriptOf(const AgentSim& sim) { return sim.transcript(); }

QString port(const AgentSim& sim) { return sim.portText(); }

// How many threads of this process carry the name, as the kernel tells.
int threadsNamed(const QByteArray& name)
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            ++count;
    }
    return count;
}

// Visible picture of each place, "" when neither shows.
QStringList visiblePictures()
{
    QStringList out;
    const char* pairs[4][2] = {{"Image1", "Image2"}, {"Image3", "Image4"}, {"Image5", "Image6"}, {"Image7", "Image8"}};
    for (auto& pair : pairs) {
        const bool a = FormConnect->findChild<QLabel*>(pair[0])->isVisibleTo(FormConnect);
        const bool b = FormConnect->findChild<QLabel*>(pair[1])->isVisibleTo(FormConnect);
        out << (a && b ? QStringLiteral("both")
                : a    ? QString::fromLatin1(pair[0])
                : b    ? QString::fromLatin1(pair[1])
                       : QString());
    }
    return out;
}

void click(QWidget* window, const char* name) { window->findChild<QPushButton*>(name)->click(); }

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

} // namespace

class TestConnectDevice : public QObject {
    Q_OBJECT
private slots:
    void init();
    void typicalRequest();
    void computerAndServerUnavailable_data();
    void computerAndServerUnavailable();
    void portNotANumberStopsBeforeAnyWorker();
    void listFileFailureLeavesStateIdle();
    void noRowsOrNoSelection();
    void refusedWhileBatchRunHoldsConnection();
    void storedPasswordRejectedClosesWithoutPrompt();
    void passwordTestTransportErrorIsInformation();
    void typedPasswordsUntilAccepted();
    void promptClosedByCloseCommandComesBack();
    void promptCancelSendsQuit();
    void promptMaskFollowsSymbolFont_data();
    void promptMaskFollowsSymbolFont();
    void noPasswordAgentGetsNoPassword();
    void agentNameShownAsItsText();
    void connectPressedDuringPasswordTestIsIgnored();
    void cancelDuringFinalPauseLeavesNoConnection();
    void workerThreadNamedAndGoneAfterwards();
    void enableDisableEveryClass_data();
    void enableDisableEveryClass();
    void caseVariantReplySwitchesPictureButRestartRefused();
    void restartAcceptedShowsMainWindowFirst();
    void silentAgentDuringCommandThenDisconnect();
    void disconnectDuringExchangeSendsQuit_data();
    void disconnectDuringExchangeSendsQuit();
    void secondPressDuringExchangeIsIgnored();
    void userEndsWaitForDrippingReply_data();
    void userEndsWaitForDrippingReply();
    void statusFailureClosesConnection();
    void closeCommandEndsConnection();
    void synchronizeShowsReplyLines();
    void radioSelectionKeptBetweenOpenings();
    void captionsFollowLanguageWhileHidden();
    void progressAndNoticeCounting();
    void realTimeRun();
};

void TestConnectDevice::init()
{
    forgetModalWaits();
    // Every earlier case gave the connection back, however it ended.
    QVERIFY(ConnectionOwner::isFree());
    ConnectionState::reset();
}

void TestConnectDevice::typicalRequest()
{
    AgentSim sim;
    QVERIFY2(sim.start({"--password", "secret", "--name", "PC-12", "--status", "0000"}), qPrintable(sim.error()));
    ConnectFixture f({{AgentSim::address(), "pc12", port(sim), "secret"}});

    QStringList labels;
    QStringList pictures;
    QStringList afterDisable;
    QString caption;
    bool noticeShown = false;
    whenModal("FormWaitCom", [&](QWidget*) { noticeShown = true; });
    auto ran = whenModal("FormConnect", [&](QWidget* w) {
        labels << FormConnect->sL_PC->text() << FormConnect->sL_IP->text() << FormConnect->sL_MAC->text();
        caption = w->windowTitle();
        pictures = visiblePictures();
        QVERIFY(!Vantor->isVisible());
        FormConnect->RadioCD->setChecked(true);
        click(w, "spBDisable");
        afterDisable = visiblePictures();
        click(w, "spBDisCon");
    });
    connectRow(0);

    QVERIFY(*ran);
    QCOMPARE(labels, (QStringList{"PC-12", AgentSim::address(), "02.77.0A.00.00.02"}));
    QCOMPARE(caption, QStringLiteral("Computer - PC-12"));
    QCOMPARE(pictures, (QStringList{"Image1", "Image3", "Image5", "Image7"}));
    QVERIFY(noticeShown);
    QCOMPARE(afterDisable, (QStringList{"Image2", "Image3", "Image5", "Image7"}));
    QCOMPARE(f.allTexts(), (QStringList{"Command - Ok", msg(Msg::ConnectionClosed)}));
    QCOMPARE(f.sleeper->waits(), (std::vector<int>{100, 2000}));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "secret", "4#status", "3#StopCD", "QUIT"}));
    QVERIFY(Vantor->isVisible());
    QVERIFY(FormConnect->sL_PC->text().isEmpty());
    QVERIFY(FormConnect->windowTitle().isEmpty());
    const ConnectionValues state = ConnectionState::snapshot();
    QVERIFY(state.CurrentIP.isEmpty());
    QCOMPARE(state.CurrentPort, 0);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
}

void TestConnectDevice::computerAndServerUnavailable_data()
{
    QTest::addColumn<bool>("absent");
    QTest::addColumn<int>("message");
    QTest::newRow("no MAC answer") << true << int(Msg::ComputerUnavailable);
    QTest::newRow("nothing listening") << false << int(Msg::ServerUnavailable);
}

void TestConnectDevice::computerAndServerUnavailable()
{
    QFETCH(bool, absent);
    QFETCH(int, message);
    // A port that nothing listens on: bind one and let it go.
    int freePort = 0;
    {
        AgentSim sim;
        QVERIFY(sim.start({}));
        freePort = sim.port();
    }
    const QString ip = absent ? AgentSim::absentAddress() : AgentSim::address();
    ConnectFixture f({{ip, "pc", QString::number(freePort), ""}});
    f.macs->absent << AgentSim::absentAddress();
    connectRow(0);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].text, msg(Msg(message)));
    QCOMPARE(f.messages[0].kind, MsgKind::Warning);
    QCOMPARE(f.sleeper->waits(), (std::vector<int>{100, 2000}));
    const ConnectionValues state = ConnectionState::snapshot();
    QVERIFY(state.CurrentIP.isEmpty());
    QVERIFY(!state.ConnectPending);
    QVERIFY(Vantor->isVisible());
}

void TestConnectDevice::portNotANumberStopsBeforeAnyWorker()
{
    ConnectFixture f({{AgentSim::address(), "pc", "20x6", ""}});
    connectRow(0);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].kind, MsgKind::Error);
    QVERIFY(f.messages[0].text.contains(QStringLiteral("20x6")));
    QVERIFY(f.sleeper->waits().empty());
    QCOMPARE(FormConnect->sequence().runningWorkers(), 0);
}

// The row has no record behind it any more (the file was cut short outside
// the console): the list is loaded again and the user told, no worker, and no
// attempt left open.
void TestConnectDevice::listFileFailureLeavesStateIdle()
{
    ConnectFixture f({{AgentSim::address(), "pc", "2046", "pw"}});
    QVERIFY(QFile(f.dataDir + QStringLiteral("/pcdata.dt")).resize(0));
    connectRow(0);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].kind, MsgKind::Warning);
    QCOMPARE(f.messages[0].text, extraMessage(ExtraMsg::ListChanged));
    QCOMPARE(Vantor->rowCount(), 0);
    QVERIFY(f.sleeper->waits().empty());
    const ConnectionValues state = ConnectionState::snapshot();
    QVERIFY(state.CurrentIP.isEmpty());
    QCOMPARE(state.CurrentPort, 0);
    QVERIFY(!state.ConnectPending);
}

void TestConnectDevice::noRowsOrNoSelection()
{
    {
        ConnectFixture f({});
        runGuarded([] { Vantor->sbConClick(); });
        QCOMPARE(f.allTexts(), QStringList{msg(Msg::NoRecords)});
    }
    {
        ConnectFixture f({{AgentSim::address(), "a", "2046", ""}, {"127.0.0.2", "b", "2046", ""}});
        Vantor->sListView1->clearSelection();
        runGuarded([] { Vantor->sbConClick(); });
        QCOMPARE(f.allTexts(), QStringList{msg(Msg::NotSelected)});
        QCOMPARE(f.messages[0].kind, MsgKind::Information);
        QVERIFY(f.sleeper->waits().empty());
    }
}

void TestConnectDevice::refusedWhileBatchRunHoldsConnection()
{
    ConnectFixture f({{AgentSim::address(), "a", "2046", ""}});
    {
        const ConnectionOwner::Claim run = ConnectionOwner::tryClaim(ConnectionUser::BatchRun);
        QVERIFY(run);
        connectRow(0);
    }
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].kind, MsgKind::Warning);
    QVERIFY(f.sleeper->waits().empty());
}

void TestConnectDevice::storedPasswordRejectedClosesWithoutPrompt()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "right"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), "wrong"}});
    auto prompt = whenModal("FormPas", [](QWidget* w) { w->close(); });
    connectRow(0);
    QCOMPARE(f.allTexts(), QStringList{msg(Msg::WrongPassword)});
    QCOMPARE(f.messages[0].kind, MsgKind::Warning);
    QVERIFY(!*prompt);
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "wrong", "QUIT"}));
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
}

// No reply to the stored password: the error's text in an information box,
// then as for a rejection.
void TestConnectDevice::passwordTestTransportErrorIsInformation()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "pw", "--silent-after", "1"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), "pw"}});
    auto prompt = whenModal("FormPas", [](QWidget* w) { w->close(); });
    auto device = whenModal("FormConnect", [](QWidget* w) { w->close(); });
    connectRow(0);
    QVERIFY(!*prompt);
    QVERIFY(!*device);
    QCOMPARE(f.allTexts(), QStringList{QStringLiteral("Read Timeout")});
    QCOMPARE(f.messages[0].kind, MsgKind::Information);
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "pw", "QUIT"}));
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
}

void TestConnectDevice::typedPasswordsUntilAccepted()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "right"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QStringList fieldAfterEach;
    whenModal("FormPas", [&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>("sEdit1");
        for (const char* typed : {"one", "two", "three", "right"}) {
            edit->setText(QString::fromLatin1(typed));
            click(w, "sButton1");
            fieldAfterEach << edit->text() + (w->isVisible() ? QStringLiteral("|open") : QStringLiteral("|closed"));
        }
    });
    auto device = whenModal("FormConnect", [](QWidget* w) { click(w, "spBDisCon"); });
    connectRow(0);
    QVERIFY(*device);
    QCOMPARE(fieldAfterEach, (QStringList{"|open", "|open", "|open", "|closed"}));
    QCOMPARE(f.allTexts(), (QStringList{msg(Msg::WrongPassword), msg(Msg::WrongPassword), msg(Msg::WrongPassword),
                                        msg(Msg::ConnectionClosed)}));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "one", "two", "three", "right", "4#status", "QUIT"}));
}

void TestConnectDevice::promptClosedByCloseCommandComesBack()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "right"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    int shown = 0;
    whenModal("FormPas", [&](QWidget* w) {
        ++shown;
        w->close();
        whenModal("FormPas", [&](QWidget* again) {
            ++shown;
            again->findChild<QLineEdit*>("sEdit1")->setText("right");
            click(again, "sButton1");
        });
    });
    auto device = whenModal("FormConnect", [](QWidget* w) { click(w, "spBDisCon"); });
    connectRow(0);
    QCOMPARE(shown, 2);
    QVERIFY(*device);
}

void TestConnectDevice::promptCancelSendsQuit()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "right"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    whenModal("FormPas", [&](QWidget* w) { click(w, "sButton2"); });
    auto device = whenModal("FormConnect", [](QWidget* w) { w->close(); });
    connectRow(0);
    QVERIFY(!*device);
    QVERIFY(f.messages.isEmpty());
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "QUIT"}));
    QVERIFY(!ConnectionState::snapshot().PasswordCancelled);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
}

void TestConnectDevice::promptMaskFollowsSymbolFont_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("shown");
    // With the symbol font its filled circle (code 108), else '*'.
    QTest::newRow("symbol font") << true << QString(3, QChar(108));
    QTest::newRow("no symbol font") << false << QStringLiteral("***");
}

void TestConnectDevice::promptMaskFollowsSymbolFont()
{
    QFETCH(bool, installed);
    QFETCH(QString, shown);
    ConnectFixture f({}, 0, false, installed);
    QLineEdit* edit = FormPas->sEdit1;
    edit->setText(QStringLiteral("abc"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(edit->displayText(), shown);
    QCOMPARE(edit->font().family() == QLatin1String("Wingdings"), installed);
    edit->clear();
}

void TestConnectDevice::noPasswordAgentGetsNoPassword()
{
    AgentSim sim;
    QVERIFY(sim.start({"--status", "0101"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), "stored"}});
    QStringList pictures;
    whenModal("FormConnect", [&](QWidget* w) {
        pictures = visiblePictures();
        click(w, "spBDisCon");
    });
    connectRow(0);
    // Status 0,1,0,1: FDD enabled, CD-ROM blocked, flash enabled, read-only.
    QCOMPARE(pictures, (QStringList{"Image2", "Image3", "Image5", "Image8"}));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
}

// The name comes from the agent: markup in it is shown as text, not rendered.
void TestConnectDevice::agentNameShownAsItsText()
{
    const QString name = QStringLiteral("<b>PC</b><br><i>12</i>");
    AgentSim sim;
    QVERIFY(sim.start({"--name", name}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QSize shown;
    QSize asText;
    whenModal("FormConnect", [&](QWidget* w) {
        shown = FormConnect->sL_PC->sizeHint();
        QLabel plain;
        plain.setFont(FormConnect->sL_PC->font());
        plain.setTextFormat(Qt::PlainText);
        plain.setText(name);
        asText = plain.sizeHint();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QCOMPARE(shown, asText);
}

// After the progress window the password test and the status request wait on
// the UI thread with the main window showing: a second Connect then must not
// start another attempt over the connection in use or clear its state.
void TestConnectDevice::connectPressedDuringPasswordTestIsIgnored()
{
    AgentSim sim;
    QVERIFY(sim.start({"--password", "pw", "--delay-ms", "300"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), "pw"}});
    bool pressed = false;
    bool packOpened = false;
    std::function<void()> pressWhenWaiting = [&] {
        if (!FormZastav->isVisible() && FormConnect->exchangeRunning()) {
            pressed = true;
            Vantor->findChild<QPushButton*>("sbCon")->click();
            // Nor may the batch window open on the connection in use.
            QTimer::singleShot(100, [&] {
                if (FormPack->isVisible()) {
                    packOpened = true;
                    FormPack->close();
                }
            });
            Vantor->findChild<QPushButton*>("sBPack")->click();
            return;
        }
        QTimer::singleShot(5, pressWhenWaiting);
    };
    whenModal("FormZastav", [&](QWidget*) { QTimer::singleShot(5, pressWhenWaiting); });
    QString ipAtDevice;
    auto device = whenModal("FormConnect", [&](QWidget* w) {
        ipAtDevice = ConnectionState::snapshot().CurrentIP;
        click(w, "spBDisCon");
    });
    connectRow(0);
    QVERIFY(pressed);
    QVERIFY(!packOpened);
    QVERIFY(*device);
    QCOMPARE(ipAtDevice, AgentSim::address());
    QCOMPARE(f.allTexts(), QStringList{msg(Msg::ConnectionClosed)});
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "pw", "4#status", "QUIT"}));
}

void TestConnectDevice::cancelDuringFinalPauseLeavesNoConnection()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    f.sleeper->holdMs = 2000;
    bool connectedDuringPause = false;
    whenModal("FormZastav", [&](QWidget* w) {
        waitUntil([&] { return f.sleeper->waits().size() == 2; });
        // Both ends are in this namespace on loopback, only ours in the lab.
        connectedDuringPause = establishedWithPort(sim.port()) == (lab::insideLab() ? 1 : 2);
        click(w, "sButton1");
    });
    auto device = whenModal("FormConnect", [](QWidget* w) { w->close(); });
    connectRow(0);
    QVERIFY(connectedDuringPause);
    QVERIFY(!*device);
    QVERIFY(f.messages.isEmpty());
    QTRY_COMPARE(establishedWithPort(sim.port()), 0);
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "QUIT"}));
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());

    // The next Connect works at once.
    forgetModalWaits();
    f.sleeper->holdMs = -1;
    auto again = whenModal("FormConnect", [](QWidget* w) { click(w, "spBDisCon"); });
    connectRow(0);
    QVERIFY(*again);
    QCOMPARE(f.allTexts(), QStringList{msg(Msg::ConnectionClosed)});
}

// The connect worker carries its name for debuggers while it runs, and the
// thread is gone once the attempt is over.
void TestConnectDevice::workerThreadNamedAndGoneAfterwards()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    f.sleeper->holdMs = 2000;
    int namedWhileWaiting = -1;
    whenModal("FormZastav", [&](QWidget* w) {
        waitUntil([&] { return f.sleeper->waits().size() == 2; });
        namedWhileWaiting = threadsNamed("Vantor_potok");
        click(w, "sButton1");
    });
    connectRow(0);
    QCOMPARE(namedWhileWaiting, 1);
    QTRY_COMPARE(threadsNamed("Vantor_potok"), 0);
}

void TestConnectDevice::enableDisableEveryClass_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<bool>("enable");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<bool>("notice");
    // The agent starts with everything enabled except where a row disables.
    QTest::newRow("CD-ROM disable") << "RadioCD" << false << QByteArray("3#StopCD")
                                    << QStringList{"Image2", "Image4", "Image6", "Image8"} << true;
    QTest::newRow("FDD enable") << "RadioFDD" << true << QByteArray("3#StartFDD")
                                << QStringList{"Image2", "Image3", "Image6", "Image8"} << true;
    QTest::newRow("flash enable") << "RadioFlash" << true << QByteArray("3#StartUSB")
                                  << QStringList{"Image2", "Image4", "Image5", "Image8"} << false;
    QTest::newRow("read only enable") << "RadioFRead" << true << QByteArray("3#StartUSBRead")
                                      << QStringList{"Image2", "Image4", "Image6", "Image7"} << false;
    QTest::newRow("read only disable") << "RadioFRead" << false << QByteArray("3#StopUSBRead")
                                       << QStringList{"Image2", "Image4", "Image6", "Image8"} << false;
}

void TestConnectDevice::enableDisableEveryClass()
{
    QFETCH(QString, radio);
    QFETCH(bool, enable);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, pictures);
    QFETCH(bool, notice);
    AgentSim sim;
    QVERIFY(sim.start({"--status", "1111"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QStringList after;
    auto noticed = whenModal("FormWaitCom", [](QWidget*) {});
    whenModal("FormConnect", [&](QWidget* w) {
        w->findChild<QRadioButton*>(radio)->setChecked(true);
        click(w, enable ? "spBEnable" : "spBDisable");
        after = visiblePictures();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QCOMPARE(after, pictures);
    QCOMPARE(*noticed, notice);
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", sent, "QUIT"}));
    QCOMPARE(f.allTexts().value(0), QStringLiteral("Command - Ok"));
}

void TestConnectDevice::caseVariantReplySwitchesPictureButRestartRefused()
{
    AgentSim sim;
    QVERIFY(sim.start({"--case-variant"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QStringList after;
    bool stillOpen = false;
    whenModal("FormConnect", [&](QWidget* w) {
        FormConnect->RadioFlash->setChecked(true);
        click(w, "spBDisable");
        after = visiblePictures();
        click(w, "spBRestart");
        stillOpen = w->isVisible() && FormConnect->IdTCPClient1.isConnected();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QCOMPARE(after.value(2), QStringLiteral("Image6"));
    QVERIFY(stillOpen);
    QCOMPARE(f.allTexts(), (QStringList{"COMMAND - OK", "COMMAND - OK", msg(Msg::ConnectionClosed)}));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "3#StopUSB", "QUIT_1", "QUIT"}));
}

void TestConnectDevice::restartAcceptedShowsMainWindowFirst()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    bool mainVisibleAtBox = false;
    bool deviceVisibleAtBox = true;
    setMessageHook([&](const ShownMessage& m) {
        f.messages.append(m);
        mainVisibleAtBox = Vantor->isVisible();
        deviceVisibleAtBox = FormConnect->isVisible();
        return MsgResult::Ok;
    });
    whenModal("FormConnect", [&](QWidget* w) { click(w, "spBTurn"); });
    connectRow(0);
    QCOMPARE(f.allTexts(), QStringList{"Command - Ok"});
    QVERIFY(mainVisibleAtBox);
    QVERIFY(!deviceVisibleAtBox);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "QUIT_2"}));
}

void TestConnectDevice::silentAgentDuringCommandThenDisconnect()
{
    AgentSim sim;
    QVERIFY(sim.start({"--silent-after", "2"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QStringList before;
    QStringList after;
    bool openAfterError = false;
    whenModal("FormConnect", [&](QWidget* w) {
        before = visiblePictures();
        click(w, "spBDisable");
        after = visiblePictures();
        openAfterError = w->isVisible();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QCOMPARE(after, before);
    QVERIFY(openAfterError);
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.messages[0].kind, MsgKind::Error);
    QCOMPARE(f.messages[0].text, QStringLiteral("Read Timeout"));
    QCOMPARE(f.messages[1].text, msg(Msg::ConnectionClosed));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "3#StopCD", "QUIT"}));
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
}

// Disconnect pressed while a command waits for its reply: the exchange ends
// (by its reply, or its read timeout), then "QUIT" goes out and the
// connection closes; the reply that came is not shown.
void TestConnectDevice::disconnectDuringExchangeSendsQuit_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("slow reply") << QStringList{"--delay-ms", "600"};
    QTest::newRow("no reply") << QStringList{"--ignore", "3#StopCD"};
}

void TestConnectDevice::disconnectDuringExchangeSendsQuit()
{
    QFETCH(QStringList, args);
    AgentSim sim;
    QVERIFY(sim.start(args));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    whenModal("FormConnect", [&](QWidget* w) {
        QTimer::singleShot(150, w, [w] { click(w, "spBDisCon"); });
        click(w, "spBDisable");
    });
    connectRow(0);
    QVERIFY(!FormConnect->isVisible());
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "3#StopCD", "QUIT"}));
    QCOMPARE(f.allTexts(), QStringList{msg(Msg::ConnectionClosed)});
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
}

void TestConnectDevice::secondPressDuringExchangeIsIgnored()
{
    AgentSim sim;
    QVERIFY(sim.start({"--delay-ms", "300"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    bool openAfter = false;
    bool repainted = false;
    whenModal("FormConnect", [&](QWidget* w) {
        // Pressed while the first exchange waits for its reply: the other
        // commands are ignored, and the windows keep handling events meanwhile.
        QTimer::singleShot(60, w, [w] { click(w, "spBEnable"); });
        QTimer::singleShot(90, w, [w] { click(w, "spBSynhr"); });
        QTimer::singleShot(120, w, [w, &repainted] {
            click(w, "spBRestart");
            repainted = true;
        });
        click(w, "spBDisable");
        openAfter = w->isVisible();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QVERIFY(repainted);
    QVERIFY(openAfter);
    QCOMPARE(f.allTexts(), (QStringList{"Command - Ok", msg(Msg::ConnectionClosed)}));
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "3#StopCD", "QUIT"}));
}

// An agent that drips its reply (one byte every 300 ms, never an end in
// sight): Disconnect, the close box and Escape each end the wait at once and
// close the connection; the abandoned command shows nothing.
void TestConnectDevice::userEndsWaitForDrippingReply_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("Disconnect") << "disconnect" << QStringList{msg(Msg::ConnectionClosed)};
    QTest::newRow("close box") << "close" << QStringList{};
    QTest::newRow("Escape") << "escape" << QStringList{};
}

void TestConnectDevice::userEndsWaitForDrippingReply()
{
    QFETCH(QString, how);
    QFETCH(QStringList, boxes);
    AgentSim sim;
    QVERIFY(sim.start({"--drip-after", "2", "--drip-ms", "300"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    qint64 waitedMs = -1;
    whenModal("FormConnect", [&](QWidget* w) {
        QTimer::singleShot(700, w, [w, how] {
            if (how == u"disconnect")
                click(w, "spBDisCon");
            else if (how == u"close")
                w->close();
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        QElapsedTimer timer;
        timer.start();
        click(w, "spBDisable");
        waitedMs = timer.elapsed();
    });
    connectRow(0);
    // Disconnect gives the exchange a read timeout to end, so that QUIT could
    // still go out; the close box and Escape end it at once.
    const qint64 limit = how == u"disconnect" ? 700 + AgentClient::kReadTimeoutMs + 1300 : 2000;
    QVERIFY2(waitedMs >= 650 && waitedMs < limit, qPrintable(QString::number(waitedMs)));
    QVERIFY(!FormConnect->isVisible());
    QCOMPARE(f.allTexts(), boxes);
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
    QVERIFY(Vantor->isVisible());
    QCOMPARE(transcriptOf(sim).mid(0, 3), (QList<QByteArray>{"Hello", "4#status", "3#StopCD"}));
    // And the next Connect works normally.
    forgetModalWaits();
    auto again = whenModal("FormConnect", [](QWidget* w) { click(w, "spBDisCon"); });
    connectRow(0);
    QVERIFY(*again);
}

void TestConnectDevice::statusFailureClosesConnection()
{
    AgentSim sim;
    QVERIFY(sim.start({"--silent-after", "1"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    auto device = whenModal("FormConnect", [](QWidget* w) { w->close(); });
    connectRow(0);
    QVERIFY(!*device);
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].kind, MsgKind::Error);
    QVERIFY(Vantor->isVisible());
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QVERIFY(ConnectionState::snapshot().CurrentIP.isEmpty());
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
}

void TestConnectDevice::closeCommandEndsConnection()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    whenModal("FormConnect", [](QWidget* w) { w->close(); });
    connectRow(0);
    QVERIFY(f.messages.isEmpty());
    QVERIFY(!FormConnect->IdTCPClient1.isConnected());
    QTRY_COMPARE(transcriptOf(sim), (QList<QByteArray>{"Hello", "4#status", "QUIT"}));
    // And the next Connect works normally.
    forgetModalWaits();
    auto again = whenModal("FormConnect", [](QWidget* w) { click(w, "spBDisCon"); });
    connectRow(0);
    QVERIFY(*again);
}

void TestConnectDevice::synchronizeShowsReplyLines()
{
    AgentSim sim;
    QVERIFY(sim.start({"--time-reply", "Time set\\rold 10:00\\rnew 12:00"}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QStringList pictures;
    QStringList after;
    whenModal("FormConnect", [&](QWidget* w) {
        pictures = visiblePictures();
        click(w, "spBSynhr");
        after = visiblePictures();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QCOMPARE(after, pictures);
    QCOMPARE(f.messages.value(0).text, QStringLiteral("Time set\rold 10:00\rnew 12:00"));
    QCOMPARE(f.messages.value(0).kind, MsgKind::Information);
    const QList<QByteArray> sent = transcriptOf(sim);
    QVERIFY(sent.size() >= 3 && sent[2].startsWith("4#") && sent[2] != "4#status");
}

void TestConnectDevice::radioSelectionKeptBetweenOpenings()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}});
    QVERIFY(FormConnect->RadioCD->isChecked());
    whenModal("FormConnect", [](QWidget* w) {
        FormConnect->RadioFRead->setChecked(true);
        click(w, "spBDisCon");
    });
    connectRow(0);
    bool keptAtSecondOpening = false;
    whenModal("FormConnect", [&](QWidget* w) {
        keptAtSecondOpening = FormConnect->RadioFRead->isChecked();
        click(w, "spBDisCon");
    });
    connectRow(0);
    QVERIFY(keptAtSecondOpening);
}

void TestConnectDevice::captionsFollowLanguageWhileHidden()
{
    ConnectFixture f({});
    FormConnect->setWindowTitle(QStringLiteral("Computer - X"));
    for (const bool russian : {true, false}) {
        applyLanguageToSecondaryWindows(russian);
        const std::pair<QWidget*, QList<CaptionEntry>> windows[] = {
            {FormConnect, formConnectCaptions()},
            {FormZastav, formZastavCaptions()},
            {FormPas, formPasCaptions()},
            {FormWaitCom, formWaitComCaptions()},
        };
        for (const auto& [window, table] : windows)
            for (const CaptionEntry& e : table)
                QVERIFY2(captionShown(window, e.control) == e.text(russian),
                         qPrintable(window->objectName() + '.' + e.control));
        QCOMPARE(FormConnect->RadioCD->text(), QStringLiteral("CD-ROM"));
        QCOMPARE(FormConnect->windowTitle(), QStringLiteral("Computer - X"));
        QCOMPARE(FormZastav->windowTitle(), QStringLiteral("Connect"));
        QCOMPARE(FormPas->sButton1->text(), QStringLiteral("Ok"));
    }
}

void TestConnectDevice::progressAndNoticeCounting()
{
    ConnectFixture f({});
    // The progress bar climbs by 10 and starts over after 100; closing it
    // stops the timer and puts the bar back to 0.
    QList<int> bar;
    for (int i = 0; i < 12; ++i) {
        FormZastav->Timer1Timer();
        bar << FormZastav->ProgressBar1->value();
    }
    QCOMPARE(bar, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0, 10}));
    FormZastav->show();
    QVERIFY(FormZastav->Timer1->isActive());
    FormZastav->sButton1Click();
    QVERIFY(FormZastav->wasCancelled());
    QVERIFY(!FormZastav->Timer1->isActive());
    QCOMPARE(FormZastav->ProgressBar1->value(), 0);

    // The notice shows 10..90 and closes itself on the tenth tick; nothing
    // else closes it.
    FormWaitCom->show();
    FormWaitCom->Timer1->stop();
    QCOMPARE(FormWaitCom->sProgressBar1->value(), 0);
    FormWaitCom->close();
    QTest::keyClick(FormWaitCom, Qt::Key_Escape);
    QVERIFY(FormWaitCom->isVisible());
    QList<int> notice;
    for (int tick = 1; tick <= 9; ++tick) {
        FormWaitCom->Timer1Timer();
        notice << FormWaitCom->sProgressBar1->value();
    }
    QCOMPARE(notice, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    QVERIFY(FormWaitCom->isVisible());
    FormWaitCom->Timer1Timer();
    QVERIFY(!FormWaitCom->isVisible());
}

// One run with the real pauses: the worker's two waits, the progress bar
// moving, the notice closing by itself.
void TestConnectDevice::realTimeRun()
{
    AgentSim sim;
    QVERIFY(sim.start({}));
    ConnectFixture f({{AgentSim::address(), "pc", port(sim), ""}}, 0, true);
    QElapsedTimer timer;
    qint64 shownAfter = 0;
    int barSeen = 0;
    whenModal("FormZastav", [&](QWidget*) {
        waitUntil([&] { return FormZastav->ProgressBar1->value() >= 30; }, 3000);
        barSeen = FormZastav->ProgressBar1->value();
    });
    qint64 noticeMs = 0;
    whenModal("FormConnect", [&](QWidget* w) {
        shownAfter = timer.elapsed();
        QElapsedTimer notice;
        notice.start();
        click(w, "spBEnable");
        noticeMs = notice.elapsed();
        click(w, "spBDisCon");
    });
    timer.start();
    connectRow(0);
    QVERIFY2(shownAfter >= 2100, qPrintable(QString::number(shownAfter)));
    QVERIFY(barSeen >= 30);
    QVERIFY2(noticeMs >= 900, qPrintable(QString::number(noticeMs)));
    QCOMPARE(FormZastav->ProgressBar1->value(), 0);
}

QTEST_MAIN(TestConnectDevice)
#include "test_connect_device.moc"
