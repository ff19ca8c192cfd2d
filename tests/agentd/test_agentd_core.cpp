// The agent's core without sockets: the clock texts consoles send, the
// password hash, the refused-password limit on an injected clock, the wanted
// state file, the configuration file, and the conversation as bytes in and
// bytes out.

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "agent/Protocol.h"
#include "agentd/AgentConfig.h"
#include "agentd/AgentConversation.h"
#include "agentd/AgentJournal.h"
#include "agentd/AttemptLimiter.h"
#include "agentd/ClockText.h"
#include "agentd/ConnectionSession.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/MemoryDeviceControl.h"
#include "agentd/MemorySystemControl.h"
#include "agentd/PasswordHash.h"
#include "agentd/WantedState.h"
#include "records/SafeFile.h"

using namespace zelmora;
using namespace zelmora::agentd;

namespace {

class ManualClock : public IClock {
public:
    std::int64_t tickMs() override { return now; }
    QDateTime nowUtc() override { return QDateTime::fromMSecsSinceEpoch(now, Qt::UTC); }
    std::int64_t now = 1000;
};

class ListJournal : public IAgentJournal {
public:
    void write(JournalPriority, const QByteArray& peer, const QString& message) override
    {
        std::lock_guard lock(mutex);
        entries << QString::fromLatin1(peer) + QStringLiteral(": ") + message;
    }
    QStringList all()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::mutex mutex;
    QStringList entries;
};

// Four device classes in memory behind the enforcer, and all a conversation needs.
struct Agent {
    explicit Agent(const QByteArray& password = {}, const QString& stateFile = {})
        : devices({&memory[0], &memory[1], &memory[2], &memory[3]}, stateFile),
          limiter(clock, 5, 60000), context{"LNX-1", password.isEmpty() ? QByteArray() : hashPassword(password),
                                            devices, system,
                                            limiter, journal}
    {
        devices.start();
    }
    std::array<MemoryDeviceControl, 4> memory;
    DeviceEnforcer devices;
    MemorySystemControl system;
    ManualClock clock;
    AttemptLimiter limiter;
    ListJournal journal;
    AgentContext context;
};

QByteArray talk(ConnectionSession& session, const QByteArray& wire)
{
    return session.receive(wire.constData(), wire.size());
}

} // namespace

