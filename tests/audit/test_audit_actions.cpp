// The entries each kind of action leaves in the audit journal: a batch run's
// device commands, clock, restart and turn-off (one at a time and in
// parallel, under one run id), and the list's add, edit and delete, which name
// the fields they changed but never a password.

#include "FakePackAgent.h"
#include "audit/AuditChain.h"
#include "audit/AuditTrail.h"
#include "audit/ListAudit.h"
#include "base/Messages.h"
#include "batch/PackRun.h"
#include "records/ComputerFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zelmora;
using namespace zelmora::test;

namespace {

class NoSleeper : public ISleeper {
public:
    bool sleepMs(int, const std::atomic<bool>*) override { return true; }
};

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

PackOptions everyOption(bool first)
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = o.device(DeviceClass::Flash) =
        o.device(DeviceClass::FlashWrite) = o.computer = {true, first};
    o.syncTime = true;
    return o;
}

QString brief(const AuditEntry& e)
{
    QString text = auditActionName(e.action);
    if (!e.device.isEmpty())
        text += QLatin1Char(' ') + e.device + QLatin1Char(' ') + e.direction;
    return text + QLatin1Char('=') + e.outcome;
}

} // namespace

class TestAuditActions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void init()
    {
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();
        QFile::remove(m_tmp.path() + QStringLiteral("/audit.log"));
    }

    // Every device step, the clock and the restart or turn-off, with the
    // computer as the agent named it and the outcome as the log shows it.
    void batchSteps_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("enable, restart refused") << true
                                                 << QStringList{"device cdrom enable=ok",
                                                                "device flash enable=ok",
                                                                "device flash_write enable=ERROR: FLASH WRITE Enable",
                                                                "clock=ok",
                                                                "device floppy enable=ok",
                                                                "restart=ERROR: computer restart"};
        QTest::newRow("disable, turn off")
            << false
            << QStringList{"device cdrom disable=ok",
                           "device flash disable=ok",
                           "device flash_write disable=ERROR: FLASH WRITE Disable (flash read only)",
                           "clock=ok",
                           "device floppy disable=ERROR: FLASH FDD Disable",
                           "turn-off=ok"};
    }
    void batchSteps()
    {
        QFETCH(bool, first);
        QFETCH(QStringList, expected);
        FakePackAgent agent;
        FakeComputer pc;
        pc.agentName = QStringLiteral("PC-12");
        pc.restartConfirms = false;
        pc.refusedCodes = {3, 7, 5};
        agent.computers["10.77.0.2"] = pc;
        NoSleeper sleeper;
        AuditTrail trail(m_tmp.path());
        PackRun run(agent, sleeper, {});
        run.setAudit(&trail);
        const PackRunResult& result =
            run.run({{PackRow{true, "10.77.0.2", "list-name", "2046", "secret-pw"}}, everyOption(first)});
        QVERIFY(!result.runId.isEmpty());
        QCOMPARE(result.auditPending, 0);
        const QList<AuditEntry> entries = entriesIn(m_tmp.path());
        QStringList got;
        for (const AuditEntry& e : entries) {
            got << brief(e);
            QCOMPARE(e.run, result.runId);
            QCOMPARE(e.address, QStringLiteral("10.77.0.2"));
            QCOMPARE(e.name, QStringLiteral("PC-12"));
            QCOMPARE(e.port, 2046);
        }
        QCOMPARE(got, expected);
        QVERIFY(AuditChain::verify(m_tmp.path()).ok);
    }

    // Computers that never got connected leave no entry: nothing was done.
    void nothingForComputersNotReached()
    {
        FakePackAgent agent;
        FakeComputer off;
        off.connects = false;
        agent.computers["10.0.0.1"] = off;
        NoSleeper sleeper;
        AuditTrail trail(m_tmp.path());
        PackRun run(agent, sleeper, {});
        run.setAudit(&trail);
        run.run({{PackRow{true, "10.0.0.1", "a", "2046", {}}, PackRow{true, "10.0.0.9", "b", "2046", {}}},
                 everyOption(true)});
        QVERIFY(entriesIn(m_tmp.path()).isEmpty());
    }

    // A parallel run records from its workers: every step of every computer,
    // one run id, a valid chain.
    void parallelRun()
    {
        FakePackAgent script;
        QList<PackRow> rows;
        for (int i = 1; i <= 12; ++i) {
            const QString ip = QStringLiteral("10.0.1.%1").arg(i);
            FakeComputer pc;
            pc.agentName = QStringLiteral("PC-%1").arg(i);
            script.computers[ip] = pc;
            rows << PackRow{true, ip, pc.agentName, "2046", {}};
        }
        NoSleeper sleeper;
        AuditTrail trail(m_tmp.path());
        FakePackAgent unused;
        PackRun run(unused, sleeper, {});
        run.setParallel(4, [&script]() -> std::unique_ptr<IPackAgent> {
            auto agent = std::make_unique<FakePackAgent>(script);
            agent->useOwnState();
            return agent;
        });
        run.setAudit(&trail, QStringLiteral("run-given"));
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false};
        o.syncTime = true;
        run.run({rows, o});
        const QList<AuditEntry> entries = entriesIn(m_tmp.path());
        QCOMPARE(entries.size(), 24);
        QMap<QString, QStringList> byComputer;
        for (const AuditEntry& e : entries) {
            QCOMPARE(e.run, QStringLiteral("run-given"));
            QCOMPARE(e.name, QStringLiteral("PC-") + e.address.section(QLatin1Char('.'), 3));
            byComputer[e.address] << brief(e);
        }
        QCOMPARE(byComputer.size(), 12);
        for (const QStringList& steps : byComputer)
            QCOMPARE(steps, (QStringList{"device cdrom disable=ok", "clock=ok"}));
        QVERIFY(AuditChain::verify(m_tmp.path()).ok);
    }

    // The fields a list change names; the password by its plain text, since
    // each enciphering of the same password differs.
    void listFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing") << ""
                                 << "" << QStringList{};
        QTest::newRow("address") << "address"
                                 << "10.0.0.99" << QStringList{"address"};
        QTest::newRow("name") << "name"
                              << "other" << QStringList{"name"};
        QTest::newRow("port") << "port"
                              << "4001" << QStringList{"port"};
        QTest::newRow("comment") << "comment"
                                 << "moved" << QStringList{"comment"};
        QTest::newRow("same password enciphered again") << "password"
                                                        << "pw-1" << QStringList{};
        QTest::newRow("new password") << "password"
                                      << "pw-2" << QStringList{"password"};
        QTest::newRow("password removed") << "password"
                                          << "" << QStringList{"password"};
    }
    void listFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        ComputerRecord before;
        before.IpAddress = QStringLiteral("10.0.0.5");
        before.ComputerName = QStringLiteral("pc5");
        before.PortText = QStringLiteral("4000");
        before.Comment = QStringLiteral("room 1");
        before.Password = encipherPassword(QStringLiteral("pw-1"));
        ComputerRecord after = before;
        if (field == QLatin1String("address"))
            after.IpAddress = value;
        else if (field == QLatin1String("name"))
            after.ComputerName = value;
        else if (field == QLatin1String("port"))
            after.PortText = value;
        else if (field == QLatin1String("comment"))
            after.Comment = value;
        else if (field == QLatin1String("password"))
            after.Password = value.isEmpty() ? QByteArray() : encipherPassword(value);
        const AuditEntry e = listAuditEntry(AuditAction::ListEdit, after, before);
        QCOMPARE(e.fields, expected);
        QCOMPARE(e.outcome, AuditEntry::okText());
        const QByteArray line = e.toJsonLine();
        for (const char* secret : {"pw-1", "pw-2"})
            QVERIFY(!line.contains(secret));
        QVERIFY(!line.contains(before.Password));
        QVERIFY(after.Password.isEmpty() || !line.contains(after.Password));
    }

    void listAddAndDelete()
    {
        ComputerRecord r;
        r.IpAddress = QStringLiteral("10.0.0.5");
        r.ComputerName = QStringLiteral("pc5");
        r.PortText = QStringLiteral("4000");
        r.Password = encipherPassword(QStringLiteral("pw-1"));
        const AuditEntry added = listAuditEntry(AuditAction::ListAdd, r);
        QCOMPARE(added.fields, (QStringList{"address", "name", "port", "password"}));
        QCOMPARE(added.port, 4000);
        const AuditEntry removed = listAuditEntry(AuditAction::ListDelete, r);
        QVERIFY(removed.fields.isEmpty());
        QCOMPARE(removed.name, QStringLiteral("pc5"));
        const AuditEntry imported = listImportAuditEntry(12, QStringLiteral("site.csv"));
        QCOMPARE(imported.count, 12);
        QCOMPARE(imported.action, AuditAction::ListImport);
    }
};

QTEST_GUILESS_MAIN(TestAuditActions)
#include "test_audit_actions.moc"
