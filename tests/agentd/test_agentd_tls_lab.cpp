// The console against zelmora-agent over TLS in the network lab: the agent
// (a dry run, its key made by --make-key) in host b; zelmora-batch (a run and
// a status sweep) and the Connect path (the session the Connect window
// drives) in host a like this test, the pin in the data folder's
// tlspins.txt as --fingerprint printed it. A capture on host b's link
// (dumpcap, read back with tshark) holds TLS handshakes and neither the
// password nor a line of the protocol; the same run unpinned shows both, so
// the capture does see what crosses.

#include "LabSupport.h"
#include "agent/AgentSession.h"
#include "agent/TlsPinFile.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/SelectionFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "agentd/PasswordHash.h"

using namespace zelmora;

namespace {

const QString kBatch = QStringLiteral(ZELMORA_BATCH_PROGRAM);
const QString kAgent = QStringLiteral(ZELMORA_AGENT_PROGRAM);
constexpr int kPort = 5829; // this test's own lab port
const QString kPassword = QStringLiteral("Lab-Wire-Secret-29");

struct Setting {
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    Setting()
    {
        QDir().mkpath(data + "/MACRO");
        QDir().mkpath(data + "/FILES");
        QDir().mkpath(dir.filePath("config/Zelmora"));
        QDir().mkpath(dir.filePath("xdg"));
        QFile f(dir.filePath("config/Zelmora/Zelmora.conf"));
        f.open(QIODevice::WriteOnly);
        f.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=0\nBatchParallel=1\n");
    }
    QString pins() const { return data + "/tlspins.txt"; }
};

struct Result {
    int status = -1;
    QByteArray out, err;
};

Result run(const QString& program, const QStringList& args, const Setting* s = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (s) {
        env.insert("XDG_CONFIG_HOME", s->dir.filePath("config"));
        env.insert("XDG_CONFIG_DIRS", s->dir.filePath("xdg"));
    }
    p.setProcessEnvironment(env);
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// zelmora-agent in host b on 10.77.0.2:kPort with a key of its own; its
// journal (standard error there) kept for the test.
struct LabAgent {
    QTemporaryDir dir;
    lab::LabProcess process;
    QByteArray journal;
    QByteArray fingerprint;
    QString error;

    QString state() const { return dir.filePath("state/wanted-state"); }
    bool start(bool requireTls)
    {
        QDir().mkpath(dir.filePath("state"));
        const QString conf = dir.filePath("agent.conf");
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[General]\nComputerName=LAB-B\nStateDirectory=" + dir.filePath("state").toUtf8() +
                "\nPasswordHash=" + agentd::hashPassword(kPassword.toUtf8()) +
                (requireTls ? "\nRequireTls=true\n" : "\nRequireTls=false\n"));
        f.close();
        const Result made = run(kAgent, {"--config", conf, "--make-key"});
        const Result printed = run(kAgent, {"--config", conf, "--fingerprint"});
        fingerprint = printed.out.trimmed();
        if (made.status != 0 || printed.status != 0 || made.out != printed.out) {
            error = QString::fromLocal8Bit(made.err + printed.err);
            return false;
        }
        if (!process.start("b", kAgent,
                           {"--config", conf, "--dry-run", "--listen", "10.77.0.2", "--port", QString::number(kPort)},
                           true)) {
            error = process.error();
            return false;
        }
        while (!journal.contains("PORT ")) {
            if (!process.process()->waitForReadyRead(10000)) {
                error = QStringLiteral("no PORT line: ") + QString::fromLocal8Bit(journal);
                return false;
            }
            journal += process.readOutput();
        }
        return true;
    }
    // Waits up to 5 s for text in the journal.
    bool journalShows(const QByteArray& text)
    {
        for (int i = 0; i < 50 && !journal.contains(text); ++i) {
            process.process()->waitForReadyRead(100);
            journal += process.readOutput();
        }
        return journal.contains(text);
    }
};

// dumpcap on host b's link, for the agent's port only; stop() ends it
// cleanly so the file is complete.
class LinkCapture {
public:
    bool start()
    {
        m_file = m_dir.filePath("link.pcapng");
        if (!m_process.start("b", QStandardPaths::findExecutable("dumpcap"),
                             {"-i", "eth0", "-f", QStringLiteral("tcp port %1").arg(kPort), "-w", m_file}, true))
            return false;
        QByteArray said;
        while (!said.contains("Capturing on")) {
            if (!m_process.process()->waitForReadyRead(10000))
                return false;
            said += m_process.readOutput();
        }
        return true;
    }
    // The capture's bytes, read after the capture has ended.
    QByteArray stop()
    {
        // The last segments are in the kernel's buffer a moment longer.
        QTest::qWait(300);
        m_process.process()->terminate();
        m_process.process()->waitForFinished(10000);
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // tshark's reading of the capture: one line per packet matching filter.
    QStringList packets(const QString& filter, const QString& field) const
    {
        QProcess p;
        p.start(QStandardPaths::findExecutable("tshark"), {"-r", m_file, "-Y", filter, "-T", "fields", "-e", field});
        p.waitForFinished(30000);
        return QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
    lab::LabProcess m_process;
};

} // namespace

class TestAgentdTlsLab : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageTable::fill(MessageLanguage::English);
        if (QStandardPaths::findExecutable("dumpcap").isEmpty() || QStandardPaths::findExecutable("tshark").isEmpty())
            QSKIP("tshark is not installed (scripts/deps.sh installs it)");
    }

