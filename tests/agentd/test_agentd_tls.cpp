// zelmora-agent serving TLS on loopback (a dry run): --make-key and
// --fingerprint against what the console's own client reads from the served
// connection; a pinned console, a wrong pin and a plain console on the one
// port, with plain text allowed and refused; a key that cannot be used stops
// the agent instead of leaving it on plain text.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "AgentProcess.h"
#include "agent/AgentClient.h"
#include "agentd/PasswordHash.h"
#include "base/Errors.h"

using namespace zelmora;
using zelmora::testing::AgentProcess;

namespace {

const QString kAgent = QStringLiteral(ZELMORA_AGENT_PROGRAM);

struct Run {
    int status = -1;
    QByteArray out, err;
};

Run runAgent(const QStringList& args)
{
    QProcess p;
    p.start(kAgent, args);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(20000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Hello and the password through the console's client, pinned or not: the
// two replies, or "refused: " and the error's text.
QString talk(int port, const QByteArray& pin)
{
    AgentClient client;
    auto lease = client.lease();
    try {
        client.connectTo(lease, QStringLiteral("127.0.0.1"), port, 5000, pin);
        const QString greeting = client.exchange(lease, QStringLiteral("Hello"));
        const QString password = client.exchange(lease, QStringLiteral("pw"));
        const bool tls = client.isTls();
        client.disconnect(lease);
        return greeting + u' ' + password + (tls ? QStringLiteral(" (TLS)") : QString());
    } catch (const TransportError& e) {
        client.disconnect(lease);
        return QStringLiteral("refused: ") + e.text();
    }
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestAgentdTls : public QObject {
    Q_OBJECT

private slots:
    // The key is made beside the configuration; --fingerprint prints the
    // very key the console then reads from the agent's port.
    void makeKeyAndFingerprint()
    {
        AgentProcess agent;
        const QString conf = agent.configPath();
        const QString dir = QFileInfo(conf).absolutePath();
        Run made = runAgent({"--config", conf, "--make-key"});
        QCOMPARE(made.status, 0);
        const QByteArray pin = made.out.trimmed();
        QVERIFY2(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromLatin1(pin)).hasMatch(), made.out);
        QCOMPARE(modeOf(dir + "/agent.key"), mode_t(0600));
        QCOMPARE(modeOf(dir + "/agent.crt"), mode_t(0644));
        QVERIFY(!fileBytes(dir + "/agent.crt").contains("PRIVATE KEY"));

        const Run printed = runAgent({"--config", conf, "--fingerprint"});
        QCOMPARE(printed.status, 0);
        QCOMPARE(printed.out, pin + "\n");

        // A second key would lock out every console that pinned the first.
        const QByteArray key = fileBytes(dir + "/agent.key");
        made = runAgent({"--config", conf, "--make-key"});
        QCOMPARE(made.status, 1);
        QVERIFY2(made.err.contains("agent.key: exists already"), made.err);
        QCOMPARE(fileBytes(dir + "/agent.key"), key);

        QVERIFY2(agent.start({}), qPrintable(agent.error()));
        QCOMPARE(AgentClient::probeTlsKey(QStringLiteral("127.0.0.1"), agent.port(), 5000), pin);
        QVERIFY2(agent.journal().contains("fingerprint " + pin + "; plain text accepted too"), agent.journal());
    }

    // One port for consoles that pinned the key and for those that have not.
    void oneServedPort_data()
    {
        QTest::addColumn<bool>("requireTls");
        QTest::addColumn<QString>("console"); // right pin, wrong pin, plain
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("journal");
        const QString ok = QStringLiteral("1-LNX Password - Ok");
        QTest::newRow("pinned") << false << "right" << ok + " (TLS)" << QByteArray();
        QTest::newRow("plain accepted") << false << "plain" << ok << QByteArray();
        QTest::newRow("wrong pin") << false << "wrong"
                                   << "refused: " << QByteArray("left after the TLS handshake without a line");
        QTest::newRow("pinned, plain refused") << true << "right" << ok + " (TLS)" << QByteArray();
        QTest::newRow("plain refused") << true << "plain"
                                       << "refused: " << QByteArray("plain text refused: this agent speaks TLS only");
    }
    void oneServedPort()
    {
        QFETCH(bool, requireTls);
        QFETCH(QString, console);
        QFETCH(QString, expected);
        QFETCH(QByteArray, journal);
        AgentProcess agent;
        const Run made = runAgent({"--config", agent.configPath(), "--make-key"});
        QCOMPARE(made.status, 0);
        QByteArray pin = made.out.trimmed();
        if (console == "wrong")
            pin = QByteArray(64, 'a');
        else if (console == "plain")
            pin.clear();
        QVERIFY2(agent.start({"PasswordHash=" + QString::fromLatin1(agentd::hashPassword("pw")),
                              requireTls ? "RequireTls=true" : "RequireTls=false"}),
                 qPrintable(agent.error()));
        const QString got = talk(agent.port(), pin);
        QVERIFY2(expected.endsWith(": ") ? got.startsWith(expected) : got == expected, qPrintable(got));
        if (console == "wrong")
            QVERIFY2(got.contains(QLatin1String(QByteArray(64, 'a'))), qPrintable(got)); // both fingerprints shown
        if (!journal.isEmpty()) {
            // The agent writes its line when it has seen the console go.
            for (int i = 0; i < 200 && !agent.journal().contains(journal); ++i)
                QTest::qWait(10);
            QVERIFY2(agent.journal().contains(journal), agent.journal());
        }
        // Nothing of a refused console got as far as the protocol.
        if (got.startsWith("refused"))
            QVERIFY2(!agent.journal().contains("password"), agent.journal());
    }

    // No usable key: the agent does not start, rather than serve plain text
    // to consoles that pinned it or that must not be spoken to in clear.
    void unusableKeyStops_data()
    {
        QTest::addColumn<QString>("setup"); // what is wrong
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("certificate without key") << "no key" << QByteArray("agent.key cannot be used");
        QTest::newRow("key of another certificate") << "other key" << QByteArray("does not belong to the certificate");
        QTest::newRow("RequireTls without a key") << "require" << QByteArray("(RequireTls is set: make a key");
    }
    void unusableKeyStops()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, err);
        QTemporaryDir dir;
        const QString conf = dir.filePath("agent.conf");
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nStateDirectory=" + dir.path().toUtf8() + "\n" +
                (setup == "require" ? "RequireTls=true\n" : ""));
        f.close();
        if (setup != "require")
            QCOMPARE(runAgent({"--config", conf, "--make-key"}).status, 0);
        if (setup == "no key")
            QVERIFY(QFile::remove(dir.filePath("agent.key")));
        if (setup == "other key") {
            QTemporaryDir other;
            const QString otherConf = other.filePath("agent.conf");
            QCOMPARE(runAgent({"--config", otherConf, "--make-key"}).status, 0);
            QVERIFY(QFile::remove(dir.filePath("agent.key")));
            QVERIFY(QFile::copy(other.filePath("agent.key"), dir.filePath("agent.key")));
        }
        const Run r = runAgent({"--config", conf, "--dry-run", "--port", "0"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.startsWith("zelmora-agent: TLS: ") && r.err.contains(err), r.err);
        QVERIFY(r.out.isEmpty()); // it never listened
    }
};

QTEST_GUILESS_MAIN(TestAgentdTls)
#include "test_agentd_tls.moc"
