// The ICMP engine's own parts: the helper's line protocol (both directions,
// strictly) and its line framing, the helper's rate limit, the reading of raw
// ICMP packets, the destinations the helper refuses, the helper program
// itself, and real echoes on loopback where this user may send them.
#include "platform/IcmpDestinationRule.h"
#include "platform/IcmpEngine.h"
#include "platform/IcmpHelperEngine.h"
#include "platform/IcmpHelperProcess.h"
#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpLineReader.h"
#include "platform/IcmpPacket.h"
#include "platform/IcmpRateLimit.h"
#include "platform/IcmpSocketEngine.h"
#include "platform/IcmpUserBudget.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace zelmora;

Q_DECLARE_METATYPE(EchoResult::Kind)

namespace {

const QString helperPath = QStringLiteral(ZELMORA_BINARY_DIR "/src/icmphelper/zelmora-icmp-helper");
constexpr std::uint32_t loopback = 0x7F000001;
constexpr std::uint32_t dest = (10u << 24) | (77u << 16) | (2u << 8) | 1u;
constexpr std::uint32_t router = (10u << 24) | (77u << 16) | 254u;

void put32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v)
{
    p[at] = std::uint8_t(v >> 24);
    p[at + 1] = std::uint8_t(v >> 16);
    p[at + 2] = std::uint8_t(v >> 8);
    p[at + 3] = std::uint8_t(v);
}

std::vector<std::uint8_t> ipHeader(std::uint32_t from, std::uint32_t to, std::uint8_t ttl)
{
    std::vector<std::uint8_t> h(20, 0);
    h[0] = 0x45;
    h[8] = ttl;
    h[9] = 1;
    put32(h, 12, from);
    put32(h, 16, to);
    return h;
}

// What a raw socket receives: an echo reply from `from`.
std::vector<std::uint8_t> rawReply(std::uint32_t from, std::uint16_t id, std::uint16_t seq, int payload)
{
    std::vector<std::uint8_t> p = ipHeader(from, 0x0A4D0001, 61);
    std::vector<std::uint8_t> icmp = icmp::buildEchoRequest(id, seq, payload);
    icmp[0] = icmp::TypeEchoReply;
    p.insert(p.end(), icmp.begin(), icmp.end());
    return p;
}

// A router's report quoting our echo (id, seq) sent to `to`.
std::vector<std::uint8_t> rawReport(std::uint8_t type, std::uint32_t from, std::uint32_t to, std::uint16_t id,
                                    std::uint16_t seq)
{
    std::vector<std::uint8_t> p = ipHeader(from, 0x0A4D0001, 64);
    std::vector<std::uint8_t> icmp(8, 0);
    icmp[0] = type;
    p.insert(p.end(), icmp.begin(), icmp.end());
    std::vector<std::uint8_t> inner = ipHeader(0x0A4D0001, to, 1);
    p.insert(p.end(), inner.begin(), inner.end());
    std::vector<std::uint8_t> echo = icmp::buildEchoRequest(id, seq, 0);
    p.insert(p.end(), echo.begin(), echo.begin() + 8);
    return p;
}

} // namespace

class TestIcmp : public QObject {
    Q_OBJECT
private slots:
    void requestLines_data();
    void requestLines();
    void requestRoundTrip();
    void resultLines_data();
    void resultLines();
    void rawPackets_data();
    void rawPackets();
    void rawPacketTruncations();
    void echoChecksum();
    void lineFraming_data();
    void lineFraming();
    void answerReaderGivesUpOnOverlongLine();
    void rateLimit();
    void userBudgetShared();
    void refusedDestinations_data();
    void refusedDestinations();

    void helperMissingMeansNotPermitted();
    void helperRefusesArguments();
    void helperAnswersBadLinesAndGoesOn();
    void loopbackEcho_data();
    void loopbackEcho();
};

