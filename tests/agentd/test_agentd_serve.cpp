// zelmora-agent, the real program on loopback (in a dry run: nothing of this
// machine changes): the simulator's conversations replayed against it with the
// console's own client, reply for reply; the limits against hostile consoles
// over real sockets; its command line, --set-password, and the wanted state
// across a restart.

#include <QProcess>
#include <QTest>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "../agent/SimProcess.h"
#include "AgentProcess.h"
#include "agent/AgentClient.h"
#include "agentd/PasswordHash.h"
#include "base/Errors.h"

using namespace zelmora;
using zelmora::testing::AgentProcess;
using zelmora::testing::SimProcess;

namespace {

const QString kAgent = QStringLiteral(ZELMORA_AGENT_PROGRAM);

// The replies to lines, one each, through the console's client; "(closed)"
// where the agent ended the connection instead of answering.
QStringList replay(int port, const QStringList& lines)
{
    AgentClient client;
    auto lease = client.lease();
    client.connectTo(lease, QStringLiteral("127.0.0.1"), port);
    QStringList replies;
    for (const QString& line : lines) {
        try {
            replies << client.exchange(lease, line);
        } catch (const TransportError& e) {
            replies << QStringLiteral("(closed) ") + e.text();
            break;
        }
    }
    client.disconnect(lease);
    return replies;
}

// A raw socket to 127.0.0.1:port.
int rawConnect(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Milliseconds until the peer closes fd (reading and dropping what comes);
// -1 when it is still open after limitMs.
int msUntilClosed(int fd, int limitMs)
{
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start] {
        return int(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    char buf[4096];
    for (;;) {
        if (elapsed() > limitMs)
            return -1;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, qMax(0, limitMs - elapsed())) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return elapsed();
    }
}

QByteArray sendAndRead(int fd, const QByteArray& line)
{
    ::send(fd, line.constData(), size_t(line.size()), MSG_NOSIGNAL);
    QByteArray got;
    char buf[4096];
    while (!got.endsWith('\n')) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got.append(buf, n);
    }
    return got;
}

struct Run {
    int status = -1;
    QByteArray out, err;
};

Run runAgent(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(kAgent, args);
    p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(20000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestAgentdServe : public QObject {
    Q_OBJECT

private slots:
    // The conversations the console's tests hold with the simulator, held
    // with the agent: every reply the same.
    void goldenTranscripts_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("connect, status, CD-ROM, disconnect")
            << "secret" << QStringList{"Hello", "secret", "4#status", "3#StopCD", "QUIT"};
        QTest::newRow("wrong password") << "pw" << QStringList{"Hello", "wrong", "QUIT"};
        QTest::newRow("three wrong, then right")
            << "right" << QStringList{"Hello", "one", "two", "three", "right", "4#status", "QUIT"};
        QTest::newRow("no password") << "" << QStringList{"Hello", "4#status", "QUIT"};
        QTest::newRow("command before the password")
            << "pw" << QStringList{"Hello", "3#StopCD", "pw", "3#StopCD", "4#status", "QUIT"};
        QTest::newRow("flash then restart")
            << "" << QStringList{"Hello", "4#status", "3#StopUSB", "4#status", "QUIT_1"};
        QTest::newRow("turn off") << "" << QStringList{"Hello", "4#status", "QUIT_2"};
        QTest::newRow("every device command")
            << "" << QStringList{"Hello",          "3#StopCD",   "4#status",      "3#StopFDD",  "4#status",
                                 "3#StopUSB",      "4#status",   "3#StopUSBRead", "4#status",   "3#StartCD",
                                 "4#status",       "3#StartFDD", "4#status",      "3#StartUSB", "4#status",
                                 "3#StartUSBRead", "4#status",   "3#stopcd",      "4#status",   "QUIT"};
        QTest::newRow("clock") << "" << QStringList{"Hello", "4#19.06.2009 14:05:33", "4#19.06.2009", "QUIT"};
        QTest::newRow("unknown command") << "" << QStringList{"Hello", "3#StopAll", "QUIT"};
    }
    void goldenTranscripts()
    {
        QFETCH(QString, password);
        QFETCH(QStringList, lines);
        SimProcess sim;
        QStringList simArgs{"--name", "LNX-1"};
        if (!password.isEmpty())
            simArgs << "--password" << password;
        QVERIFY2(sim.start(simArgs), qPrintable(sim.error()));
        AgentProcess agent;
        QStringList config{"ComputerName=LNX-1"};
        if (!password.isEmpty())
            config << "PasswordHash=" + QString::fromLatin1(agentd::hashPassword(password.toLatin1()));
        QVERIFY2(agent.start(config), qPrintable(agent.error()));

        const QStringList fromSim = replay(sim.port(), lines);
        QCOMPARE(replay(agent.port(), lines), fromSim);
        QCOMPARE(sim.transcript().size(), lines.size());
    }

    // A line without end is cut at the cap: the connection ends, the agent
    // serves the next console.
    void lineCap()
    {
        AgentProcess agent;
        QVERIFY2(agent.start({"MaxLineLength=64"}), qPrintable(agent.error()));
        const int fd = rawConnect(agent.port());
        QCOMPARE(sendAndRead(fd, QByteArray(64, 'x') + "\r\n"), QByteArray("Unknown command\r\n"));
        const QByteArray flood(100000, 'x');
        ::send(fd, flood.constData(), size_t(flood.size()), MSG_NOSIGNAL);
        QVERIFY(msUntilClosed(fd, 5000) >= 0);
        ::close(fd);
        QCOMPARE(replay(agent.port(), {"Hello"}), QStringList{"0-LNX"});
    }

    void idleAndLoginTimeouts()
    {
        AgentProcess agent;
        const QString hash = QString::fromLatin1(agentd::hashPassword("pw"));
        QVERIFY2(agent.start({"IdleTimeout=3", "LoginTimeout=1", "PasswordHash=" + hash}), qPrintable(agent.error()));
        // No password within the login timeout, though the console keeps talking.
        int fd = rawConnect(agent.port());
        QCOMPARE(sendAndRead(fd, "Hello\r\n").left(2), QByteArray("1-"));
        QTest::qWait(600);
        QCOMPARE(sendAndRead(fd, "Hello\r\n").left(2), QByteArray("1-"));
        const int closedAfter = msUntilClosed(fd, 5000);
        QVERIFY2(closedAfter >= 0 && closedAfter < 2000, qPrintable(QString::number(closedAfter)));
        ::close(fd);
        // Logged in, an idle console is dropped after the idle timeout.
        fd = rawConnect(agent.port());
        QCOMPARE(sendAndRead(fd, "pw\r\n"), QByteArray("Password - Ok\r\n"));
        QTest::qWait(1500); // past the login timeout: logged in, it no longer applies
        QCOMPARE(sendAndRead(fd, "4#status\r\n"), QByteArray("0000\r\n"));
        const int idle = msUntilClosed(fd, 6000);
        QVERIFY2(idle >= 2500, qPrintable(QString::number(idle)));
        ::close(fd);
        QVERIFY(agent.journal().contains("no accepted password in time"));
        QVERIFY(agent.journal().contains("idle too long"));
    }

    // One console over the limit is closed at once; the others keep working,
    // and once one leaves a new one is served.
    void connectionLimit()
    {
        AgentProcess agent;
        QVERIFY2(agent.start({"MaxConnections=2"}), qPrintable(agent.error()));
        const int a = rawConnect(agent.port());
        const int b = rawConnect(agent.port());
        QCOMPARE(sendAndRead(a, "4#status\r\n"), QByteArray("0000\r\n"));
        QCOMPARE(sendAndRead(b, "4#status\r\n"), QByteArray("0000\r\n"));
        const int c = rawConnect(agent.port());
        QVERIFY(msUntilClosed(c, 3000) >= 0);
        ::close(c);
        QCOMPARE(sendAndRead(a, "4#status\r\n"), QByteArray("0000\r\n"));
        ::send(b, "QUIT\r\n", 6, MSG_NOSIGNAL);
        QVERIFY(msUntilClosed(b, 3000) >= 0);
        ::close(b);
        QCOMPARE(replay(agent.port(), {"4#status"}), QStringList{"0000"});
        QCOMPARE(replay(agent.port(), {"4#status"}), QStringList{"0000"}); // right after the one before
        ::close(a);
        QVERIFY(agent.journal().contains("connection refused: 2 consoles connected already"));
    }

    // 5 refused passwords from one address, then no attempt counts, on this
    // connection or a new one, until the lockout is over; Hello still answers.
    void passwordLockoutOverTheWire()
    {
        AgentProcess agent;
        const QString hash = QString::fromLatin1(agentd::hashPassword("pw"));
        QVERIFY2(agent.start({"PasswordHash=" + hash, "PasswordLockout=2"}), qPrintable(agent.error()));
        QCOMPARE(replay(agent.port(), {"Hello", "a", "b", "c", "d", "e", "pw", "Hello"}),
                 (QStringList{"1-LNX", "Password - Error", "Password - Error", "Password - Error", "Password - Error",
                              "Password - Error", "Password - Error", "1-LNX"}));
        QCOMPARE(replay(agent.port(), {"pw"}), QStringList{"Password - Error"});
        QTest::qWait(2100);
        QCOMPARE(replay(agent.port(), {"pw", "4#status"}), (QStringList{"Password - Ok", "0000"}));
        QVERIFY(agent.journal().contains("password attempt refused: too many wrong passwords"));
    }

    // What a console asked for holds across a restart of the agent.
    void wantedStateAcrossRestart()
    {
        AgentProcess agent;
        QVERIFY2(agent.start({}), qPrintable(agent.error()));
        QCOMPARE(replay(agent.port(), {"3#StopFDD", "3#StopUSB", "QUIT"}),
                 (QStringList{"Command - Ok", "Command - Ok", "(closed) Connection closed by the agent."}));
        QCOMPARE(agent.stop(), 0);
        QFile state(agent.statePath());
        QVERIFY(state.open(QIODevice::ReadOnly));
        QCOMPARE(state.readAll(), QByteArray("cdrom=enabled\nfloppy=blocked\nflash=blocked\nflash_write=enabled\n"));
        QVERIFY2(agent.startProgram(kAgent, {"--config", agent.configPath(), "--dry-run", "--port", "0"}),
                 qPrintable(agent.error()));
        QCOMPARE(replay(agent.port(), {"4#status"}), QStringList{"1010"});
        const QByteArray journal = agent.journal();
        QVERIFY2(journal.contains("127.0.0.1: FDD blocked") && journal.contains("127.0.0.1: USB flash blocked"),
                 journal.constData());
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--set-password") << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("zelmora-agent 1.") << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QByteArray()
                                        << QByteArray("zelmora-agent: Unknown option 'frobnicate'.\nTry");
        QTest::newRow("argument") << QStringList{"extra"} << 2 << QByteArray()
                                  << QByteArray("zelmora-agent: unexpected argument: extra\nTry");
        QTest::newRow("bad port") << QStringList{"--port", "http", "--config", "/nonexistent/agent.conf"} << 2
                                  << QByteArray() << QByteArray("zelmora-agent: --port needs a number");
        QTest::newRow("unreadable config") << QStringList{"--config", "/", "--dry-run"} << 1 << QByteArray()
                                           << QByteArray("zelmora-agent: /: not a regular file");
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run r = runAgent(args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.out.contains(out), r.out.constData());
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), r.err.constData());
    }

