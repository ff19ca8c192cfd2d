// No password in clear anywhere it could be read later: the flows that handle
// passwords run with distinctive ones (a stored password written and edited,
// a connection with a stored and a typed password against the agent
// simulator, a batch run with passwords, a saved selection and macro), while
// the process's stdout and stderr (the simulator's too) and every Qt message
// are captured. Then the batch log, the messages, the captured output and
// every file left in the test's home, data and temporary folders are searched
// for the passwords in UTF-8, windows-1251 and UTF-16 forms. The list changes
// and the batch run are recorded in the audit journal, which is searched too,
// also for the enciphered forms.

#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "agent/ui/PasswordPrompt.h"
#include "app/ComputerDialog.h"
#include "audit/AuditTrail.h"
#include "audit/ListAudit.h"
#include "base/AnsiCodec.h"
#include "base/ProgramState.h"
#include "batch/MacroName.h"
#include "batch/PackRun.h"
#include "batch/SelectionFile.h"
#include "batch/SessionPackAgent.h"
#include "platform/IMacLookup.h"
#include "platform/INameResolver.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"

#include "SecretSearch.h"
#include "SimProcess.h"

#include <QAccessible>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace zelmora;

namespace {

// Distinctive, so a hit cannot be a coincidence; Cyrillic ones differ in
// UTF-8 and windows-1251.
const QString kStored = QStringLiteral("Qz7#stored-Ж9");
const QString kEdited = QStringLiteral("Wv3!edited-к4");
const QString kAgent = QStringLiteral("Rk5$agent-Ю2x");
const QString kTyped = QStringLiteral("Tj8%typed-wrong");
const QString kBatchWrong = QStringLiteral("Bq2^batch-wrong");
const QStringList kAll = {kStored, kEdited, kAgent, kTyped, kBatchWrong};

QString leakIn(const QByteArray& bytes) { return test::leakIn(bytes, kAll); }

class LoopbackResolver : public INameResolver {
public:
    HostLookupResult resolve(const QString& name) override
    {
        HostLookupResult r;
        if (name == QLatin1String("127.0.0.1"))
            r.address = 0x7F000001;
        return r;
    }
    std::optional<QString> reverse(std::uint32_t) override { return std::nullopt; }
};

class PresentMac : public IMacLookup {
public:
    QByteArray hardwareAddress(const QString&) override { return QByteArray::fromHex("02770a000002"); }
};

class NoSleep : public ISleeper {
public:
    bool sleepMs(int, const std::atomic<bool>*) override { return true; }
};

QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text) { g_messages << text; }

// Whether this process's heap or anonymous memory holds needle followed by
// CR LF: the form a password has on the wire, which nothing else of the
// test builds (the needle is searched for without its line end). Regions
// over 256 MB (a sanitizer's shadow) are left out.
bool memoryHoldsLine(const QByteArray& needle)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QFile mem(QStringLiteral("/proc/self/mem"));
    if (!maps.open(QIODevice::ReadOnly) || !mem.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || !f[1].startsWith("rw"))
            continue;
        const QByteArray name = f.size() > 5 ? f[5] : QByteArray();
        if (!name.isEmpty() && name != "[heap]")
            continue;
        const QList<QByteArray> range = f[0].split('-');
        const quint64 from = range[0].toULongLong(nullptr, 16);
        const quint64 to = range[1].toULongLong(nullptr, 16);
        if (to - from > (quint64(256) << 20) || !mem.seek(qint64(from)))
            continue;
        const QByteArray bytes = mem.read(qint64(to - from));
        for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + 1)) {
            if (bytes.mid(at + needle.size(), 2) == "\r\n")
                return true;
        }
    }
    return false;
}

} // namespace

class TestSecrets : public QObject {
    Q_OBJECT

private slots:
    // The line that carried a password to the agent is wiped before it is
    // freed: after a connection that logged in and closed, no copy of the
    // password followed by its line end is left in this process's memory.
    void wireFormWiped()
    {
        // Longer than any command line, so no later line of the connection
        // reuses (and so overwrites) the freed buffer by chance.
        const QString password = QStringLiteral("wire-pw-") + QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                 QString(200, QLatin1Char('w'));
        testing::SimProcess sim;
        QVERIFY2(
            sim.start({QStringLiteral("--name"), QStringLiteral("WIRE-PC"), QStringLiteral("--password"), password}),
            qPrintable(sim.error()));
        ConnectionState::update([&](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("127.0.0.1");
            v.CurrentPort = sim.port();
        });
        for (int i = 0; i < 3; ++i) {
            AgentSession session;
            QVERIFY(session.ASer_Connect());
            QCOMPARE(session.PasTest_Connect(password).outcome, AgentSession::PasswordOutcome::Accepted);
            session.Close_Connect();
        }
        QVERIFY(!memoryHoldsLine(ansi::encode(password)));
    }

    void noPasswordLeftInClear()
    {
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        const QString home = qEnvironmentVariable("ZELMORA_TEST_HOME", QDir::homePath());
        const QString data = home + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(data + QStringLiteral("/MACRO")));
        setDataDir(data);
        QStringList shown;
        setMessageHook([&shown](const ShownMessage& m) {
            shown << m.text;
            return MsgResult::Ok;
        });