void TestIcmp::requestLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << QByteArray("ECHO 10.77.0.2 64 1000 1 32") << true;
    QTest::newRow("limits") << QByteArray("ECHO 255.255.255.255 255 60000 65535 1024") << true;
    QTest::newRow("lowest") << QByteArray("ECHO 0.0.0.0 1 1 0 0") << true;
    QTest::newRow("name") << QByteArray("ECHO host-b 64 1000 1 32") << false;
    QTest::newRow("short form") << QByteArray("ECHO 10.1 64 1000 1 32") << false;
    QTest::newRow("octal") << QByteArray("ECHO 010.0.0.1 64 1000 1 32") << false;
    QTest::newRow("space in address") << QByteArray("ECHO 10.77.0.2  64 1000 1 32") << false;
    QTest::newRow("ttl 0") << QByteArray("ECHO 10.77.0.2 0 1000 1 32") << false;
    QTest::newRow("ttl 256") << QByteArray("ECHO 10.77.0.2 256 1000 1 32") << false;
    QTest::newRow("timeout 0") << QByteArray("ECHO 10.77.0.2 64 0 1 32") << false;
    QTest::newRow("timeout over") << QByteArray("ECHO 10.77.0.2 64 60001 1 32") << false;
    QTest::newRow("seq over") << QByteArray("ECHO 10.77.0.2 64 1000 65536 32") << false;
    QTest::newRow("payload over") << QByteArray("ECHO 10.77.0.2 64 1000 1 1025") << false;
    QTest::newRow("leading zero") << QByteArray("ECHO 10.77.0.2 064 1000 1 32") << false;
    QTest::newRow("sign") << QByteArray("ECHO 10.77.0.2 +64 1000 1 32") << false;
    QTest::newRow("negative") << QByteArray("ECHO 10.77.0.2 64 1000 -1 32") << false;
    QTest::newRow("trailing space") << QByteArray("ECHO 10.77.0.2 64 1000 1 32 ") << false;
    QTest::newRow("extra field") << QByteArray("ECHO 10.77.0.2 64 1000 1 32 7") << false;
    QTest::newRow("missing field") << QByteArray("ECHO 10.77.0.2 64 1000 1") << false;
    QTest::newRow("lower case") << QByteArray("echo 10.77.0.2 64 1000 1 32") << false;
    QTest::newRow("carriage return") << QByteArray("ECHO 10.77.0.2 64 1000 1 32\r") << false;
    QTest::newRow("nul") << QByteArray("ECHO 10.77.0.2\0 64 1000 1 32", 28) << false;
    QTest::newRow("shell text") << QByteArray("ECHO $(reboot) 64 1000 1 32") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("overlong") << (QByteArray("ECHO 10.77.0.2 64 1000 1 32") + QByteArray(300, ' ')) << false;
}

void TestIcmp::requestLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QString why;
    QCOMPARE(icmphelper::parseRequest(line, &why).has_value(), valid);
    QCOMPARE(why.isEmpty(), valid);
}

void TestIcmp::requestRoundTrip()
{
    EchoRequest r;
    r.destination = dest;
    r.ttl = 3;
    r.timeoutMs = 5000;
    r.sequence = 65535;
    r.payloadBytes = 0;
    const QByteArray line = icmphelper::formatRequest(r);
    QCOMPARE(line, QByteArray("ECHO 10.77.2.1 3 5000 65535 0"));
    const auto back = icmphelper::parseRequest(line);
    QVERIFY(back);
    QCOMPARE(back->destination, dest);
    QCOMPARE(back->ttl, 3);
    QCOMPARE(back->timeoutMs, 5000);
    QCOMPARE(back->sequence, std::uint16_t(65535));
    QCOMPARE(back->payloadBytes, 0);
}

void TestIcmp::resultLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<EchoResult::Kind>("kind");
    QTest::newRow("reply") << QByteArray("REPLY 10.77.0.2 60 64 5 0") << true << EchoResult::Kind::Reply;
    QTest::newRow("exceeded") << QByteArray("EXCEEDED 10.77.0.254 3") << true << EchoResult::Kind::TimeExceeded;
    QTest::newRow("none") << QByteArray("NONE") << true << EchoResult::Kind::NoAnswer;
    QTest::newRow("error") << QByteArray("ERROR bad address") << true << EchoResult::Kind::Error;
    QTest::newRow("reply of 0 bytes") << QByteArray("REPLY 10.77.0.2 0 64 5 0") << false << EchoResult::Kind::Error;
    QTest::newRow("reply short") << QByteArray("REPLY 10.77.0.2 60 64 5") << false << EchoResult::Kind::Error;
    QTest::newRow("reply name") << QByteArray("REPLY host-b 60 64 5 0") << false << EchoResult::Kind::Error;
    QTest::newRow("ttl over") << QByteArray("REPLY 10.77.0.2 60 256 5 0") << false << EchoResult::Kind::Error;
    QTest::newRow("none with text") << QByteArray("NONE x") << false << EchoResult::Kind::Error;
    QTest::newRow("bare error") << QByteArray("ERROR") << false << EchoResult::Kind::Error;
    QTest::newRow("garbage") << QByteArray("\x01\x02 hello") << false << EchoResult::Kind::Error;
}

