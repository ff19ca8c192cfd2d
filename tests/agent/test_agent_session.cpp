// The agent operations over real TCP against the agent simulator on loopback.

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "SimProcess.h"
#include "agent/AgentSession.h"
#include "base/Errors.h"
#include "base/ProgramState.h"

using namespace zelmora;
using namespace zelmora::protocol;
using zelmora::testing::SimProcess;

namespace {

const QDateTime kExampleTime(QDate(2009, 6, 19), QTime(14, 5, 33), Qt::UTC);

void target(int port)
{
    ConnectionState::update([&](ConnectionValues& v) {
        v.CurrentIP = QStringLiteral("127.0.0.1");
        v.CurrentPort = port;
    });
}

// A session with recording callbacks, a fixed clock and the ru_RU formats.
struct Fixture {
    AgentSession session;
    QStringList names;
    QList<DeviceStates> states;
    Fixture()
    {
        session.onAgentName = [this](const QString& n) { names << n; };
        session.onDeviceStates = [this](const DeviceStates& s) { states << s; };
        session.nowUtc = [] { return kExampleTime; };
        session.locale = QLocale(QStringLiteral("ru_RU"));
    }
};

// A listening socket on loopback, for connects the simulator cannot provoke.
struct RawListener {
    int fd = -1;
    int port = 0;
    explicit RawListener(int backlog)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, backlog);
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~RawListener() { ::close(fd); }
};

// An agent on loopback that plays one of a few scripts the simulator has no
// option for: parts of lines with pauses between them.
enum class Script { UnaskedLineEnds, UnaskedLineStops, ReplyStops };

class ScriptedAgent {
public:
    explicit ScriptedAgent(Script script) : m_listener(1)
    {
        m_thread = std::thread([this, script] { play(script); });
    }
    ~ScriptedAgent()
    {
        m_done = true;
        ::shutdown(m_listener.fd, SHUT_RDWR);
        m_thread.join();
    }
    int port() const { return m_listener.port; }

private:
    void play(Script script)
    {
        const int fd = ::accept(m_listener.fd, nullptr, nullptr);
        if (fd < 0)
            return;
        const auto send = [fd](const char* text) { ::send(fd, text, std::strlen(text), MSG_NOSIGNAL); };
        const auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        waitForLine(fd); // 4#status
        switch (script) {
        case Script::UnaskedLineEnds:
            send("0101\r\nUnasked li");
            pause(300);
            send("ne\r\n");
            waitForLine(fd);
            send("Command - Ok\r\n");
            break;
        case Script::UnaskedLineStops:
            send("0101\r\nUnasked li");
            break;
        case Script::ReplyStops:
            send("01");
            break;
        }
        // Hold the connection until the client has gone.
        char byte;
        while (!m_done && ::recv(fd, &byte, 1, 0) > 0) {
        }
        ::close(fd);
    }
    static void waitForLine(int fd)
    {
        char byte = 0;
        while (byte != '\n' && ::recv(fd, &byte, 1, 0) == 1) {
        }
    }

    RawListener m_listener;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

enum class Op { Status, Device, PasswordBatch, PasswordInteractive, Clock, Restart, TurnOff, CloseBatch, Close };

} // namespace

Q_DECLARE_METATYPE(Op)

class TestAgentSession : public QObject {
    Q_OBJECT

private slots:
    void init() { ConnectionState::reset(); }