        QStringList batchLog;
        QByteArray storedCipher;
        QByteArray editedCipher;
        const QString outputPath = home + QStringLiteral("/captured-output.txt");
        const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
        {
            test::CaptureOutput capture(outputPath);

            // A stored password written, then edited.
            {
                QFile list(ListFilePath());
                QVERIFY(list.open(QIODevice::WriteOnly));
            }
            ComputerFile file(ListFilePath());
            ComputerRecord r;
            r.IpAddress = QStringLiteral("127.0.0.1");
            r.PortText = QStringLiteral("4000");
            r.Password = encipherPassword(kStored);
            storedCipher = r.Password;
            const ListChange added = file.append(r);
            QVERIFY(AuditTrail::programWide().record(listAuditEntry(AuditAction::ListAdd, added.stored)).written);
            r.Password = encipherPassword(kEdited);
            editedCipher = r.Password;
            const ListChange edited = file.rewrite(0, r);
            QVERIFY(AuditTrail::programWide()
                        .record(listAuditEntry(AuditAction::ListEdit, edited.stored, edited.previous))
                        .written);
            QCOMPARE(passwordOf(file.read(0)), kEdited);

            // A connection: a typed wrong password, then the stored one.
            testing::SimProcess sim;
            QVERIFY2(sim.start(
                         {QStringLiteral("--name"), QStringLiteral("SECRET-PC"), QStringLiteral("--password"), kAgent}),
                     qPrintable(sim.error()));
            ConnectionState::update([&](ConnectionValues& v) {
                v.CurrentIP = QStringLiteral("127.0.0.1");
                v.CurrentPort = sim.port();
            });
            {
                AgentSession session;
                QVERIFY(session.ASer_Connect());
                QCOMPARE(session.PasTest_Connect(kTyped).outcome, AgentSession::PasswordOutcome::Rejected);
                QCOMPARE(session.PasTest_Connect(kAgent).outcome, AgentSession::PasswordOutcome::Accepted);
                session.Close_Connect();
            }

            // A batch run: one computer with the right password, one with a wrong one.
            {
                AgentSession session;
                AddressDiscovery discovery(std::make_shared<LoopbackResolver>(), std::make_shared<PresentMac>());
                SessionPackAgent agent(session, discovery);
                NoSleep sleeper;
                PackOptions o;
                o.device(DeviceClass::CdRom) = {true, true};
                o.syncTime = true;
                const QString port = QString::number(sim.port());
                const QList<PackRow> rows = {{true, "127.0.0.1", "", port, kAgent},
                                             {true, "127.0.0.1", "", port, kBatchWrong}};
                PackRun run(agent, sleeper, [&batchLog](const LogLine& line) { batchLog << line.text(); });
                run.setAudit(&AuditTrail::programWide());
                run.run({rows, o});
                QVERIFY(batchLog.join('\n').contains(QStringLiteral("password - Ok")));

                // The same rows saved as a selection file and as a macro.
                SelectionFile::save(data + QStringLiteral("/room.pac"), rows, o);
                SelectionFile::save(MacroName::filePath(QStringLiteral("night")), rows, o);
                QCOMPARE(SelectionFile::open(data + QStringLiteral("/room.pac"))->rows.value(1).password, kBatchWrong);
            }

            // The password fields: masked, also to assistive technology, and in a screenshot.
            TFormAdd add;
            add.setStoredPassword(kStored);
            TFormPas pas;
            pas.sEdit1->setText(kTyped);
            for (QLineEdit* edit : {add.sEditPS, add.sEditCon, pas.sEdit1}) {
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
                QVERIFY(a);
                QVERIFY2(leakIn(a->text(QAccessible::Value).toUtf8()).isEmpty(), qPrintable(edit->objectName()));
            }
            QVERIFY(add.grab().save(home + QStringLiteral("/form-add.png")));
            QVERIFY(pas.grab().save(home + QStringLiteral("/form-pas.png")));
        }
        qInstallMessageHandler(previous);
        setMessageHook({});

        // The simulator has ended and its temporary folder is gone by now.
        QFile output(outputPath);
        QVERIFY(output.open(QIODevice::ReadOnly));
        const QByteArray captured = output.readAll();
        QCOMPARE(leakIn(captured), QString());
        QCOMPARE(leakIn(batchLog.join('\n').toUtf8()), QString());
        QCOMPARE(leakIn(g_messages.join('\n').toUtf8()), QString());
        QCOMPARE(leakIn(shown.join('\n').toUtf8()), QString());

        QFile journal(data + QStringLiteral("/audit.log"));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        const QByteArray journalBytes = journal.readAll();
        QVERIFY(journalBytes.contains("\"list-edit\"") && journalBytes.contains("\"password\""));
        QVERIFY(journalBytes.contains("\"device\""));
        for (const QByteArray& cipher : {storedCipher, editedCipher, storedCipher.toHex(), editedCipher.toHex()})
            QVERIFY(!journalBytes.contains(cipher));

        int searched = 0;
        QCOMPARE(test::filesWithLeaks(home, kAll, searched), QStringList());
        // CTest gives this test a temporary folder inside its home; run by hand,
        // the files made in the shared one since the start are searched.
        if (!QDir(QDir::tempPath()).canonicalPath().startsWith(QDir(home).canonicalPath()))
            QCOMPARE(test::filesWithLeaks(QDir::tempPath(), kAll, searched, started), QStringList());
        QVERIFY(searched >= 5); // list, selection, macro and the two screenshots at least
    }
};

QTEST_MAIN(TestSecrets)
#include "test_secrets.moc"