void TestIcmp::resultLines()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, valid);
    QFETCH(EchoResult::Kind, kind);
    const auto r = icmphelper::parseResult(line);
    QCOMPARE(r.has_value(), valid);
    if (!r)
        return;
    QCOMPARE(r->kind, kind);
    // What the helper writes, the console reads back the same.
    QCOMPARE(icmphelper::formatResult(*r), line);
}

void TestIcmp::rawPackets_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<EchoResult::Kind>("kind");
    QTest::addColumn<std::uint32_t>("source");
    auto bytes = [](const std::vector<std::uint8_t>& v) {
        return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
    };
    QTest::newRow("reply") << bytes(rawReply(dest, 0x1234, 7, 32)) << true << EchoResult::Kind::Reply << dest;
    QTest::newRow("reply other id") << bytes(rawReply(dest, 0x1235, 7, 32)) << false << EchoResult::Kind::Reply << 0u;
    QTest::newRow("reply other seq") << bytes(rawReply(dest, 0x1234, 8, 32)) << false << EchoResult::Kind::Reply << 0u;
    QTest::newRow("reply other host") << bytes(rawReply(router, 0x1234, 7, 32)) << false << EchoResult::Kind::Reply
                                      << 0u;
    QTest::newRow("time exceeded") << bytes(rawReport(icmp::TypeTimeExceeded, router, dest, 0x1234, 7)) << true
                                   << EchoResult::Kind::TimeExceeded << router;
    QTest::newRow("exceeded for another probe") << bytes(rawReport(icmp::TypeTimeExceeded, router, dest, 0x1234, 6))
                                                << false << EchoResult::Kind::TimeExceeded << 0u;
    QTest::newRow("exceeded for another target") << bytes(rawReport(icmp::TypeTimeExceeded, router, router, 0x1234, 7))
                                                 << false << EchoResult::Kind::TimeExceeded << 0u;
    QTest::newRow("unreachable") << bytes(rawReport(icmp::TypeUnreachable, router, dest, 0x1234, 7)) << true
                                 << EchoResult::Kind::NoAnswer << 0u;
    QTest::newRow("our own request") << bytes([] {
        auto p = rawReply(dest, 0x1234, 7, 32);
        p[20] = icmp::TypeEchoRequest;
        return p;
    }()) << false << EchoResult::Kind::Reply
                                     << 0u;
    QTest::newRow("bad header length") << bytes([] {
        auto p = rawReply(dest, 0x1234, 7, 32);
        p[0] = 0x4F;
        return p;
    }()) << false << EchoResult::Kind::Reply
                                       << 0u;
    QTest::newRow("not IPv4") << bytes([] {
        auto p = rawReply(dest, 0x1234, 7, 32);
        p[0] = 0x65;
        return p;
    }()) << false << EchoResult::Kind::Reply
                              << 0u;
}

void TestIcmp::rawPackets()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, ours);
    QFETCH(EchoResult::Kind, kind);
    QFETCH(std::uint32_t, source);
    const auto r = icmp::readRawPacket(reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                       std::size_t(packet.size()), 0x1234, 7, dest);
    QCOMPARE(r.has_value(), ours);
    if (!r)
        return;
    QCOMPARE(r->kind, kind);
    QCOMPARE(r->source, source);
    if (kind == EchoResult::Kind::Reply) {
        QCOMPARE(r->bytes, int(packet.size())); // IP header included: 20 + 8 + 32
        QCOMPARE(r->ttl, 61);
    }
}

void TestIcmp::rawPacketTruncations()
{
    // Every cut of a reply and of a report is read without harm; only whole
    // packets count.
    for (const auto& whole :
         {rawReply(dest, 0x1234, 7, 32), rawReport(icmp::TypeTimeExceeded, router, dest, 0x1234, 7)}) {
        for (std::size_t n = 0; n < whole.size(); ++n) {
            std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            const auto r = icmp::readRawPacket(cut.data(), cut.size(), 0x1234, 7, dest);
            if (r && r->kind == EchoResult::Kind::Reply)
                QVERIFY(n >= 28);
            if (r && r->kind == EchoResult::Kind::TimeExceeded)
                QCOMPARE(n, whole.size());
        }
    }
}

