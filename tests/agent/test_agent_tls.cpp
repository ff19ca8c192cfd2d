// Pinned computers over TLS: the pin file's text, and real TLS through
// stunnel4 on loopback in front of the agent simulator (the way a site puts
// TLS in front of an agent that cannot speak it).

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "SimProcess.h"
#include "TlsTunnel.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "agent/TlsPinFile.h"
#include "agent/TlsPins.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "platform/Clock.h"
#include "platform/IMacLookup.h"
#include "platform/INameResolver.h"

using namespace zelmora;
using zelmora::testing::readTranscript;
using zelmora::testing::SimProcess;
using zelmora::testing::StunnelProcess;
using zelmora::testing::TestKey;
using zelmora::testing::WireRelay;

namespace {

const QByteArray kOtherKey(64, 'a');

struct Agent {
    SimProcess sim;
    TestKey key;
    StunnelProcess tunnel;
    bool start(const QStringList& args = {})
    {
        if (!sim.start(args))
            return false;
        return tunnel.start(key, sim.port());
    }
};

// A session aimed at 127.0.0.1:port of its own state, pinned to pin.
struct Client {
    ConnectionStore store;
    AgentSession session;
    Client(int port, const QByteArray& pin)
    {
        session.useState(store);
        store.update([&](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("127.0.0.1");
            v.CurrentPort = port;
        });
        session.tlsPinFor = [pin](const ConnectionValues&) { return pin; };
    }
};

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

QStringList transcriptText(const SimProcess& sim)
{
    QStringList lines;
    for (const QByteArray& l : readTranscript(sim.transcriptPath()))
        lines << QString::fromLatin1(l);
    return lines;
}

} // namespace

