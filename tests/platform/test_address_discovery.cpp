// Address discovery on the connection state, with scripted resolver and MAC
// lookup: what reaches CurrentIP and the out values, and that nothing throws.
#include "agent/AddressDiscovery.h"
#include "base/AddressText.h"
#include "base/ProgramState.h"

#include <QTest>

#include <arpa/inet.h>

#include <stdexcept>

using namespace zelmora;

namespace {

class ScriptedResolver : public INameResolver {
public:
    bool answer = true;
    bool throws = false;
    QString address = QStringLiteral("10.77.0.2");
    QStringList asked;
    HostLookupResult resolve(const QString& name) override
    {
        asked << name;
        if (throws)
            throw std::runtime_error("resolver broke");
        HostLookupResult r;
        in_addr a{};
        if (answer && ::inet_pton(AF_INET, address.toLatin1().constData(), &a) == 1)
            r.address = ntohl(a.s_addr);
        return r;
    }
    std::optional<QString> reverse(std::uint32_t) override { return std::nullopt; }
};

class ScriptedMacLookup : public IMacLookup {
public:
    QByteArray bytes = QByteArray::fromHex("02770a000002");
    bool throws = false;
    QStringList asked;
    QByteArray hardwareAddress(const QString& address) override
    {
        asked << address;
        if (throws)
            throw std::runtime_error("lookup broke");
        return bytes;
    }
};

} // namespace

class TestAddressDiscovery : public QObject {
    Q_OBJECT
    std::shared_ptr<ScriptedResolver> resolver;
    std::shared_ptr<ScriptedMacLookup> mac;
    std::unique_ptr<AddressDiscovery> discovery;

private slots:
    void init()
    {
        ConnectionState::reset();
        resolver = std::make_shared<ScriptedResolver>();
        mac = std::make_shared<ScriptedMacLookup>();
        discovery = std::make_unique<AddressDiscovery>(resolver, mac);
    }