void TestIcmp::echoChecksum()
{
    for (int payload : {0, 1, 31, 32, 1024, 5000}) {
        const auto p = icmp::buildEchoRequest(0xBEEF, 0x0102, payload);
        QCOMPARE(int(p.size()), 8 + qBound(0, payload, icmp::MaxPayload));
        QCOMPARE(icmp::checksum(p.data(), p.size()), std::uint16_t(0));
    }
}

void TestIcmp::lineFraming_data()
{
    // Input in pieces (split at '|'), and what the reader gives: L<text> for
    // a line, T for the end of an overlong one, then P<n> for the bytes it
    // still holds. The limit is 8.
    QTest::addColumn<QByteArray>("pieces");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("one line") << QByteArray("ECHO\n") << QByteArray("LECHO P0");
    QTest::newRow("split anywhere") << QByteArray("EC|H|O\nNO|NE\n") << QByteArray("LECHO LNONE P0");
    QTest::newRow("merged with a tail") << QByteArray("a\nb\nc") << QByteArray("La Lb P1");
    QTest::newRow("empty lines") << QByteArray("\n\n") << QByteArray("L L P0");
    QTest::newRow("exactly the limit") << QByteArray("12345678\n") << QByteArray("L12345678 P0");
    QTest::newRow("one over, LF in the same piece") << QByteArray("123456789\nok\n") << QByteArray("T Lok P0");
    QTest::newRow("overlong over many pieces") << QByteArray("12345|6789|abcdef|gh\nok\n") << QByteArray("T Lok P0");
    QTest::newRow("overlong, never ended") << QByteArray("12345|6789|abcdefghijkl|mnop") << QByteArray("P4");
    QTest::newRow("overlong after a good line") << QByteArray("ok\n123456789|0\nok\n") << QByteArray("Lok T Lok P0");
    QTest::newRow("CR is kept (strict protocol)") << QByteArray("ok\r\n") << QByteArray("Lok\r P0");
}

void TestIcmp::lineFraming()
{
    QFETCH(QByteArray, pieces);
    QFETCH(QByteArray, expected);
    icmphelper::LineReader reader(8);
    QByteArrayList got;
    for (const QByteArray& piece : pieces.split('|')) {
        reader.feed(piece.constData(), piece.size());
        QVERIFY(reader.pending() <= 8 + piece.size());
        QByteArray line;
        for (;;) {
            const auto take = reader.take(&line);
            if (take == icmphelper::LineReader::Take::None)
                break;
            got << (take == icmphelper::LineReader::Take::Line ? "L" + line : QByteArray("T"));
        }
    }
    got << "P" + QByteArray::number(reader.pending());
    QCOMPARE(got.join(' '), expected);
}

void TestIcmp::answerReaderGivesUpOnOverlongLine()
{
    // The console's side, over a socket pair standing in for the helper: a
    // good answer, then an endless line, which fails at once, not at the
    // timeout.
    int pair[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    IcmpHelperProcess console;
    console.adopt(pair[0]);
    const QByteArray data = "NONE\n" + QByteArray(icmphelper::MaxLine + 50, 'x');
    QCOMPARE(::write(pair[1], data.constData(), std::size_t(data.size())), ssize_t(data.size()));
    QByteArray line;
    QVERIFY(console.readLine(&line, 1000));
    QCOMPARE(line, QByteArray("NONE"));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!console.readLine(&line, 10000));
    QVERIFY(timer.elapsed() < 5000);
    ::close(pair[1]);
}