    // Pinned: a batch run, a status sweep and a Connect with its password,
    // all inside TLS;
    // unpinned against the same agent: the password and the lines in clear.
    void pinnedRunsKeepTheWireClear()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        LabAgent agent;
        QVERIFY2(agent.start(false), qPrintable(agent.error));
        Setting s;
        PackOptions o;
        o.device(DeviceClass::Flash) = {true, false};
        SelectionFile::save(s.data + "/FILES/run.pac",
                            {PackRow{true, "10.77.0.2", QString(), QString::number(kPort), kPassword}}, o);
        const QString oldDir = DataDir();
        setDataDir(s.data);
        for (const bool pinned : {true, false}) {
            if (pinned)
                tls::setPin(s.pins(), "10.77.0.2", kPort, agent.fingerprint);
            else
                QVERIFY(tls::removePin(s.pins(), "10.77.0.2", kPort));
            LinkCapture capture;
            QVERIFY2(capture.start(), "dumpcap did not start in host b");

            const Result r = run(kBatch, {s.data + "/FILES/run.pac"}, &s);
            QVERIFY2(r.status == 0, r.out + r.err);
            QVERIFY2(r.out.contains("FLASH DEVICE Disable"), r.out);
            // The status sweep over the same computer, through the run's connection.
            const Result sweep = run(kBatch, {"--status", "--json", s.data + "/FILES/run.pac"}, &s);
            QVERIFY2(sweep.status == 0 && sweep.out.contains("LAB-B"), sweep.out + sweep.err);

            // The Connect path: the session the Connect window drives, with
            // the pin looked up in the data folder as there.
            ConnectionStore store;
            AgentSession session;
            session.useState(store);
            store.update([](ConnectionValues& v) {
                v.CurrentIP = QStringLiteral("10.77.0.2");
                v.CurrentPort = kPort;
            });
            QVERIFY(session.ASer_Connect());
            QCOMPARE(session.client().isTls(), pinned);
            QCOMPARE(store.snapshot().AgentComputerName, QStringLiteral("LAB-B"));
            QVERIFY(session.PasTest_packworks(kPassword));
            QVERIFY(session.CloseConnect_Packwork());

            const QByteArray wire = capture.stop();
            QVERIFY(!wire.isEmpty());
            const QStringList hellos = capture.packets("tls.handshake.type == 1", "ip.src");
            QCOMPARE(wire.contains(kPassword.toLatin1()), !pinned);
            QCOMPARE(wire.contains("Hello\r\n"), !pinned);
            QCOMPARE(wire.contains("FLASH") || wire.contains("QUIT"), !pinned);
            if (pinned)
                QCOMPARE(hellos, (QStringList{"10.77.0.1", "10.77.0.1", "10.77.0.1"})); // run, sweep, Connect
            else
                QVERIFY2(hellos.isEmpty(), qPrintable(hellos.join(u' ')));
        }
        setDataDir(oldDir);
        QFile wanted(agent.state());
        QVERIFY(wanted.open(QIODevice::ReadOnly));
        QVERIFY(wanted.readAll().contains("flash=blocked"));
    }

    // A wrong pin, and plain text to an agent that refuses it: the run
    // fails for that computer, and nothing of the protocol reached the
    // agent (it changed nothing and says why it closed).
    void refusedRuns_data()
    {
        QTest::addColumn<bool>("requireTls");
        QTest::addColumn<bool>("wrongPin");
        QTest::addColumn<QByteArray>("logLine");
        QTest::addColumn<QByteArray>("journal");
        QTest::newRow("wrong pin") << false << true << QByteArray("showed a TLS key that is not the one pinned")
                                   << QByteArray("left after the TLS handshake without a line");
        QTest::newRow("plain text refused")
            << true << false << QByteArray("10.77.0.2") << QByteArray("plain text refused");
    }
    void refusedRuns()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(bool, requireTls);
        QFETCH(bool, wrongPin);
        QFETCH(QByteArray, logLine);
        QFETCH(QByteArray, journal);
        LabAgent agent;
        QVERIFY2(agent.start(requireTls), qPrintable(agent.error));
        Setting s;
        if (wrongPin)
            tls::setPin(s.pins(), "10.77.0.2", kPort, QByteArray(64, 'a'));
        PackOptions o;
        o.device(DeviceClass::Flash) = {true, false};
        SelectionFile::save(s.data + "/FILES/run.pac",
                            {PackRow{true, "10.77.0.2", QString(), QString::number(kPort), kPassword}}, o);
        LinkCapture capture;
        QVERIFY2(capture.start(), "dumpcap did not start in host b");
        const Result r = run(kBatch, {s.data + "/FILES/run.pac"}, &s);
        QVERIFY2(r.status != 0 && r.status != -1, r.out + r.err);
        QVERIFY2(r.out.contains(logLine), r.out);
        QVERIFY2(!r.out.contains("FLASH DEVICE Disable - Ok"), r.out);
        QVERIFY2(agent.journalShows(journal), agent.journal);
        QVERIFY2(!agent.journal.contains("password"), agent.journal);
        QVERIFY(!QFile::exists(agent.state()));
        const QByteArray wire = capture.stop();
        QVERIFY(!wire.contains(kPassword.toLatin1()));
        QCOMPARE(wire.contains("Hello\r\n"), !wrongPin); // the plain console's first line, then nothing
    }
};

QTEST_GUILESS_MAIN(TestAgentdTlsLab)
#include "test_agentd_tls_lab.moc"