    void macText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ethernet, 10 is 0A") << QByteArray::fromHex("02770a0000fe") << "02.77.0A.00.00.FE";
        QTest::newRow("letters uppercase") << QByteArray::fromHex("001a2b3c4d5e") << "00.1A.2B.3C.4D.5E";
        QTest::newRow("no answer") << QByteArray() << "00.00.00.00.00.00";
        QTest::newRow("all zeros reads as none") << QByteArray(6, '\0') << "00.00.00.00.00.00";
        QTest::newRow("one byte, no dot") << QByteArray::fromHex("ff") << "FF";
        QTest::newRow("longer link address") << QByteArray::fromHex("0001020304050607") << "00.01.02.03.04.05.06.07";
    }
    void macText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatMacText(bytes), text);
    }

    void addressText()
    {
        QCOMPARE(dottedAddress(0xC0A80005), QStringLiteral("192.168.0.5"));
        QCOMPARE(dottedAddress(0x00FF0A00), QStringLiteral("0.255.10.0"));
    }

    void resolveGivesTheAddress()
    {
        QString out = QStringLiteral("old");
        QVERIFY(discovery->ResolveHostAddress(QStringLiteral("host-b"), out));
        QCOMPARE(out, QStringLiteral("10.77.0.2"));
        QCOMPARE(resolver->asked, QStringList{QStringLiteral("host-b")});
    }

    void resolveFailureLeavesTheAddress_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<bool>("reachesResolver");
        QTest::newRow("unknown name") << "nosuch" << false << false << true;
        QTest::newRow("resolver throws") << "host-b" << true << true << true;
        QTest::newRow("empty name") << "" << true << false << false;
        QTest::newRow("name over 255") << QString(256, QLatin1Char('a')) << true << false << false;
        QTest::newRow("embedded NUL") << QStringLiteral("host-b") + QChar(0) + QStringLiteral("x") << true << false
                                      << false;
    }
    void resolveFailureLeavesTheAddress()
    {
        QFETCH(QString, name);
        QFETCH(bool, answer);
        QFETCH(bool, throws);
        QFETCH(bool, reachesResolver);
        resolver->answer = answer;
        resolver->throws = throws;
        QString out = QStringLiteral("old");
        QVERIFY(!discovery->ResolveHostAddress(name, out));
        QCOMPARE(out, QStringLiteral("old"));
        QCOMPARE(!resolver->asked.isEmpty(), reachesResolver);
    }

    void resolveAcceptsA255CharacterName()
    {
        QString out;
        QVERIFY(discovery->ResolveHostAddress(QString(255, QLatin1Char('a')), out));
    }

    void oprIpSetsCurrentIp()
    {
        ConnectionState::update([](ConnectionValues& v) {
            v.CurrentName = QStringLiteral("host-b");
            v.CurrentIP = QStringLiteral("1.2.3.4");
        });
        QString out;
        bool resolved = false;
        discovery->Opr_IP(out, resolved);
        QVERIFY(resolved);
        QCOMPARE(out, QStringLiteral("10.77.0.2"));
        QCOMPARE(ConnectionState::snapshot().CurrentIP, QStringLiteral("10.77.0.2"));
        QCOMPARE(resolver->asked, QStringList{QStringLiteral("host-b")});
    }

    void oprIpFailureTouchesNothing()
    {
        ConnectionState::update([](ConnectionValues& v) {
            v.CurrentName = QStringLiteral("gone");
            v.CurrentIP = QStringLiteral("1.2.3.4");
        });
        resolver->answer = false;
        QString out = QStringLiteral("old");
        bool resolved = true;
        discovery->Opr_IP(out, resolved);
        QVERIFY(!resolved);
        QCOMPARE(out, QStringLiteral("old"));
        QCOMPARE(ConnectionState::snapshot().CurrentIP, QStringLiteral("1.2.3.4"));
    }

    void oprMac_data()
    {
        QTest::addColumn<QString>("currentIp");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::newRow("answered") << "10.77.0.2" << QByteArray::fromHex("02770a000002") << false << "02.77.0A.00.00.02"
                                  << true;
        QTest::newRow("no answer") << "10.77.0.99" << QByteArray() << false << "00.00.00.00.00.00" << false;
        QTest::newRow("zeros from lo") << "127.0.0.1" << QByteArray(6, '\0') << false << "00.00.00.00.00.00" << false;
        QTest::newRow("lookup throws") << "10.77.0.2" << QByteArray() << true << "00.00.00.00.00.00" << false;
        QTest::newRow("empty CurrentIP") << "" << QByteArray::fromHex("02770a000002") << false << "00.00.00.00.00.00"
                                         << false;
    }
    void oprMac()
    {
        QFETCH(QString, currentIp);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, throws);
        QFETCH(QString, text);
        QFETCH(bool, found);
        ConnectionState::update([&](ConnectionValues& v) { v.CurrentIP = currentIp; });
        mac->bytes = bytes;
        mac->throws = throws;
        QString out = QStringLiteral("old");
        bool isFound = !found;
        discovery->Opr_MAC(out, isFound);
        QCOMPARE(out, text);
        QCOMPARE(isFound, found);
        if (!currentIp.isEmpty())
            QCOMPARE(mac->asked, QStringList{currentIp});
        QCOMPARE(ConnectionState::snapshot().CurrentIP, currentIp);
    }

    void missingServicesGiveNothing()
    {
        const AddressDiscovery bare(nullptr, nullptr);
        QString out = QStringLiteral("old");
        QVERIFY(!bare.ResolveHostAddress(QStringLiteral("host-b"), out));
        QCOMPARE(out, QStringLiteral("old"));
        QCOMPARE(bare.LookupMacAddress(QStringLiteral("10.77.0.2")), NoMacText);
    }
};

QTEST_GUILESS_MAIN(TestAddressDiscovery)
#include "test_address_discovery.moc"
