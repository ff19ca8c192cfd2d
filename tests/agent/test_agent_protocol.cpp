// The pure layers of the agent protocol: builders, reply checks, the clock
// text and the line framing.

#include <QTest>

#include "agent/LineChannel.h"
#include "agent/Protocol.h"
#include "base/Errors.h"

using namespace zelmora;
using namespace zelmora::protocol;

Q_DECLARE_METATYPE(zelmora::protocol::DeviceState)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestAgentProtocol : public QObject {
    Q_OBJECT

private slots:
    void greeting_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<bool>>("password");
        QTest::newRow("no password") << "0-PC-12"
                                     << "PC-12" << std::optional<bool>(false);
        QTest::newRow("flag 1") << "1-PC-12"
                                << "PC-12" << std::optional<bool>(true);
        QTest::newRow("flag X, any second char") << "X\rPC-12"
                                                 << "PC-12" << std::optional<bool>(true);
        QTest::newRow("name with blanks kept") << "0  PC 12 "
                                               << " PC 12 " << std::optional<bool>(false);
        QTest::newRow("one char") << "0"
                                  << "" << std::optional<bool>(false);
        QTest::newRow("two chars") << "1a"
                                   << "" << std::optional<bool>(true);
        QTest::newRow("empty keeps flag") << ""
                                          << "" << std::optional<bool>();
        QTest::newRow("cyrillic name") << QString::fromUtf8("0 ПК-7") << QString::fromUtf8("ПК-7")
                                       << std::optional<bool>(false);
    }
    void greeting()
    {
        QFETCH(QString, reply);
        QFETCH(QString, name);
        QFETCH(std::optional<bool>, password);
        const Greeting g = parseGreeting(reply);
        QCOMPARE(g.name, name);
        QCOMPARE(g.passwordRequired, password);
        QCOMPARE(windowCaption(g.name), QStringLiteral("Computer - ") + name);
    }

    void status_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<DeviceState>("fdd");
        QTest::addColumn<DeviceState>("cd");
        QTest::addColumn<DeviceState>("flash");
        QTest::addColumn<DeviceState>("write");
        const auto E = DeviceState::Enabled, B = DeviceState::Blocked, U = DeviceState::Unknown;
        QTest::newRow("0101") << "0101" << E << B << E << B;
        QTest::newRow("1010") << "1010" << B << E << B << E;
        QTest::newRow("any non-0 blocks") << "a 1\r" << B << B << B << B;
        QTest::newRow("extra chars ignored") << "0000111" << E << E << E << E;
        QTest::newRow("short: missing unknown") << "01" << E << B << U << U;
        QTest::newRow("empty") << "" << U << U << U << U;
    }
    void status()
    {
        QFETCH(QString, reply);
        QFETCH(DeviceState, fdd);
        QFETCH(DeviceState, cd);
        QFETCH(DeviceState, flash);
        QFETCH(DeviceState, write);
        QCOMPARE(parseStatus(reply), DeviceStates::inStatusOrder({fdd, cd, flash, write}));
    }

    void replyChecks_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("device");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("timeError");
        QTest::newRow("Password - Ok") << "Password - Ok" << true << false << false << false;
        QTest::newRow("password other case") << "PASSWORD - OK" << false << false << false << false;
        QTest::newRow("Command - Ok") << "Command - Ok" << false << true << true << false;
        QTest::newRow("command other case") << "command - OK" << false << true << false << false;
        QTest::newRow("trailing blank") << "Command - Ok " << false << false << false << false;
        QTest::newRow("time error") << "Command Time - Error !" << false << false << false << true;
        QTest::newRow("time error other case") << "command time - error !" << false << false << false << false;
        QTest::newRow("empty") << "" << false << false << false << false;
    }
    void replyChecks()
    {
        QFETCH(QString, reply);
        QFETCH(bool, password);
        QFETCH(bool, device);
        QFETCH(bool, restart);
        QFETCH(bool, timeError);
        QCOMPARE(isPasswordAccepted(reply), password);
        QCOMPARE(isDeviceCommandOk(reply), device);
        QCOMPARE(isRestartAccepted(reply), restart);
        QCOMPARE(isTimeError(reply), timeError);
    }

    void deviceCodes()
    {
        const QStringList expected = {"3#StartCD", "3#StartFDD", "3#StartUSB", "3#StartUSBRead",
                                      "3#StopCD",  "3#StopFDD",  "3#StopUSB",  "3#StopUSBRead"};
        for (int code = 0; code < 8; ++code)
            QCOMPARE(deviceCommandForCode(code).value_or(QString()), expected[code]);
        QVERIFY(!deviceCommandForCode(-1));
        QVERIFY(!deviceCommandForCode(8));
        QCOMPARE(deviceCommand(DeviceClass::FlashWrite, true), QStringLiteral("3#StartUSBRead"));
        QCOMPARE(deviceCommand(DeviceClass::Fdd, false), QStringLiteral("3#StopFDD"));
    }

    void clock_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QDateTime>("utc");
        QTest::addColumn<QString>("command");
        const QDate day(2009, 6, 19);
        const QDateTime example(day, QTime(14, 5, 33), Qt::UTC);
        QTest::newRow("ru_RU") << "ru_RU" << example << "4#19.06.2009 14:05:33";
        QTest::newRow("en_US 12-hour") << "en_US" << example << "4#6/19/09 2:05:33 PM";
        QTest::newRow("de_DE") << "de_DE" << example << "4#19.06.09 14:05:33";
        QTest::newRow("en_GB") << "en_GB" << example << "4#19/06/2009 14:05:33";
        QTest::newRow("C: no locale set") << "C" << example << "4#19 Jun 2009 14:05:33";
        QTest::newRow("midnight: date alone") << "ru_RU" << QDateTime(day, QTime(0, 0), Qt::UTC) << "4#19.06.2009";
        QTest::newRow("one ms past midnight")
            << "ru_RU" << QDateTime(day, QTime(0, 0, 0, 1), Qt::UTC) << "4#19.06.2009 00:00:00";
        QTest::newRow("milliseconds not shown")
            << "ru_RU" << QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC) << "4#19.06.2009 23:59:59";
    }
    void clock()
    {
        QFETCH(QString, locale);
        QFETCH(QDateTime, utc);
        QFETCH(QString, command);
        QCOMPARE(clockCommand(utc, QLocale(locale)), command);
    }

    // The long time formats carry a zone field ("t"); it never reaches the wire.
    void timeFormatDropsZone_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"ru_RU", "en_US", "en_GB", "de_DE", "fr_FR", "ja_JP", "C"})
            QTest::newRow(name) << name;
    }
    void timeFormatDropsZone()
    {
        QFETCH(QString, locale);
        const QString format = timeFormatWithoutZone(QLocale(locale));
        QVERIFY2(!format.contains(u't'), qPrintable(format));
        QVERIFY(!format.isEmpty() && format == format.trimmed());
        const QString text = clockText(QDateTime(QDate(2009, 6, 19), QTime(14, 5, 33), Qt::UTC), QLocale(locale));
        QVERIFY2(text.contains(u'5') && text.contains(QLatin1String("33")), qPrintable(text));
    }

    // Lines from chunks, split and merged in every way the network can.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("CR LF") << L{"Command - Ok\r\n"} << L{"Command - Ok"};
        QTest::newRow("LF alone") << L{"Command - Ok\n"} << L{"Command - Ok"};
        QTest::newRow("CR inside stays") << L{"A\rB\rC\r\n"} << L{"A\rB\rC"};
        QTest::newRow("only one CR removed") << L{"A\r\r\n"} << L{"A\r"};
        QTest::newRow("empty line") << L{"\r\n", "\n"} << L{"", ""};
        QTest::newRow("split CR from LF") << L{"0101\r", "\n"} << L{"0101"};
        QTest::newRow("byte by byte") << L{"0", "-", "P", "C", "\r", "\n"} << L{"0-PC"};
        QTest::newRow("several in one chunk") << L{"one\r\ntwo\nthree\r\n"} << L{"one", "two", "three"};
        QTest::newRow("merged and split") << L{"on", "e\r\ntw", "o\r", "\nthr"} << L{"one", "two"};
        QTest::newRow("no terminator yet") << L{"partial"} << L{};
        QTest::newRow("NUL and high bytes kept") << L{QByteArray("a\0\xff", 3) + "\n"} << L{QByteArray("a\0\xff", 3)};
    }
    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        LineChannel channel;
        QList<QByteArray> got;
        for (const QByteArray& c : chunks) {
            channel.feed(c);
            while (auto line = channel.takeLine())
                got << *line;
        }
        QCOMPARE(got, lines);
    }

    void maxLineLength_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fails");
        const int max = LineChannel::kMaxLineLength;
        QTest::newRow("exactly max, CR LF") << QByteArray(max, 'x') + "\r\n" << false;
        QTest::newRow("exactly max, LF") << QByteArray(max, 'x') + "\n" << false;
        QTest::newRow("max plus one") << QByteArray(max + 1, 'x') + "\n" << true;
        QTest::newRow("max plus inner CR") << QByteArray(max, 'x') + "\r\r\n" << true;
        // A line that never ends must fail before its LF, not grow without bound.
        QTest::newRow("unterminated over max") << QByteArray(max + 1, 'x') << true;
        QTest::newRow("max waiting for LF after CR") << QByteArray(max, 'x') + "\r" << false;
    }
    void maxLineLength()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fails);
        LineChannel channel;
        channel.feed(bytes);
        try {
            channel.takeLine();
            QVERIFY(!fails);
        } catch (const TransportError& e) {
            QVERIFY(fails);
            QCOMPARE(e.text(), QStringLiteral("Max line length exceeded."));
            QCOMPARE(channel.pending(), 0);
        }
    }

    // The rest of an over-long line, arriving after the failure, is not
    // taken as the next line.
    void overLongLineDroppedToItsEnd()
    {
        LineChannel channel;
        channel.feed(QByteArray(LineChannel::kMaxLineLength + 10, 'L'));
        QVERIFY_THROWS_EXCEPTION(TransportError, channel.takeLine());
        channel.feed(QByteArray(3000, 'L'));
        QVERIFY(!channel.takeLine());
        channel.feed(QByteArray(500, 'L') + "\r\nnext\r\n");
        QCOMPARE(channel.takeLine(), std::optional<QByteArray>("next"));
        QCOMPARE(channel.pending(), 0);
    }

    // Many short lines through one channel: nothing lost while it compacts.
    void longStream()
    {
        LineChannel channel;
        QByteArray stream;
        for (int i = 0; i < 5000; ++i)
            stream += QByteArray::number(i) + "\r\n";
        int expected = 0;
        for (qsizetype at = 0; at < stream.size(); at += 7) {
            channel.feed(stream.mid(at, 7));
            while (auto line = channel.takeLine())
                QCOMPARE(*line, QByteArray::number(expected++));
        }
        QCOMPARE(expected, 5000);
        QCOMPARE(channel.pending(), 0);
    }
};

QTEST_GUILESS_MAIN(TestAgentProtocol)
#include "test_agent_protocol.moc"
