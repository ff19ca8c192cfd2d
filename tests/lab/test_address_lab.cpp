// Name resolution and the MAC presence test between the lab's hosts, run on
// host a (10.77.0.1) with the lab's hosts file. Built twice: as root and as an
// ordinary user, because neither needs any privilege.
#include "LabSupport.h"

#include "agent/AddressDiscovery.h"
#include "base/AddressText.h"
#include "base/ProgramState.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

using namespace zelmora;

class TestAddressLab : public QObject {
    Q_OBJECT
    AddressDiscovery discovery{systemNameResolver(), systemMacLookup()};

private slots:
    void init() { ConnectionState::reset(); }

    void runsAsTheIntendedUser()
    {
#ifdef ZELMORA_EXPECT_UID
        ZELMORA_REQUIRE_LAB_HOST();
        QCOMPARE(::geteuid(), uid_t(ZELMORA_EXPECT_UID));
#endif
    }

    void macOfLabAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mac");
        QTest::newRow("present agent host") << "10.77.0.2"
                                            << "02.77.0A.00.00.02";
        QTest::newRow("router on the subnet") << "10.77.0.254"
                                              << "02.77.0A.00.00.FE";
        QTest::newRow("own address") << "10.77.0.1"
                                     << "02.77.0A.00.00.01";
        QTest::newRow("loopback") << "127.0.0.1"
                                  << "00.00.00.00.00.00";
        // Forms a lax parser turns into 10.77.0.2, the present host.
        QTest::newRow("trailing blank") << "10.77.0.2 "
                                        << "00.00.00.00.00.00";
        QTest::newRow("leading blank") << " 10.77.0.2"
                                       << "00.00.00.00.00.00";
        QTest::newRow("three parts") << "10.77.2"
                                     << "00.00.00.00.00.00";
        QTest::newRow("octal part") << "012.77.0.2"
                                    << "00.00.00.00.00.00";
        QTest::newRow("hex part") << "0x0a.77.0.2"
                                  << "00.00.00.00.00.00";
        QTest::newRow("two parts") << "10.1"
                                   << "00.00.00.00.00.00";
        QTest::newRow("octal leading zero") << "010.0.0.1"
                                            << "00.00.00.00.00.00";
        QTest::newRow("empty") << ""
                               << "00.00.00.00.00.00";
        QTest::newRow("name, not address") << "host-b"
                                           << "00.00.00.00.00.00";
        QTest::newRow("part over 255") << "10.77.0.258"
                                       << "00.00.00.00.00.00";
        // No neighbour entry would ever appear for these: no waiting.
        QTest::newRow("off-subnet, two hops") << "10.77.2.1"
                                              << "00.00.00.00.00.00";
        QTest::newRow("subnet broadcast") << "10.77.0.255"
                                          << "00.00.00.00.00.00";
        QTest::newRow("multicast") << "224.0.0.1"
                                   << "00.00.00.00.00.00";
        QTest::newRow("no route") << "0.0.0.0"
                                  << "00.00.00.00.00.00";
    }
    void macOfLabAddresses()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(QString, address);
        QFETCH(QString, mac);
        QElapsedTimer t;
        t.start();
        QCOMPARE(discovery.LookupMacAddress(address), mac);
        // Each of these is decided without the ARP give-up wait of about 3 s.
        QVERIFY2(t.elapsed() < 1500, qPrintable(QStringLiteral("took %1 ms").arg(t.elapsed())));
    }

    // The kind of route decides the routed presence check: only an address
    // behind a router is let through without a MAC answer.
    void routeKindAndPresence_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("presentByArp");
        QTest::addColumn<bool>("presentRouted");
        using R = IMacLookup::Route;
        QTest::newRow("agent host on the link") << "10.77.0.2" << int(R::OnLink) << true << true;
        QTest::newRow("absent on the link") << "10.77.0.96" << int(R::OnLink) << false << false;
        QTest::newRow("own address") << "10.77.0.1" << int(R::OnLink) << true << true;
        QTest::newRow("host c, two hops") << "10.77.2.1" << int(R::ViaRouter) << false << true;
        QTest::newRow("router's far side") << "10.77.1.2" << int(R::ViaRouter) << false << true;
        QTest::newRow("unreachable network") << "10.77.9.5" << int(R::None) << false << false;
        QTest::newRow("broadcast") << "255.255.255.255" << int(R::None) << false << false;
        QTest::newRow("malformed") << "10.77.2" << int(R::None) << false << false;
        QTest::newRow("empty") << "" << int(R::None) << false << false;
    }
    void routeKindAndPresence()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(QString, address);
        QFETCH(int, route);
        QFETCH(bool, presentByArp);
        QFETCH(bool, presentRouted);
        QCOMPARE(int(systemMacLookup()->routeTo(address)), route);
        for (PresenceCheck mode : {PresenceCheck::Arp, PresenceCheck::RoutedByConnect}) {
            setPresenceCheckMode(mode);
            const AddressDiscovery::Presence p = discovery.LookupPresence(address);
            const bool routed = mode == PresenceCheck::RoutedByConnect;
            QCOMPARE(p.present, routed ? presentRouted : presentByArp);
            QCOMPARE(p.provenByConnect, routed && route == int(IMacLookup::Route::ViaRouter));
            if (p.provenByConnect)
                QCOMPARE(p.mac, NoMacText);
            // Opr_MAC says the same on the connection state.
            ConnectionState::update([&](ConnectionValues& v) { v.CurrentIP = address; });
            QString mac;
            bool found = false;
            discovery.Opr_MAC(mac, found);
            QCOMPARE(found, p.present);
            QCOMPARE(mac, p.mac);
        }
        setPresenceCheckMode(PresenceCheck::Arp);
    }

    void absentAddressGivesUpAfterTheKernel()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QElapsedTimer t;
        t.start();
        // An address no other lab test asks for: a lookup of the same address
        // running in parallel would leave its entry FAILED early. This source
        // also runs as an ordinary user at the same time, so that copy takes
        // an address of its own.
        const QString absent = ::geteuid() == 0 ? QStringLiteral("10.77.0.98") : QStringLiteral("10.77.0.97");
        QCOMPARE(discovery.LookupMacAddress(absent), NoMacText);
        const qint64 ms = t.elapsed();
        qInfo("absent %s: no MAC after %lld ms", qPrintable(absent), ms);
        // Three ARP requests a second apart, then FAILED; capped at 3.5 s.
        QVERIFY2(ms >= 1500 && ms < 9000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        // The present host still answers right after.
        QCOMPARE(discovery.LookupMacAddress(QStringLiteral("10.77.0.2")), QStringLiteral("02.77.0A.00.00.02"));
    }

    void namesFromTheHostsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("one address") << "host-c"
                                     << "10.77.2.1";
        QTest::newRow("several, first is .2") << "multi"
                                              << "10.77.0.2";
        QTest::newRow("several, first is .3") << "multi-reversed"
                                              << "10.77.0.3";
        QTest::newRow("dotted") << "10.77.2.1"
                                << "10.77.2.1";
    }
    void namesFromTheHostsFile()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(QString, name);
        QFETCH(QString, address);
        QString out;
        QVERIFY(discovery.ResolveHostAddress(name, out));
        QCOMPARE(out, address);
    }

    void unknownNameFailsAtOnce()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QElapsedTimer t;
        t.start();
        QString out = QStringLiteral("old");
        QVERIFY(!discovery.ResolveHostAddress(QStringLiteral("no-such-host"), out));
        QCOMPARE(out, QStringLiteral("old"));
        QVERIFY(t.elapsed() < 2500);
    }

    void reverseLookup_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::newRow("router hop") << "10.77.1.2"
                                    << "router-2";
        QTest::newRow("host") << "10.77.2.1"
                              << "host-c";
        QTest::newRow("no name") << "10.77.0.99"
                                 << "";
    }
    void reverseLookup()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(systemNameResolver()->reverseLookup(address), name);
    }

    void nameToPresenceOnTheConnectionState()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        ConnectionState::update([](ConnectionValues& v) { v.CurrentName = QStringLiteral("multi"); });
        QString ip;
        bool resolved = false;
        discovery.Opr_IP(ip, resolved);
        QVERIFY(resolved);
        QCOMPARE(ConnectionState::snapshot().CurrentIP, QStringLiteral("10.77.0.2"));
        QString mac;
        bool found = false;
        discovery.Opr_MAC(mac, found);
        QVERIFY(found);
        QCOMPARE(mac, QStringLiteral("02.77.0A.00.00.02"));
    }
};

QTEST_GUILESS_MAIN(TestAddressLab)
#include "test_address_lab.moc"