class TestAgentdCore : public QObject {
    Q_OBJECT

private slots:
    void clockTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order");        // 0 month first, 1 day first for a/b/yy
        QTest::addColumn<QString>("expected"); // ISO, empty: refused
        // What the console sends with its users' regional settings.
        QTest::newRow("ru") << "19.06.2009 14:05:33" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("de short year") << "19.06.09 14:05:33" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("en_US") << "6/19/09 2:05:33 PM" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("en_US midnight hour") << "6/19/09 12:05:33 AM" << 0 << "2009-06-19T00:05:33Z";
        QTest::newRow("en_US noon") << "6/19/09 12:05:33 PM" << 0 << "2009-06-19T12:05:33Z";
        QTest::newRow("en_GB") << "19/06/2009 14:05:33" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("slash ambiguous month first") << "3/4/09 1:00:00 AM" << 0 << "2009-03-04T01:00:00Z";
        QTest::newRow("slash ambiguous day first") << "3/4/2009 01:00:00" << 1 << "2009-04-03T01:00:00Z";
        QTest::newRow("ISO") << "2009-06-19 14:05:33" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("hu dots") << "2009. 06. 19. 14:05:33" << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("date alone at midnight") << "19.06.2009" << 0 << "2009-06-19T00:00:00Z";
        QTest::newRow("lower-case p.m.") << "6/19/09 2:05:33 p.m." << 0 << "2009-06-19T14:05:33Z";
        QTest::newRow("no seconds") << "19.06.2009 14:05" << 0 << "2009-06-19T14:05:00Z";
        QTest::newRow("31 February") << "31.02.2009 14:05:33" << 0 << "";
        QTest::newRow("hour 25") << "19.06.2009 25:05:33" << 0 << "";
        QTest::newRow("13 PM") << "6/19/09 13:05:33 PM" << 0 << "";
        QTest::newRow("words") << "status" << 0 << "";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("too many numbers") << "1.2.2009 1:2:3:4" << 0 << "";
        QTest::newRow("huge number") << "19.06.200999 14:05:33" << 0 << "";
        QTest::newRow("three-digit year") << "19.06.209 14:05:33" << 0 << "";
        QTest::newRow("before 1970") << "19.06.1969 14:05:33" << 0 << "";
    }
    void clockTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, order);
        QFETCH(QString, expected);
        const auto parsed = parseClockText(text, order == 0 ? SlashDateOrder::MonthFirst : SlashDateOrder::DayFirst);
        QCOMPARE(parsed ? parsed->toString(Qt::ISODate) : QString(), expected);
    }

    // Whatever the console's locale, what it sends is read back as the time it meant.
    void clockTextsOfEveryLocale()
    {
        const QDateTime utc(QDate(2009, 6, 19), QTime(14, 5, 33), Qt::UTC);
        int read = 0;
        QStringList wrong;
        for (const QLocale& locale :
             QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            const QString text = protocol::clockText(utc, locale);
            bool latinDigits = true;
            for (QChar c : text)
                latinDigits = latinDigits && (!c.isDigit() || c.unicode() < 128);
            if (!latinDigits)
                continue; // digits of another script: the agent takes ASCII digits only
            const auto parsed = parseClockText(text);
            if (parsed && *parsed == utc)
                ++read;
            else
                wrong << locale.name() + QStringLiteral(": ") + text;
        }
        // Locales with a month name or an hour marker other than AM/PM in
        // their short formats are not read; they must stay the exception.
        QVERIFY2(read > 300, qPrintable(QString::number(read)));
        for (const QString& w : wrong)
            QVERIFY2(!w.startsWith(QLatin1String("ru_")) && !w.startsWith(QLatin1String("en_")) &&
                         !w.startsWith(QLatin1String("de_")),
                     qPrintable(w));
    }

    void passwordHash()
    {
        const QByteArray hash = hashPassword("secret");
        QVERIFY(hash.startsWith("$y$"));
        QVERIFY(!hash.contains("secret"));
        QVERIFY(hashPassword("secret") != hash); // salted
        QVERIFY(verifyPassword("secret", hash));
        QVERIFY(!verifyPassword("Secret", hash));
        QVERIFY(!verifyPassword("", hash));
        QVERIFY(!verifyPassword("secret", ""));
        QVERIFY(!verifyPassword("secret", "*"));
        QVERIFY(!verifyPassword("secret", "$y$garbage"));
        QVERIFY(!verifyPassword("secret", "secret")); // a password in the file is no hash
    }

    void attemptLimiter()
    {
        ManualClock clock;
        AttemptLimiter limiter(clock, 5, 60000);
        for (int i = 1; i < 5; ++i) {
            QVERIFY(limiter.mayTry("10.0.0.5"));
            QVERIFY(!limiter.refused("10.0.0.5"));
        }
        QVERIFY(limiter.refused("10.0.0.5")); // the fifth starts the lockout
        QVERIFY(!limiter.mayTry("10.0.0.5"));
        QVERIFY(limiter.mayTry("10.0.0.6")); // another address is not touched
        clock.now += 59999;
        QVERIFY(!limiter.mayTry("10.0.0.5"));
        clock.now += 1;
        QVERIFY(limiter.mayTry("10.0.0.5"));
        QVERIFY(!limiter.refused("10.0.0.5")); // a fresh count after the lockout
        limiter.accepted("10.0.0.5");
        for (int i = 1; i < 5; ++i)
            QVERIFY(!limiter.refused("10.0.0.5"));
    }

    // A flood of addresses does not grow the table past its bound, and a
    // locked address stays locked through it.
    void attemptLimiterBounded()
    {
        ManualClock clock;
        AttemptLimiter limiter(clock, 1, 60000);
        QVERIFY(limiter.refused("locked"));
        for (int i = 0; i < AttemptLimiter::kMaxAddresses * 2; ++i) {
            ++clock.now;
            limiter.mayTry(QByteArray::number(i));
            limiter.refused(QByteArray::number(i));
        }
        QVERIFY(!limiter.mayTry("locked"));
        QVERIFY(!limiter.mayTry("newcomer")); // full of running lockouts
        clock.now += 60000;
        QVERIFY(limiter.mayTry("locked"));
        QVERIFY(limiter.mayTry("newcomer"));
    }

    void wantedStateFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("wanted-state");
        QCOMPARE(WantedState::load(path).blocked, (std::array<bool, 4>{}));
        WantedState s;
        s.blocked = {true, false, false, true};
        s.save(path);
        QCOMPARE(SafeFile::readAll(path, 4096),
                 QByteArray("cdrom=blocked\nfloppy=enabled\nflash=enabled\nflash_write=blocked\n"));
        QCOMPARE(WantedState::load(path).blocked, s.blocked);
        // Unknown keys and values are ignored; what is missing is enabled.
        QCOMPARE(WantedState::fromText("floppy = blocked\nflash=maybe\nother=blocked\n").blocked,
                 (std::array<bool, 4>{false, true, false, false}));
    }

    // A command stores the wanted state before the devices change; start()
    // applies it again, also to classes a crash left half done.
    void enforcerKeepsWantedState()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("wanted-state");
        {
            Agent agent({}, path);
            QString error;
            QVERIFY(agent.devices.set(DeviceClass::Fdd, true, error));
            QVERIFY(agent.devices.set(DeviceClass::FlashWrite, true, error));
            QCOMPARE(agent.devices.statusText(), QByteArray("1001"));
            agent.memory[1].failWith("device busy");
            QVERIFY(!agent.devices.set(DeviceClass::Fdd, false, error));
            QCOMPARE(error, QStringLiteral("device busy"));
        }
        Agent again({}, path);
        // The failed enable was still wanted: at start the floppy is enabled.
        QCOMPARE(again.devices.statusText(), QByteArray("0001"));
        // A device event applies what is wanted blocked once more.
        const int before = again.memory[3].blockCalls();
        QVERIFY(again.devices.reapply().isEmpty());
        QCOMPARE(again.memory[3].blockCalls(), before + 1);
        QCOMPARE(again.memory[1].blockCalls(), 0);
        // The status is what the devices say, not what was asked.
        QString error;
        again.memory[3].enable(error);
        QCOMPARE(again.devices.statusText(), QByteArray("0000"));
    }

    void enforcerStateNotWritable()
    {
        Agent agent({}, QStringLiteral("/proc/no-such-folder/wanted-state"));
        QString error;
        QVERIFY(!agent.devices.set(DeviceClass::CdRom, true, error));
        QVERIFY2(error.startsWith(QLatin1String("cannot store the wanted state")), qPrintable(error));
        QCOMPARE(agent.devices.statusText(), QByteArray("0000"));
    }

    void configParse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error"); // empty: parses
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("all keys") << QByteArray("# comment\n[General]\nListenAddress=10.0.0.1\nPort=2047\n"
                                                "ComputerName=Зал 1\nPasswordHash=$y$x\nStateDirectory=/tmp/s\n"
                                                "MaxLineLength=512\nIdleTimeout=30\nLoginTimeout=10\n"
                                                "MaxConnections=3\nPasswordAttempts=4\nPasswordLockout=90\n"
                                                "SlashDateOrder=DayFirst\nTlsCertificate=/k/c.pem\n"
                                                "TlsKey=/k/k.pem\nRequireTls=yes\n[Other]\nPort=zzz\n")
                                  << "";
        QTest::newRow("port zero") << QByteArray("[General]\nPort=0\n")
                                   << "line 2: Port must be a number from 1 to 65535";
        QTest::newRow("port text") << QByteArray("[General]\nPort=ssh\n")
                                   << "line 2: Port must be a number from 1 to 65535";
        QTest::newRow("name for address") << QByteArray("[General]\nListenAddress=localhost\n")
                                          << "line 2: ListenAddress must be a dotted IPv4 address";
        QTest::newRow("unknown key") << QByteArray("[General]\nPasword=x\n") << "line 2: unknown key Pasword";
        QTest::newRow("no equals") << QByteArray("\n[General]\nPort\n") << "line 3: not a key=value line";
        QTest::newRow("relative state") << QByteArray("[General]\nStateDirectory=var\n")
                                        << "line 2: StateDirectory must be an absolute path";
        QTest::newRow("date order") << QByteArray("[General]\nSlashDateOrder=yes\n")
                                    << "line 2: SlashDateOrder must be MonthFirst or DayFirst";
        QTest::newRow("relative key") << QByteArray("[General]\nTlsKey=agent.key\n")
                                      << "line 2: TlsKey must be an absolute path";
        QTest::newRow("tls maybe") << QByteArray("[General]\nRequireTls=maybe\n")
                                   << "line 2: RequireTls must be true or false";
        QTest::newRow("tiny line cap") << QByteArray("[General]\nMaxLineLength=10\n")
                                       << "line 2: MaxLineLength must be a number from 64 to 65536";
    }
    void configParse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString why;
        const auto config = AgentConfig::parse(text, why);
        QCOMPARE(why, error);
        QCOMPARE(config.has_value(), error.isEmpty());
        if (config && text.contains("Port=2047")) {
            QCOMPARE(config->listenAddress, QStringLiteral("10.0.0.1"));
            QCOMPARE(config->port, 2047);
            QCOMPARE(config->computerName, QStringLiteral("Зал 1"));
            QCOMPARE(config->passwordHash, QByteArray("$y$x"));
            QCOMPARE(config->maxConnections, 3);
            QCOMPARE(config->passwordLockoutSec, 90);
            QCOMPARE(config->tlsCertificate, QStringLiteral("/k/c.pem"));
            QCOMPARE(config->tlsKey, QStringLiteral("/k/k.pem"));
            QVERIFY(config->requireTls);
            QCOMPARE(config->slashDateOrder, SlashDateOrder::DayFirst);
        } else if (config) {
            QCOMPARE(config->port, 2046);
            QCOMPARE(config->listenAddress, QStringLiteral("0.0.0.0"));
            QCOMPARE(config->passwordAttempts, 5);
            QCOMPARE(config->passwordLockoutSec, 60);
        }
    }

    void configPasswordHash_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("new file") << QByteArray() << QByteArray("[General]\nPasswordHash=H\n");
        QTest::newRow("replaced, rest kept")
            << QByteArray("# mine\n[General]\nPort=2047\nPasswordHash=old\nComputerName=X\n")
            << QByteArray("# mine\n[General]\nPort=2047\nPasswordHash=H\nComputerName=X\n");
        QTest::newRow("added to General") << QByteArray("[Other]\nA=1\n[General]\nPort=1\n")
                                          << QByteArray("[Other]\nA=1\n[General]\nPasswordHash=H\nPort=1\n");
        QTest::newRow("no General") << QByteArray("Port=1\n") << QByteArray("[General]\nPasswordHash=H\nPort=1\n");
        QTest::newRow("twice: one left") << QByteArray("[General]\nPasswordHash=a\nPasswordHash=b\n")
                                         << QByteArray("[General]\nPasswordHash=H\n");
        QTest::newRow("other group's kept") << QByteArray("[General]\n[Other]\nPasswordHash=a\n")
                                            << QByteArray("[General]\nPasswordHash=H\n[Other]\nPasswordHash=a\n");
    }
    void configPasswordHash()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QCOMPARE(AgentConfig::withPasswordHash(before, "H"), after);
    }

    void configStoredPrivate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("agent.conf");
        AgentConfig::storePasswordHash(path, "H1");
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
        ::chmod(QFile::encodeName(path).constData(), 0644);
        AgentConfig::storePasswordHash(path, "H2");
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0600u);
        QString error;
        QCOMPARE(AgentConfig::load(path, error)->passwordHash, QByteArray("H2"));
    }

    // The conversation as bytes: split anywhere, several lines in one read,
    // CR LF or LF alone.
    void sessionBytes()
    {
        Agent agent("pw");
        ConnectionSession session(agent.context, "10.0.0.5", 1024);
        QCOMPARE(talk(session, "Hel"), QByteArray());
        QCOMPARE(talk(session, "lo\r"), QByteArray());
        QCOMPARE(talk(session, "\n3#StopCD\npw\r\n3#stopcd\r\n4#sta"), QByteArray("1-LNX-1\r\nPassword - Error\r\n"
                                                                                  "Password - Ok\r\nCommand - Ok\r\n"));
        QCOMPARE(talk(session, "tus\r\nQUIT\r\n4#status\r\n"), QByteArray("0100\r\n"));
        QVERIFY(session.ended());
        QCOMPARE(session.endReason(), QString());
        QCOMPARE(talk(session, "4#status\r\n"), QByteArray());
        // The password itself never reaches the journal.
        for (const QString& e : agent.journal.all())
            QVERIFY2(!e.contains(QLatin1String("pw")) || e.contains(QLatin1String("password")), qPrintable(e));
    }

    void sessionLineCap()
    {
        Agent agent;
        ConnectionSession session(agent.context, "10.0.0.5", 64);
        QCOMPARE(talk(session, QByteArray(64, 'x') + "\r\n"), QByteArray("Unknown command\r\n"));
        // No LF needed: the cap ends the connection while the line grows.
        QCOMPARE(talk(session, QByteArray(65, 'x')), QByteArray());
        QVERIFY(session.ended());
        QVERIFY(!session.endReason().isEmpty());
    }

    // Every command of the console and what the agent answers and does.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("system");
        QTest::newRow("StopCD") << QByteArray("3#StopCD") << QByteArray("Command - Ok") << QByteArray("0100") << "";
        QTest::newRow("StopFDD") << QByteArray("3#StopFDD") << QByteArray("Command - Ok") << QByteArray("1000") << "";
        QTest::newRow("StopUSB") << QByteArray("3#StopUSB") << QByteArray("Command - Ok") << QByteArray("0010") << "";
        QTest::newRow("StopUSBRead") << QByteArray("3#StopUSBRead") << QByteArray("Command - Ok") << QByteArray("0001")
                                     << "";
        QTest::newRow("letter case") << QByteArray("3#STOPUSB") << QByteArray("Command - Ok") << QByteArray("0010")
                                     << "";
        QTest::newRow("StartCD") << QByteArray("3#StartCD") << QByteArray("Command - Ok") << QByteArray("0000") << "";
        QTest::newRow("restart") << QByteArray("QUIT_1") << QByteArray("Command - Ok") << QByteArray("0000")
                                 << "restart";
        QTest::newRow("turn off") << QByteArray("QUIT_2") << QByteArray("Command - Ok") << QByteArray("0000")
                                  << "turn off";
        QTest::newRow("restart in capitals is unknown")
            << QByteArray("quit_1") << QByteArray("Unknown command") << QByteArray("0000") << "";
        QTest::newRow("clock") << QByteArray("4#19.06.2009 14:05:33")
                               << QByteArray("Command Time - Ok\rTime set to 19.06.2009 14:05:33") << QByteArray("0000")
                               << "clock 2009-06-19T14:05:33Z";
        QTest::newRow("clock not a time")
            << QByteArray("4#tomorrow") << QByteArray("Command Time - Error !") << QByteArray("0000") << "";
        QTest::newRow("status with blank")
            << QByteArray("4#status ") << QByteArray("Command Time - Error !") << QByteArray("0000") << "";
        QTest::newRow("unknown") << QByteArray("3#StopEverything") << QByteArray("Unknown command")
                                 << QByteArray("0000") << "";
    }
    void commands()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, status);
        QFETCH(QString, system);
        Agent agent;
        AgentConversation conversation(agent.context, "10.0.0.5");
        const auto r = conversation.handle(line);
        QCOMPARE(r.line.value_or("(none)"), reply);
        QVERIFY(!r.close);
        QCOMPARE(agent.devices.statusText(), status);
        QCOMPARE(agent.system.calls().join(u','), system);
        if (!system.isEmpty() || status != "0000")
            QVERIFY(!agent.journal.all().isEmpty());
    }

    // Refusals from the computer's services are the agent's failure texts;
    // the clock's is the one the console knows.
    void refusals()
    {
        Agent agent;
        agent.system.setRefuse(true);
        agent.memory[0].failWith("no such device");
        AgentConversation c(agent.context, "10.0.0.5");
        QCOMPARE(*c.handle("QUIT_1").line, QByteArray("Command - Error: refused"));
        QCOMPARE(*c.handle("4#19.06.2009 14:05:33").line, QByteArray("Command Time - Error !"));
        QCOMPARE(*c.handle("3#StopCD").line, QByteArray("Command - Error: no such device"));
    }

    // After 5 refused passwords the address gets no attempt for 60 s, the
    // right password included; the greeting still answers.
    void passwordLockout()
    {
        Agent agent("pw");
        {
            AgentConversation c(agent.context, "10.0.0.5");
            for (int i = 0; i < 5; ++i)
                QCOMPARE(*c.handle("guess").line, QByteArray("Password - Error"));
        }
        AgentConversation c(agent.context, "10.0.0.5"); // a new connection does not help
        QCOMPARE(*c.handle("Hello").line, QByteArray("1-LNX-1"));
        QCOMPARE(*c.handle("pw").line, QByteArray("Password - Error"));
        QVERIFY(!c.authenticated());
        AgentConversation other(agent.context, "10.0.0.6");
        QCOMPARE(*other.handle("pw").line, QByteArray("Password - Ok"));
        agent.clock.now += 60000;
        QCOMPARE(*c.handle("pw").line, QByteArray("Password - Ok"));
        QCOMPARE(*c.handle("4#status").line, QByteArray("0000"));
    }
};

QTEST_GUILESS_MAIN(TestAgentdCore)
#include "test_agentd_core.moc"