class TestAgentTls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageTable::fill(MessageLanguage::English);
        if (testing::stunnelProgram().isEmpty())
            QSKIP("stunnel4 is not installed (scripts/deps.sh installs it)");
    }

    void pinFileLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("pins");
        QTest::addColumn<QString>("error");
        const QByteArray fp(64, 'b');
        QTest::newRow("address") << QByteArray("10.1.2.3:2046 " + fp + "\n") << 1 << QString();
        QTest::newRow("name, CR LF, comment, blank")
            << QByteArray("# site pins\r\n\r\npc-07:5000 " + fp + "\r\n") << 1 << QString();
        QTest::newRow("no end of line") << QByteArray("pc:1 " + fp) << 1 << QString();
        QTest::newRow("upper-case hex") << QByteArray("pc:1 " + fp.toUpper() + "\n") << 0
                                        << QStringLiteral("line 1: the fingerprint");
        QTest::newRow("short hex") << QByteArray("pc:1 " + fp.left(63) + "\n") << 0
                                   << QStringLiteral("line 1: the fingerprint");
        QTest::newRow("no port") << QByteArray("pc " + fp + "\n") << 0 << QStringLiteral("line 1: the computer");
        QTest::newRow("port 0") << QByteArray("pc:0 " + fp + "\n") << 0 << QStringLiteral("line 1: the computer");
        QTest::newRow("port 65536") << QByteArray("pc:65536 " + fp + "\n") << 0
                                    << QStringLiteral("line 1: the computer");
        QTest::newRow("no fingerprint") << QByteArray("\npc:1\n") << 0 << QStringLiteral("line 2: no fingerprint");
        QTest::newRow("twice, other case") << QByteArray("PC:1 " + fp + "\npc:1 " + fp + "\n") << 1
                                           << QStringLiteral("line 2: the computer is pinned twice");
    }
    void pinFileLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, pins);
        QFETCH(QString, error);
        const tls::ParsedPins parsed = tls::parsePins(text);
        QCOMPARE(parsed.book.entries().size(), pins);
        if (error.isEmpty())
            QVERIFY2(parsed.errors.isEmpty(), qPrintable(parsed.errors.join(u'|')));
        else
            QVERIFY2(!parsed.errors.isEmpty() && parsed.errors.first().startsWith(error),
                     qPrintable(parsed.errors.join(u'|')));
        if (parsed.errors.isEmpty())
            QCOMPARE(tls::parsePins(tls::formatPins(parsed.book)).book.entries().size(), pins);
    }

    void hostPortText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host alone") << "pc-07"
                                    << "pc-07" << 2046;
        QTest::newRow("with port") << "10.0.0.5:5001"
                                   << "10.0.0.5" << 5001;
        QTest::newRow("empty") << ""
                               << "" << 0;
        QTest::newRow("empty host") << ":5001"
                                    << "" << 0;
        QTest::newRow("bad port") << "pc:50x1"
                                  << "" << 0;
        QTest::newRow("blank in name") << "pc 7"
                                       << "" << 0;
        QTest::newRow("line break") << "pc\n7:1"
                                    << "" << 0;
    }
    void hostPortText()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto hp = tls::parseHostPort(text, 2046);
        QCOMPARE(hp.has_value(), port != 0);
        if (hp) {
            QCOMPARE(hp->host, host);
            QCOMPARE(hp->port, port);
        }
    }

    // Pinning through the file: kept under the folder, 0660, the lookup
    // by address first and then by name, removal, and a damaged file that
    // stops every connect instead of letting a pinned computer be reached
    // in plain text.
    void pinFileInTheDataFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tlspins.txt"));
        const QByteArray a(64, 'a'), b(64, 'b');
        tls::setPin(path, QStringLiteral("10.0.0.5"), 2046, a);
        tls::setPin(path, QStringLiteral("pc-07"), 2046, b);
        tls::setPin(path, QStringLiteral("10.0.0.5"), 2046, b); // replaces
        struct stat st {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(unsigned(st.st_mode & 07777), 0660u);
        tls::PinBook book = tls::loadPins(path);
        QCOMPARE(book.entries().size(), 2);
        QCOMPARE(book.findFor(QStringLiteral("10.0.0.5"), QStringLiteral("pc-07"), 2046).value(), b);
        QCOMPARE(book.findFor(QStringLiteral("10.0.0.9"), QStringLiteral("PC-07"), 2046).value(), b);
        QVERIFY(!book.findFor(QStringLiteral("10.0.0.5"), QString(), 2047));
        QVERIFY(tls::removePin(path, QStringLiteral("pc-07"), 2046));
        QVERIFY(!tls::removePin(path, QStringLiteral("pc-07"), 2046));
        QCOMPARE(tls::loadPins(path).entries().size(), 1);
        QVERIFY_THROWS_EXCEPTION(IoError, tls::setPin(path, QStringLiteral("pc"), 1, "not-hex"));

        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("pc-08:2046 zz\n");
        f.close();
        QVERIFY_THROWS_EXCEPTION(IoError, tls::loadPins(path));
        QVERIFY_THROWS_EXCEPTION(IoError, tls::setPin(path, QStringLiteral("pc"), 1, a));

        // The session's own lookup reads the data folder's file.
        const QString oldDir = DataDir();
        setDataDir(dir.path());
        QCOMPARE(tls::pinFilePath(), path);
        ConnectionStore store;
        AgentSession session;
        session.useState(store);
        store.update([](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("127.0.0.1");
            v.CurrentPort = 1;
        });
        QVERIFY(!session.ASer_Connect());
        QVERIFY2(session.lastTlsRefusal().startsWith(QStringLiteral("The file of pinned TLS keys cannot be used")),
                 qPrintable(session.lastTlsRefusal()));
        setDataDir(oldDir);
    }

    // The right key: the whole protocol runs inside TLS.
    void pinnedComputerTalksOverTls()
    {
        Agent agent;
        QVERIFY2(agent.start({QStringLiteral("--name"), QStringLiteral("PC-TLS")}),
                 qPrintable(agent.sim.error() + agent.tunnel.error()));
        Client c(agent.tunnel.port(), agent.key.fingerprint());
        QVERIFY(c.session.ASer_Connect());
        QVERIFY(c.session.client().isTls());
        QCOMPARE(c.store.snapshot().AgentComputerName, QStringLiteral("PC-TLS"));
        QVERIFY(c.session.EnableDev_pack(1));
        QVERIFY(c.session.CloseConnect_Packwork());
        QTRY_VERIFY(transcriptText(agent.sim).contains(QStringLiteral("QUIT")));
        QVERIFY(transcriptText(agent.sim).contains(QStringLiteral("Hello")));
        QVERIFY(c.session.lastTlsRefusal().isEmpty());
    }

    // A key that is not the pin, and a pinned port that speaks plain text:
    // refused with a message naming what was expected and what came, and
    // the agent receives no line at all.
    void wrongKeyOrNoTlsIsRefused_data()
    {
        QTest::addColumn<bool>("plainPort");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("another key") << false << QStringLiteral("showed a TLS key that is not the one pinned");
        QTest::newRow("plain text on the pinned port") << true << QStringLiteral("no TLS connection could be made");
    }
    void wrongKeyOrNoTlsIsRefused()
    {
        QFETCH(bool, plainPort);
        QFETCH(QString, refusal);
        Agent agent;
        QVERIFY2(agent.start(), qPrintable(agent.sim.error() + agent.tunnel.error()));
        const QByteArray pin = plainPort ? agent.key.fingerprint() : kOtherKey;
        Client c(plainPort ? agent.sim.port() : agent.tunnel.port(), pin);
        QVERIFY(!c.session.ASer_Connect());
        QVERIFY(!c.session.isConnected());
        const QString text = c.session.lastTlsRefusal();
        QVERIFY2(text.contains(refusal), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("127.0.0.1:%1").arg(plainPort ? agent.sim.port() : agent.tunnel.port())));
        if (!plainPort) {
            QVERIFY(text.contains(QString::fromLatin1(kOtherKey)));
            QVERIFY(text.contains(QString::fromLatin1(agent.key.fingerprint())));
        }
        QTest::qWait(300);
        for (const QString& line : transcriptText(agent.sim))
            QVERIFY2(!line.contains(QStringLiteral("Hello")) && !line.contains(QStringLiteral("QUIT")),
                     qPrintable(line));

        MessageTable::fill(MessageLanguage::Russian);
        QVERIFY(!c.session.ASer_Connect());
        QVERIFY2(c.session.lastTlsRefusal().contains(QStringLiteral("TLS")) &&
                     !c.session.lastTlsRefusal().contains(refusal),
                 qPrintable(c.session.lastTlsRefusal()));
        MessageTable::fill(MessageLanguage::English);
    }

    // What crosses the wire for a pinned computer holds neither the
    // password nor a line of the protocol; the same exchange unpinned does
    // (the relay sees what a capture on the link would).
    void noPasswordOnTheWire()
    {
        const QString password = QStringLiteral("Wire-Secret-77");
        Agent agent;
        QVERIFY2(agent.start({QStringLiteral("--password"), password}),
                 qPrintable(agent.sim.error() + agent.tunnel.error()));
        for (const bool pinned : {true, false}) {
            WireRelay relay(pinned ? agent.tunnel.port() : agent.sim.port());
            Client c(relay.port(), pinned ? agent.key.fingerprint() : QByteArray());
            QVERIFY(c.session.ASer_Connect());
            QVERIFY(c.session.PasTest_packworks(password));
            QVERIFY(c.session.CloseConnect_Packwork());
            QTRY_VERIFY(relay.seen().contains(pinned ? QByteArray("\x17\x03\x03") : QByteArray("QUIT")));
            const QByteArray seen = relay.seen();
            QCOMPARE(seen.contains(password.toLatin1()), !pinned);
            QCOMPARE(seen.contains("Hello"), !pinned);
        }
    }

    // A batch run over a pinned computer with its key and one with another
    // key: the first is switched over TLS, the second fails with the refusal
    // on one log line and receives nothing.
    void batchRunOverPinnedComputers()
    {
        Agent good, other;
        QVERIFY2(good.start(), qPrintable(good.sim.error() + good.tunnel.error()));
        QVERIFY2(other.start(), qPrintable(other.sim.error() + other.tunnel.error()));
        AgentSession session;
        session.tlsPinFor = [&](const ConnectionValues& v) {
            return v.CurrentPort == good.tunnel.port() ? good.key.fingerprint() : kOtherKey;
        };
        AddressDiscovery discovery(std::make_shared<LoopbackResolver>(), std::make_shared<PresentMac>());
        SessionPackAgent agent(session, discovery);
        NoSleep sleeper;
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, true};
        const QList<PackRow> rows = {{true, "127.0.0.1", "", QString::number(good.tunnel.port()), ""},
                                     {true, "127.0.0.1", "", QString::number(other.tunnel.port()), ""}};
        QStringList log;
        PackRun(agent, sleeper, [&log](const LogLine& line) { log << line.text(); }).run({rows, o});
        const QString text = log.join(u'\n');
        QVERIFY2(text.contains(QStringLiteral("connect - Ok")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("showed a TLS key that is not the one pinned")), qPrintable(text));
        QTRY_COMPARE(transcriptText(good.sim), (QStringList{"Hello", "3#StartCD", "QUIT"}));
        QTest::qWait(200);
        QVERIFY(transcriptText(other.sim).isEmpty());
        for (const QString& line : log)
            QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    }

    // Trust on first use reads the key and sends nothing.
    void probeReadsTheKeyAndSendsNothing()
    {
        Agent agent;
        QVERIFY2(agent.start(), qPrintable(agent.sim.error() + agent.tunnel.error()));
        QCOMPARE(AgentClient::probeTlsKey(QStringLiteral("127.0.0.1"), agent.tunnel.port(), 5000),
                 agent.key.fingerprint());
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 AgentClient::probeTlsKey(QStringLiteral("127.0.0.1"), agent.sim.port(), 5000));
        QTest::qWait(300);
        QVERIFY(transcriptText(agent.sim).filter(QStringLiteral("Hello")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAgentTls)
#include "test_agent_tls.moc"