void TestIcmp::rateLimit()
{
    using icmphelper::RateLimit;
    // The console's longest run, a 255-hop trace with every probe answered at
    // once, goes through without a single wait.
    {
        RateLimit limit(0);
        for (int i = 0; i < 255 * 3; ++i)
            QCOMPARE(limit.take(0), std::int64_t(0));
    }
    // Past the burst, one request per 1/PerSecond: 50 ms at 20 a second.
    RateLimit limit(1000, 3, 20);
    QCOMPARE(limit.take(1000), std::int64_t(0));
    QCOMPARE(limit.take(1000), std::int64_t(0));
    QCOMPARE(limit.take(1000), std::int64_t(0));
    QCOMPARE(limit.take(1000), std::int64_t(50));
    // Having waited its 50 ms, the next caller waits another 50.
    QCOMPARE(limit.take(1050), std::int64_t(50));
    // A caller that did not wait owes more.
    QCOMPARE(limit.take(1050), std::int64_t(100));
    // A long pause refills the bucket to its size, never beyond.
    QCOMPARE(limit.take(100000), std::int64_t(0));
    QCOMPARE(limit.take(100000), std::int64_t(0));
    QCOMPARE(limit.take(100000), std::int64_t(0));
    QCOMPARE(limit.take(100000), std::int64_t(50));
    // A clock that steps back gives nothing.
    QCOMPARE(limit.take(0), std::int64_t(100));
}

// Helpers of one user, one after another or at once, draw on one budget:
// a new helper starts where the last left off, not with a fresh burst. The
// budget folder must be root's own and closed to everyone else.
void TestIcmp::userBudgetShared()
{
    if (::geteuid() != 0)
        QSKIP("needs root: the budget folder must be root's own");
    using icmphelper::UserBudget;
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path() + QStringLiteral("/budget"));
    const uid_t uid = 64125;
    {
        UserBudget first;
        QCOMPARE(first.open(folder.constData(), uid), QString()); // made by root where missing
        QCOMPARE(first.take(1000, 3, 20), std::int64_t(0));
        QCOMPARE(first.take(1000, 3, 20), std::int64_t(0));
    }
    UserBudget second;
    UserBudget third; // one running at the same time
    QCOMPARE(second.open(folder.constData(), uid), QString());
    QCOMPARE(third.open(folder.constData(), uid), QString());
    QCOMPARE(second.take(1000, 3, 20), std::int64_t(0));
    QCOMPARE(third.take(1000, 3, 20), std::int64_t(50));
    QCOMPARE(second.take(1000, 3, 20), std::int64_t(100));
    // Another user has a budget of their own.
    UserBudget other;
    QCOMPARE(other.open(folder.constData(), uid + 1), QString());
    QCOMPARE(other.take(1000, 3, 20), std::int64_t(0));
    // A budget file ahead of the clock (kept over a reboot) still refills.
    QCOMPARE(second.take(100000, 3, 20), std::int64_t(0));
    QCOMPARE(third.take(50, 3, 20), std::int64_t(0));
    // A folder others may enter, or a link, is not trusted.
    QVERIFY(::chmod(folder.constData(), 0711) == 0);
    QVERIFY(!UserBudget().open(folder.constData(), uid).isEmpty());
    QVERIFY(::chmod(folder.constData(), 0700) == 0);
    const QByteArray link = QFile::encodeName(dir.path() + QStringLiteral("/link"));
    QVERIFY(::symlink(folder.constData(), link.constData()) == 0);
    QVERIFY(!UserBudget().open(link.constData(), uid).isEmpty());
}

void TestIcmp::refusedDestinations_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("refused");
    QTest::newRow("this host") << QByteArray("0.0.0.0") << true;
    QTest::newRow("this network, last") << QByteArray("0.255.255.255") << true;
    QTest::newRow("first after it") << QByteArray("1.0.0.0") << false;
    QTest::newRow("last before loopback") << QByteArray("126.255.255.255") << false;
    QTest::newRow("loopback") << QByteArray("127.0.0.1") << true;
    QTest::newRow("loopback, last") << QByteArray("127.255.255.255") << true;
    QTest::newRow("first after loopback") << QByteArray("128.0.0.0") << false;
    QTest::newRow("lab host") << QByteArray("10.77.0.2") << false;
    QTest::newRow("last before multicast") << QByteArray("223.255.255.255") << false;
    QTest::newRow("multicast, first") << QByteArray("224.0.0.0") << true;
    QTest::newRow("multicast, last") << QByteArray("239.255.255.255") << true;
    QTest::newRow("first after multicast") << QByteArray("240.0.0.0") << false;
    QTest::newRow("limited broadcast") << QByteArray("255.255.255.255") << true;
}

void TestIcmp::refusedDestinations()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, refused);
    const auto request = icmphelper::parseRequest("ECHO " + address + " 64 1000 1 32");
    QVERIFY(request);
    QCOMPARE(icmphelper::refusesDestination(request->destination), refused);
}

