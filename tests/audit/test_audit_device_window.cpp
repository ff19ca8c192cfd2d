// The device window's actions in the audit journal, over the agent simulator:
// a device command, the clock and a restart each leave their entry; with the
// folder's lock held by another console the command is still carried out,
// the user told, and the entry written at the next chance.

#include "test_connect_fixture.h"

#include "agent/ConnectionOwner.h"
#include "audit/AuditChain.h"
#include "audit/AuditTrail.h"
#include "base/Messages.h"
#include "widgets/ErrorReport.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace zelmora;
using namespace zelmora::test;

namespace {

void click(QWidget* window, const char* name) { window->findChild<QPushButton*>(name)->click(); }

void connectRow(int row)
{
    Vantor->sListView1->clearSelection();
    Vantor->selectRow(row);
    runGuarded([] { Vantor->sbConClick(); });
}

QList<AuditEntry> entriesIn(const QString& folder)
{
    QFile file(folder + QStringLiteral("/audit.log"));
    QList<AuditEntry> entries;
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            entries.append(*AuditEntry::fromJsonLine(line));
    }
    return entries;
}

} // namespace

class TestAuditDeviceWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        forgetModalWaits();
        QVERIFY(ConnectionOwner::isFree());
        ConnectionState::reset();
        AuditTrail::programWide().setLockWaitMs(SafeFile::LockWaitMs);
    }

    void commandClockAndRestart()
    {
        AgentSim sim;
        QVERIFY2(sim.start({"--name", "PC-12", "--status", "0000"}), qPrintable(sim.error()));
        ConnectFixture f({{AgentSim::address(), "pc12", sim.portText(), ""}});
        whenModal("FormWaitCom", [](QWidget*) {});
        whenModal("FormConnect", [&](QWidget* w) {
            FormConnect->RadioCD->setChecked(true);
            click(w, "spBDisable");
            click(w, "spBSynhr");
            click(w, "spBRestart");
        });
        connectRow(0);
        QTRY_VERIFY(sim.transcript().contains("QUIT_1"));
        const QList<AuditEntry> entries = entriesIn(f.dataDir);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].action, AuditAction::Device);
        QCOMPARE(entries[0].device, QStringLiteral("cdrom"));
        QCOMPARE(entries[0].direction, QStringLiteral("disable"));
        QCOMPARE(entries[1].action, AuditAction::Clock);
        QCOMPARE(entries[2].action, AuditAction::Restart);
        for (const AuditEntry& e : entries) {
            QCOMPARE(e.outcome, AuditEntry::okText());
            QCOMPARE(e.address, AgentSim::address());
            QCOMPARE(e.name, QStringLiteral("PC-12"));
            QCOMPARE(e.port, sim.portText().toInt());
            QVERIFY(e.run.isEmpty());
            QCOMPARE(e.pid, qint64(QCoreApplication::applicationPid()));
            QVERIFY(e.time.isValid());
        }
        QVERIFY(AuditChain::verify(f.dataDir).ok);
    }

    // A refused command is recorded with the agent's reply as its outcome.
    void refusedCommandKeepsTheReply()
    {
        AgentSim sim;
        QVERIFY(sim.start({"--case-variant"}));
        ConnectFixture f({{AgentSim::address(), "pc", sim.portText(), ""}});
        whenModal("FormConnect", [&](QWidget* w) {
            click(w, "spBRestart");
            click(w, "spBDisCon");
        });
        connectRow(0);
        const QList<AuditEntry> entries = entriesIn(f.dataDir);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].action, AuditAction::Restart);
        QVERIFY(!entries[0].ok());
        QCOMPARE(entries[0].outcome, f.allTexts().value(0));
    }

    void heldLock_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Russian") << 1;
    }
    // The folder's lock held by another console past the wait: the command
    // still reaches the agent, the user is told in the window's language, and
    // the entry is written, with its time, before the next one.
    void heldLock()
    {
        QFETCH(int, language);
        AgentSim sim;
        QVERIFY(sim.start({"--status", "0000"}));
        ConnectFixture f({{AgentSim::address(), "pc", sim.portText(), ""}}, language);
        AuditTrail::programWide().setLockWaitMs(200);
        QDateTime before;
        whenModal("FormWaitCom", [](QWidget*) {});
        whenModal("FormConnect", [&](QWidget* w) {
            FormConnect->RadioCD->setChecked(true);
            // Taken once connected: the connect itself reads the list under the folder.
            const int held = ::open(QFile::encodeName(f.dataDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(held >= 0);
            QCOMPARE(::flock(held, LOCK_EX), 0);
            before = QDateTime::currentDateTimeUtc();
            click(w, "spBDisable");
            ::close(held);
            click(w, "spBEnable");
            click(w, "spBDisCon");
        });
        connectRow(0);
        QTRY_VERIFY(sim.transcript().contains("3#StartCD"));
        QVERIFY(sim.transcript().contains("3#StopCD"));
        const QString told = extraMessage(ExtraMsg::AuditNotWritten, language != 0).left(20);
        QCOMPARE(f.texts(MsgKind::Warning).size(), 1);
        QVERIFY2(f.texts(MsgKind::Warning).value(0).startsWith(told), qPrintable(f.texts(MsgKind::Warning).value(0)));
        const QList<AuditEntry> entries = entriesIn(f.dataDir);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].direction, QStringLiteral("disable"));
        QVERIFY(entries[0].time >= before.addMSecs(-1) && entries[0].time < entries[1].time);
        QCOMPARE(entries[1].direction, QStringLiteral("enable"));
        QCOMPARE(AuditTrail::programWide().pending(), 0);
    }
};

QTEST_MAIN(TestAuditDeviceWindow)
#include "test_audit_device_window.moc"