    // The greeting's reply sets name, caption and password flag; an empty one
    // keeps the flag as it was.
    void greeting_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("flagBefore");
        QTest::addColumn<bool>("flagAfter");
        QTest::addColumn<QString>("name");
        QTest::newRow("no password") << QStringList{"--name", "PC-12"} << true << false << "PC-12";
        QTest::newRow("password wanted") << QStringList{"--name", "PC-12", "--password", "pw"} << false << true
                                         << "PC-12";
        QTest::newRow("flag X") << QStringList{"--short-greeting", "X?PC-12"} << false << true << "PC-12";
        QTest::newRow("cyrillic name") << QStringList{"--name", QString::fromUtf8("Бухгалтерия")} << true << false
                                       << QString::fromUtf8("Бухгалтерия");
        QTest::newRow("one char") << QStringList{"--short-greeting", "1"} << false << true << "";
        QTest::newRow("two chars") << QStringList{"--short-greeting", "0z"} << true << false << "";
        QTest::newRow("empty keeps true") << QStringList{"--empty-greeting"} << true << true << "";
        QTest::newRow("empty keeps false") << QStringList{"--empty-greeting"} << false << false << "";
        QTest::newRow("split bytes") << QStringList{"--name", "PC-12", "--split-bytes"} << true << false << "PC-12";
        QTest::newRow("LF alone") << QStringList{"--name", "PC-12", "--lf-only"} << true << false << "PC-12";
    }
    void greeting()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, flagBefore);
        QFETCH(bool, flagAfter);
        QFETCH(QString, name);
        SimProcess sim;
        QVERIFY2(sim.start(args), qPrintable(sim.error()));
        target(sim.port());
        ConnectionState::update([&](ConnectionValues& v) {
            v.PasswordRequired = flagBefore;
            v.AgentComputerName = QStringLiteral("old");
        });
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(f.session.isConnected());
        const ConnectionValues v = ConnectionState::snapshot();
        QCOMPARE(v.PasswordRequired, flagAfter);
        QCOMPARE(v.AgentComputerName, name);
        QCOMPARE(f.names, QStringList{name});
        QCOMPARE(windowCaption(f.names.value(0)), QStringLiteral("Computer - ") + name);
        QCOMPARE(sim.transcript().value(0), QByteArray("Hello"));
    }

    // No reply to "Hello": the connect still succeeds and nothing changes.
    void silentGreeting()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--silent-greeting"}), qPrintable(sim.error()));
        target(sim.port());
        ConnectionState::update([](ConnectionValues& v) {
            v.PasswordRequired = true;
            v.AgentComputerName = QStringLiteral("old");
        });
        Fixture f;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(timer.elapsed() >= 900);
        QVERIFY(f.session.isConnected());
        QCOMPARE(ConnectionState::snapshot().AgentComputerName, QStringLiteral("old"));
        QVERIFY(ConnectionState::snapshot().PasswordRequired);
        QVERIFY(f.names.isEmpty());
    }

    void connectFailures()
    {
        Fixture f;
        // Nothing listens on a port just released.
        int freePort = 0;
        {
            RawListener l(1);
            freePort = l.port;
        }
        target(freePort);
        QVERIFY(!f.session.ASer_Connect());
        QVERIFY(!f.session.isConnected());
        ConnectionState::update([](ConnectionValues& v) { v.CurrentIP = QStringLiteral("not-an-address"); });
        QVERIFY(!f.session.ASer_Connect());
        ConnectionState::update([](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("127.0.0.1");
            v.CurrentPort = 0;
        });
        QVERIFY(!f.session.ASer_Connect());
    }

    // A second connect without a disconnect fails; the first connection lives on.
    void secondConnectFails()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--status", "0101"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(!f.session.ASer_Connect());
        QVERIFY(f.session.isConnected());
        QCOMPARE(f.session.Device_EnDis(), parseStatus("0101"));
        f.session.Close_Connect();
        QVERIFY(f.session.ASer_Connect());
    }

    // An unanswered connect gives up at its limit (a full accept queue drops SYNs).
    void connectTimeout()
    {
        RawListener listener(0);
        std::vector<int> fillers;
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sa.sin_port = htons(quint16(listener.port));
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            fillers.push_back(fd);
        }
        QTest::qWait(100);
        AgentClient client;
        auto lease = client.lease();
        QElapsedTimer timer;
        timer.start();
        try {
            client.connectTo(lease, QStringLiteral("127.0.0.1"), listener.port, 400);
            for (int fd : fillers)
                ::close(fd);
            QSKIP("the kernel completed the connect despite the full queue");
        } catch (const TransportError& e) {
            QCOMPARE(e.text(), QStringLiteral("Connect Timeout"));
            QVERIFY(timer.elapsed() >= 350);
        }
        QVERIFY(!client.isConnected());
        for (int fd : fillers)
            ::close(fd);
    }

    void interactivePassword_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("outcome");
        QTest::newRow("right") << QStringList{"--password", "s3cret"} << "s3cret"
                               << int(AgentSession::PasswordOutcome::Accepted);
        QTest::newRow("wrong") << QStringList{"--password", "s3cret"} << "S3CRET"
                               << int(AgentSession::PasswordOutcome::Rejected);
        QTest::newRow("reply in other case") << QStringList{"--password", "s3cret", "--case-variant"} << "s3cret"
                                             << int(AgentSession::PasswordOutcome::Rejected);
        QTest::newRow("cyrillic") << QStringList{"--password", QString::fromUtf8("пароль")}
                                  << QString::fromUtf8("пароль") << int(AgentSession::PasswordOutcome::Accepted);
    }
    void interactivePassword()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, password);
        QFETCH(int, outcome);
        SimProcess sim;
        QVERIFY2(sim.start(args), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        const bool accepted = outcome == int(AgentSession::PasswordOutcome::Accepted);
        ConnectionState::update([&](ConnectionValues& v) { v.PasswordAccepted = !accepted; });
        const auto result = f.session.PasTest_Connect(password);
        QCOMPARE(int(result.outcome), outcome);
        QCOMPARE(ConnectionState::snapshot().PasswordAccepted, accepted);
        QVERIFY(f.session.isConnected());
        QCOMPARE(f.session.PasTest_packworks(password), accepted);
    }

    // A password holding a line break (a damaged or doctored file) would go out
    // as two lines: the agent would take the second as a command, and every
    // reply after it would answer the wrong line. It is not sent at all.
    void lineBreakInPasswordIsNotSent_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("CR LF") << "pw\r\n3#StopCD";
        QTest::newRow("LF") << "pw\n3#StopCD";
        QTest::newRow("CR") << "pw\r3#StopCD";
    }
    void lineBreakInPasswordIsNotSent()
    {
        QFETCH(QString, password);
        SimProcess sim;
        QVERIFY2(sim.start({"--password", "pw"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(!f.session.PasTest_packworks(password));
        const auto result = f.session.PasTest_Connect(password);
        QCOMPARE(int(result.outcome), int(AgentSession::PasswordOutcome::TransportFailed));
        QVERIFY(!result.errorText.isEmpty());
        QVERIFY(f.session.isConnected());
        QVERIFY(f.session.PasTest_packworks(QStringLiteral("pw")));
        QCOMPARE(f.session.Device_EnDis(), parseStatus(QStringLiteral("0000")));
        QCOMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "pw", "4#status"}));
    }

    // "Command - Ok" in other letter case passes the device commands only.
    void caseVariantReplies()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--case-variant"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(f.session.EnableDev_pack(4));
        QVERIFY(!f.session.Restart_Packwork());
        QVERIFY(f.session.isConnected());
        QVERIFY(!f.session.TURNOFF_Packwork());
        QVERIFY(f.session.isConnected());
        QCOMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "3#StopCD", "QUIT_1", "QUIT_2"}));
    }

    // Codes 0..7 send their commands, and the agent's states follow them.
    void deviceCodes()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--status", "0000"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        const auto E = DeviceState::Enabled, B = DeviceState::Blocked;
        const DeviceStates afterStop[] = {
            DeviceStates::inStatusOrder({E, B, E, E}), // 4 StopCD
            DeviceStates::inStatusOrder({B, B, E, E}), // 5 StopFDD
            DeviceStates::inStatusOrder({B, B, B, E}), // 6 StopUSB
            DeviceStates::inStatusOrder({B, B, B, B}), // 7 StopUSBRead
        };
        for (int code = 4; code < 8; ++code) {
            QVERIFY(f.session.EnableDev_pack(code));
            QCOMPARE(f.session.Device_EnDis(), afterStop[code - 4]);
        }
        for (int code = 0; code < 4; ++code)
            QVERIFY(f.session.EnableDev_pack(code));
        QCOMPARE(f.session.Device_EnDis(), DeviceStates::inStatusOrder({E, E, E, E}));
        QVERIFY(!f.session.EnableDev_pack(8));
        const QList<QByteArray> sent = sim.transcript();
        const QList<QByteArray> commands = {"3#StopCD",  "3#StopFDD",  "3#StopUSB",  "3#StopUSBRead",
                                            "3#StartCD", "3#StartFDD", "3#StartUSB", "3#StartUSBRead"};
        QList<QByteArray> gotCommands;
        for (const QByteArray& l : sent)
            if (l.startsWith("3#"))
                gotCommands << l;
        QCOMPARE(gotCommands, commands);
        QCOMPARE(f.states.size(), 5);
    }

    void statusMapping()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--status", "0101"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        const DeviceStates s = f.session.Device_EnDis();
        QCOMPARE(s[DeviceClass::Fdd], DeviceState::Enabled);
        QCOMPARE(s[DeviceClass::CdRom], DeviceState::Blocked);
        QCOMPARE(s[DeviceClass::Flash], DeviceState::Enabled);
        QCOMPARE(s[DeviceClass::FlashWrite], DeviceState::Blocked);
        QCOMPARE(f.states, QList<DeviceStates>{s});
    }

    void clockExchange_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("reply");
        QTest::newRow("CR-separated parts stay")
            << QStringList{"--time-reply", "Ok\\rpart two\\rpart three"} << "Ok\rpart two\rpart three";
        QTest::newRow("time error is still a reply") << QStringList{"--time-error"} << "Command Time - Error !";
    }
    void clockExchange()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, reply);
        SimProcess sim;
        QVERIFY2(sim.start(args), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QString got;
        QVERIFY(f.session.Timework_pack(got));
        QCOMPARE(got, reply);
        QCOMPARE(f.session.Synchronize(), reply);
        QCOMPARE(sim.transcript().value(1), QByteArray("4#19.06.2009 14:05:33"));
    }

    void restartAndTurnOff_data()
    {
        QTest::addColumn<bool>("turnOff");
        QTest::addColumn<bool>("refuse");
        QTest::newRow("restart accepted") << false << false;
        QTest::newRow("restart refused") << false << true;
        QTest::newRow("turn off accepted") << true << false;
        QTest::newRow("turn off refused") << true << true;
    }
    void restartAndTurnOff()
    {
        QFETCH(bool, turnOff);
        QFETCH(bool, refuse);
        SimProcess sim;
        QVERIFY2(sim.start(refuse ? QStringList{"--refuse-restart"} : QStringList{}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        const bool ok = turnOff ? f.session.TURNOFF_Packwork() : f.session.Restart_Packwork();
        QCOMPARE(ok, !refuse);
        QCOMPARE(f.session.isConnected(), refuse);
        QCOMPARE(sim.transcript().value(1), QByteArray(turnOff ? "QUIT_2" : "QUIT_1"));
    }

    // Both ways of ending send "QUIT" and leave the client ready for the next connect.
    void closing()
    {
        SimProcess sim;
        QVERIFY2(sim.start({}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY(f.session.CloseConnect_Packwork());
        QVERIFY(!f.session.isConnected());
        // Each connection is served by a thread of its own, which writes to
        // the one transcript: the first has its QUIT before the second starts.
        QTRY_COMPARE(sim.transcript().size(), 2);
        QVERIFY(f.session.ASer_Connect());
        f.session.Close_Connect();
        QVERIFY(!f.session.isConnected());
        f.session.Close_Connect(); // not connected: nothing happens, nothing thrown
        QVERIFY(!f.session.CloseConnect_Packwork());
        QTRY_COMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "QUIT", "Hello", "QUIT"}));
    }

    // Which operations turn a transport error into a result and which pass it on.
    void transportErrors_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("throws");
        const struct {
            const char* name;
            Op op;
            bool throws;
        } ops[] = {
            {"status", Op::Status, true},
            {"device command", Op::Device, true},
            {"batch password", Op::PasswordBatch, false},
            {"interactive password", Op::PasswordInteractive, false},
            {"clock", Op::Clock, false},
            {"restart", Op::Restart, false},
            {"turn off", Op::TurnOff, false},
        };
        for (const auto& o : ops) {
            QTest::addRow("%s, silent", o.name) << o.op << "--silent-after" << o.throws;
            QTest::addRow("%s, dropped", o.name) << o.op << "--drop-after" << o.throws;
        }
        QTest::newRow("close, dropped") << Op::Close << "--drop-after" << false;
        QTest::newRow("batch close, dropped") << Op::CloseBatch << "--drop-after" << false;
    }
    void transportErrors()
    {
        QFETCH(Op, op);
        QFETCH(QString, fault);
        QFETCH(bool, throws);
        SimProcess sim;
        // Silent: the greeting is answered, then nothing. Dropped: closed after the next line.
        QVERIFY2(sim.start({fault, fault == u"--silent-after" ? "1" : "2"}), qPrintable(sim.error()));
        target(sim.port());
        ConnectionState::update([](ConnectionValues& v) { v.PasswordAccepted = true; });
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QString clockReply = QStringLiteral("untouched");
        bool threw = false;
        bool result = true;
        QString text;
        try {
            switch (op) {
            case Op::Status:
                f.session.Device_EnDis();
                break;
            case Op::Device:
                result = f.session.EnableDev_pack(0);
                break;
            case Op::PasswordBatch:
                result = f.session.PasTest_packworks("pw");
                break;
            case Op::PasswordInteractive: {
                const auto r = f.session.PasTest_Connect("pw");
                result = r.outcome != AgentSession::PasswordOutcome::TransportFailed;
                text = r.errorText;
                QVERIFY(ConnectionState::snapshot().PasswordAccepted); // unchanged
                break;
            }
            case Op::Clock:
                result = f.session.Timework_pack(clockReply);
                break;
            case Op::Restart:
                result = f.session.Restart_Packwork();
                break;
            case Op::TurnOff:
                result = f.session.TURNOFF_Packwork();
                break;
            case Op::CloseBatch:
                // The agent has gone: the first exchange notices, the close then fails.
                try {
                    f.session.Device_EnDis();
                } catch (const TransportError&) {
                }
                result = f.session.CloseConnect_Packwork();
                break;
            case Op::Close:
                try {
                    f.session.Device_EnDis();
                } catch (const TransportError&) {
                }
                f.session.Close_Connect();
                result = false;
                break;
            }
        } catch (const TransportError& e) {
            threw = true;
            text = e.text();
        }
        QCOMPARE(threw, throws);
        QVERIFY(!result || threw);
        QCOMPARE(clockReply, QStringLiteral("untouched"));
        if (fault == u"--silent-after" && (throws || op == Op::PasswordInteractive))
            QCOMPARE(text, QStringLiteral("Read Timeout"));
        if (fault == u"--drop-after" && (throws || op == Op::PasswordInteractive))
            QVERIFY2(text.contains(QLatin1String("closed")) || text.contains(QLatin1String("reset")), qPrintable(text));
    }

    // The read timeout: about a second of silence, and a clear text.
    void readTimeoutDuration()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--silent-after", "1"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.Device_EnDis());
        const qint64 ms = timer.elapsed();
        QVERIFY2(ms >= 950 && ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY(f.session.isConnected()); // the connection stays open
    }

    void overLongReply()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--long-line"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        try {
            f.session.Device_EnDis();
            QFAIL("no error");
        } catch (const TransportError& e) {
            QCOMPARE(e.text(), QStringLiteral("Max line length exceeded."));
        }
    }

    void resetByAgent()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--reset-after", "2"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.EnableDev_pack(0));
        QVERIFY(!f.session.isConnected());
        QVERIFY(f.session.ASer_Connect()); // and the next connect works
    }

    // A reply that comes after its exchange timed out is not taken as the
    // reply to the next command.
    void lateReplyDiscarded()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--delay-ms", "1300", "--status", "0101"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        f.session.client().setReadTimeoutMs(3000);
        QVERIFY(f.session.ASer_Connect());
        f.session.client().setReadTimeoutMs(1000);
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.EnableDev_pack(4)); // reply comes at 1.3 s
        QTest::qWait(600);
        f.session.client().setReadTimeoutMs(3000);
        QCOMPARE(f.session.Device_EnDis(), parseStatus("0101"));
    }

    // What happens around a command on the wire, with a scripted agent: a
    // line still under way when the next command goes out is waited for and
    // dropped; one that never ends, like a reply that stops in the middle,
    // closes the connection (its rest would be read as the next reply).
    void lineUnderWayAroundACommand_data()
    {
        QTest::addColumn<int>("script");
        QTest::addColumn<QString>("first");  // reply to "4#status", or the error's text
        QTest::addColumn<QString>("second"); // reply to "3#StopCD", or the error's text
        QTest::addColumn<bool>("connectedAfter");
        QTest::newRow("unasked line under way, then ended") << int(Script::UnaskedLineEnds) << "0101"
                                                            << "Command - Ok" << true;
        QTest::newRow("unasked line that never ends")
            << int(Script::UnaskedLineStops) << "0101" << AgentClient::kUnfinishedReplyText << false;
        QTest::newRow("reply stops in the middle")
            << int(Script::ReplyStops) << AgentClient::kUnfinishedReplyText << "Not connected." << false;
    }
    void lineUnderWayAroundACommand()
    {
        QFETCH(int, script);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, connectedAfter);
        ScriptedAgent agent{Script(script)};
        AgentClient client;
        auto lease = client.lease();
        client.connectTo(lease, QStringLiteral("127.0.0.1"), agent.port());
        const auto exchange = [&](const char* line) {
            try {
                return client.exchange(lease, QString::fromLatin1(line));
            } catch (const TransportError& e) {
                return e.text();
            }
        };
        QCOMPARE(exchange("4#status"), first);
        QCOMPARE(exchange("3#StopCD"), second);
        QCOMPARE(client.isConnected(), connectedAfter);
    }

    // A second user while an exchange runs is refused, and nothing interleaves.
    void overlappingUsersRefused()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--delay-ms", "400", "--status", "0101"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        QVERIFY(f.session.ASer_Connect());
        f.names.clear();
        std::atomic<bool> started{false};
        DeviceStates got;
        QString workerError;
        std::thread worker([&] {
            started = true;
            try {
                got = f.session.Device_EnDis();
            } catch (const TransportError& e) {
                workerError = e.text();
            }
        });
        while (!started)
            std::this_thread::yield();
        QTest::qWait(100);
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.EnableDev_pack(0));
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.Exchange("4#status"));
        QVERIFY(!f.session.PasTest_packworks("x"));
        QVERIFY(!f.session.ASer_Connect());
        QString reply = QStringLiteral("kept");
        QVERIFY(!f.session.Timework_pack(reply));
        QCOMPARE(reply, QStringLiteral("kept"));
        QCOMPARE(f.session.PasTest_Connect("x").outcome, AgentSession::PasswordOutcome::TransportFailed);
        worker.join();
        QVERIFY2(workerError.isEmpty(), qPrintable(workerError));
        QCOMPARE(got, parseStatus("0101"));
        QCOMPARE(sim.transcript(), (QList<QByteArray>{"Hello", "4#status"}));
        QVERIFY(f.session.EnableDev_pack(0)); // free again
    }

    // abort() from another thread ends a blocked read at once.
    void abortWakesBlockedRead()
    {
        SimProcess sim;
        QVERIFY2(sim.start({"--silent-after", "1"}), qPrintable(sim.error()));
        target(sim.port());
        Fixture f;
        f.session.client().setReadTimeoutMs(20000);
        QVERIFY(f.session.ASer_Connect());
        QElapsedTimer timer;
        timer.start();
        std::thread aborter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            f.session.abort();
        });
        QVERIFY_THROWS_EXCEPTION(TransportError, f.session.Device_EnDis());
        aborter.join();
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(!f.session.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestAgentSession)
#include "test_agent_session.moc"