void TestIcmp::helperMissingMeansNotPermitted()
{
    IcmpHelperEngine engine(QStringLiteral("/nonexistent/zelmora-icmp-helper"));
    bool denied = false;
    const QString why = engine.open(&denied);
    QVERIFY(why.contains(QLatin1String("not installed")));
    QVERIFY(denied);
    QCOMPARE(int(engine.echo(EchoRequest{}).kind), int(EchoResult::Kind::Error));

    bool relative = false;
    IcmpHelperProcess process;
    QVERIFY(!process.start(QStringLiteral("zelmora-icmp-helper"), &relative).isEmpty());
}

void TestIcmp::helperRefusesArguments()
{
    QProcess p;
    p.start(helperPath, {QStringLiteral("--anything")});
    QVERIFY(p.waitForFinished(5000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(p.readAllStandardOutput().isEmpty());
}

void TestIcmp::helperAnswersBadLinesAndGoesOn()
{
    IcmpHelperProcess helper;
    bool missing = false;
    QCOMPARE(helper.start(helperPath, &missing), QString());
    QByteArray greeting;
    QVERIFY(helper.readLine(&greeting, 3000));
    if (::geteuid() != 0 && greeting.startsWith("DENIED")) {
        // Without the capability the helper says so and ends; the engine
        // reports that this user may not send ICMP.
        IcmpHelperEngine engine(helperPath);
        bool denied = false;
        QVERIFY(!engine.open(&denied).isEmpty());
        QVERIFY(denied);
        QSKIP("helper has no cap_net_raw here; its answers need root");
    }
    QCOMPARE(greeting, QByteArray("READY"));
    const QList<QByteArray> bad{"ECHO host-b 64 1000 1 32", "ECHO 10.77.0.2 0 1000 1 32", "", "HELLO",
                                QByteArray(5000, 'A')};
    for (const QByteArray& line : bad) {
        QVERIFY(helper.writeLine(line));
        QByteArray answer;
        QVERIFY(helper.readLine(&answer, 3000));
        QVERIFY2(answer.startsWith("ERROR "), answer.constData());
    }
    // Refused as the kernel refuses a broadcast, and the helper reads on.
    // (A real echo through it goes to a lab host: test_tools_lab.)
    for (const char* to : {"127.0.0.1", "0.0.0.0", "224.0.0.1", "255.255.255.255"}) {
        QVERIFY(helper.writeLine(QByteArray("ECHO ") + to + " 64 1000 42 32"));
        QByteArray answer;
        QVERIFY(helper.readLine(&answer, 3000));
        QCOMPARE(answer, QByteArray("ERROR Permission denied"));
    }
}

void TestIcmp::loopbackEcho_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("raw socket") << 0;
    QTest::newRow("ping socket") << 1;
    QTest::newRow("engine") << 2;
}

void TestIcmp::loopbackEcho()
{
    QFETCH(int, way);
    std::unique_ptr<IIcmpEngine> engine;
    switch (way) {
    case 0:
        engine = std::make_unique<IcmpSocketEngine>(IcmpSocketEngine::Mode::Raw);
        break;
    case 1:
        engine = std::make_unique<IcmpSocketEngine>(IcmpSocketEngine::Mode::PingSocket);
        break;
    default:
        engine = std::make_unique<IcmpEngine>(helperPath);
        break;
    }
    bool denied = false;
    const QString why = engine->open(&denied);
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("this user may not send ICMP that way here: ") + why));
    QVERIFY(!engine->method().isEmpty());
    if (engine->method() == QLatin1String("helper"))
        QSKIP("only the helper is open to this user here, and it does not echo to loopback");
    for (std::uint16_t seq : {std::uint16_t(1), std::uint16_t(65535)}) {
        EchoRequest r;
        r.destination = loopback;
        r.sequence = seq;
        const EchoResult result = engine->echo(r);
        QCOMPARE(int(result.kind), int(EchoResult::Kind::Reply));
        QCOMPARE(result.source, loopback);
        QCOMPARE(result.bytes, 60);
        QCOMPARE(result.ttl, 64);
        QCOMPARE(result.sequence, seq);
        QVERIFY(result.rttMs >= 0 && result.rttMs < 1000);
    }
    engine->close();
    QVERIFY(engine->method().isEmpty());
}

QTEST_GUILESS_MAIN(TestIcmp)
#include "test_icmp.moc"
