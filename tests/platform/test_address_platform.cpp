// The system resolver and MAC lookup on this machine, with nothing that
// leaves it: numeric names, localhost and the loopback route only. The
// network cases run in the lab (tests/lab/test_address_lab.cpp).
#include "base/AddressText.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QTest>

using namespace zelmora;

class TestAddressPlatform : public QObject {
    Q_OBJECT
private slots:
    void numericNamesResolveToThemselves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::newRow("dotted") << "10.77.0.2"
                                << "10.77.0.2";
        QTest::newRow("loopback") << "127.0.0.1"
                                  << "127.0.0.1";
        // The C library's short form, as the original resolver accepted it.
        QTest::newRow("short form") << "10.1"
                                    << "10.0.0.1";
        QTest::newRow("localhost") << "localhost"
                                   << "127.0.0.1";
    }
    void numericNamesResolveToThemselves()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        SystemNameResolver resolver;
        QString out;
        QVERIFY(resolver.resolveFirstIPv4(name, out));
        QCOMPARE(out, address);
    }

    void unusableNamesFail()
    {
        SystemNameResolver resolver;
        QString out = QStringLiteral("old");
        QVERIFY(!resolver.resolveFirstIPv4(QString(), out));
        QVERIFY(!resolver.resolveFirstIPv4(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), out));
        QCOMPARE(out, QStringLiteral("old"));
    }

    void reverseLookupOfNonAddressIsEmpty()
    {
        SystemNameResolver resolver;
        QVERIFY(resolver.reverseLookup(QString()).isEmpty());
        QVERIFY(resolver.reverseLookup(QStringLiteral("host-b")).isEmpty());
        QVERIFY(resolver.reverseLookup(QStringLiteral("10.1")).isEmpty());
    }

    void loopbackHasNoMac()
    {
        // lo is the owner of 127.0.0.1 and has an all-zero address.
        NetlinkMacLookup lookup;
        QCOMPARE(formatMacText(lookup.hardwareAddress(QStringLiteral("127.0.0.1"))), NoMacText);
    }
};

QTEST_GUILESS_MAIN(TestAddressPlatform)
#include "test_address_platform.moc"