    void badConfig()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("agent.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[General]\nPort=99999\n");
        f.close();
        const Run r = runAgent({"--config", f.fileName(), "--dry-run"});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err,
                 "zelmora-agent: " + f.fileName().toUtf8() + ": line 2: Port must be a number from 1 to 65535\n");
    }

    // --set-password from standard input: twice the same, or nothing changes;
    // the file gets the hash and never the password.
    void setPassword()
    {
        AgentProcess agent;
        QVERIFY2(agent.start({"Port=2999"}), qPrintable(agent.error()));
        agent.stop();
        const QString conf = agent.configPath();
        Run r = runAgent({"--config", conf, "--set-password"}, "one\ntwo\n");
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("differ"), r.err.constData());
        r = runAgent({"--config", conf, "--set-password"}, "only one\n");
        QCOMPARE(r.status, 1);
        QFile f(conf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("PasswordHash"));
        f.close();

        r = runAgent({"--config", conf, "--set-password"}, "Tajna 1\r\nTajna 1\r\n");
        QCOMPARE(r.status, 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        f.close();
        QVERIFY(!text.contains("Tajna"));
        QVERIFY(text.contains("Port=2999\n"));
        QVERIFY2(agent.startProgram(kAgent, {"--config", conf, "--dry-run", "--port", "0"}), qPrintable(agent.error()));
        QCOMPARE(replay(agent.port(), {"Hello", "Tajna 1"}).value(1), QStringLiteral("Password - Ok"));
        agent.stop();

        // An empty password: none is asked.
        r = runAgent({"--config", conf, "--set-password"}, "\n\n");
        QCOMPARE(r.status, 0);
        QVERIFY2(agent.startProgram(kAgent, {"--config", conf, "--dry-run", "--port", "0"}), qPrintable(agent.error()));
        QCOMPARE(replay(agent.port(), {"Hello", "4#status"}).value(1), QStringLiteral("0000"));
    }
};

QTEST_GUILESS_MAIN(TestAgentdServe)
#include "test_agentd_serve.moc"
