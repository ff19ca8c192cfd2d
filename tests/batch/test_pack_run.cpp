// The batch run's log, its calls and its pauses, against a scripted agent.
#include "FakePackAgent.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/RunProgressText.h"

#include <QTest>

using namespace zelmora;
using namespace zelmora::test;

namespace {

const QString kStars31(31, QLatin1Char('*'));
const QString kDashes(35, QLatin1Char('-'));
const QStringList kOpening = {kStars31, QStringLiteral("PLEASE !!! WAIT FINISH !!!"), kStars31};
const QStringList kClosing = {QString(38, QLatin1Char('*')), QStringLiteral("************  FINISH !!!  ***********")};

struct Harness {
    FakePackAgent agent;
    RecordingSleeper sleeper;
    QStringList log;

    QStringList run(const PackInput& input)
    {
        PackRun packRun(agent, sleeper, [this](const LogLine& line) { log << line.text(); });
        packRun.run(input);
        return log;
    }
};

PackRow byAddress(const QString& address, const QString& port = QStringLiteral("2046"), const QString& pw = {})
{
    return PackRow{true, address, QStringLiteral("list-name"), port, pw};
}

PackOptions everyOption(bool first)
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = o.device(DeviceClass::Flash) =
        o.device(DeviceClass::FlashWrite) = o.computer = {true, first};
    o.syncTime = true;
    return o;
}

} // namespace

class TestPackRun : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();
    }

    void bannerOnlyWhenNothingToDo_data()
    {
        QTest::addColumn<QList<PackRow>>("rows");
        QTest::newRow("empty list") << QList<PackRow>{};
        PackRow unticked = byAddress("10.0.0.1");
        unticked.ticked = false;
        QTest::newRow("nothing ticked") << QList<PackRow>{unticked, unticked};
    }
    void bannerOnlyWhenNothingToDo()
    {
        QFETCH(QList<PackRow>, rows);
        Harness h;
        QCOMPARE(h.run({rows, everyOption(true)}), kOpening + kClosing);
        QVERIFY(h.agent.calls.isEmpty());
        QCOMPARE(h.sleeper.pauses, QList<int>{500});
    }

    void everyStepInOrderWithItsPauses()
    {
        Harness h;
        FakeComputer pc;
        pc.agentName = QStringLiteral("PC-12");
        pc.passwordRequired = true;
        pc.password = QStringLiteral("pw-of-pc12");
        pc.restartConfirms = false;
        h.agent.computers["10.77.0.2"] = pc;
        const QStringList log = h.run({{byAddress("10.77.0.2", "2046", "pw-of-pc12")}, everyOption(true)});
        const QString who = QStringLiteral("PC-12 - 10.77.0.2 - ");
        QCOMPARE(log, (kOpening +
                       QStringList{kDashes, "Ok: " + who + "connect - Ok", "MAC address - 02.77.0A.00.00.02",
                                   "Ok: " + who + "password - Ok", "Ok: CD-ROM Enable - Ok",
                                   "Ok: FLASH DEVICE Enable - Ok", "Ok: FLASH WRITE Enable - Ok",
                                   "Ok: Synchronize TIME - Ok", "19.06.2009 14:05:33", "Ok: FDD Enable - Ok",
                                   "ERROR: computer restart", "PC - " + who + "finish. Close connect."} +
                       kClosing));
        QCOMPARE(h.agent.calls, (QStringList{"mac 10.77.0.2", "connect 10.77.0.2:2046", "password", "device 0",
                                             "device 2", "device 3", "time", "device 1", "restart", "quit"}));
        QCOMPARE(h.sleeper.pauses, (QList<int>{500, 100, 2000, 3000}));
    }

    void secondChoicesAndTheirLines()
    {
        Harness h;
        FakeComputer pc;
        pc.refusedCodes = {4, 5, 6, 7};
        h.agent.computers["10.0.0.5"] = pc;
        const QStringList log = h.run({{byAddress("10.0.0.5")}, everyOption(false)});
        QCOMPARE(log.mid(6, 7),
                 (QStringList{"ERROR: CD-ROM Disable", "ERROR: FLASH DEVICE Disable",
                              "ERROR: FLASH WRITE Disable (flash read only)", "Ok: Synchronize TIME - Ok",
                              "19.06.2009 14:05:33", "ERROR: FLASH FDD Disable", "Ok: computer Turn off - Ok"}));
        // Turned off: no closing command, but the closing line.
        QVERIFY(!h.agent.calls.contains("quit"));
        QCOMPARE(log.at(13), QStringLiteral("PC - PC-1 - 10.0.0.5 - finish. Close connect."));
        // The pauses follow the CD-ROM and FDD lines even when the step failed.
        QCOMPARE(h.sleeper.pauses, (QList<int>{500, 100, 2000, 3000}));
    }

    void okLinesOfSecondChoices()
    {
        Harness h;
        h.agent.computers["10.0.0.5"] = FakeComputer{};
        PackOptions o = everyOption(false);
        o.computer.ticked = false;
        o.syncTime = false;
        const QStringList log = h.run({{byAddress("10.0.0.5")}, o});
        QCOMPARE(log.mid(6, 4),
                 (QStringList{"Ok: CD-ROM Disable - Ok", "Ok: FLASH DEVICE Disable - Ok",
                              "Ok: FLASH WRITE Disable (flash read only) - Ok", "Ok: FDD Disable - Ok"}));
        QCOMPARE(h.agent.calls.mid(2), (QStringList{"device 4", "device 6", "device 7", "device 5", "quit"}));
    }

    void transportFailureIsANoForThatStepOnly()
    {
        Harness h;
        FakeComputer pc;
        pc.throwingCodes = {0, 2};
        h.agent.computers["10.0.0.7"] = pc;
        h.agent.computers["10.0.0.8"] = FakeComputer{};
        PackOptions o;
        o.device(DeviceClass::CdRom) = o.device(DeviceClass::Flash) = o.device(DeviceClass::Fdd) = {true, true};
        const QStringList log = h.run({{byAddress("10.0.0.7"), byAddress("10.0.0.8")}, o});
        QCOMPARE(log.mid(6, 4), (QStringList{"ERROR: CD-ROM Enable", "ERROR: FLASH DEVICE Enable",
                                             "Ok: FDD Enable - Ok", "PC - PC-1 - 10.0.0.7 - finish. Close connect."}));
        QVERIFY(log.contains("PC - PC-1 - 10.0.0.8 - finish. Close connect."));
        QCOMPARE(log.mid(log.size() - 2), kClosing);
    }

    void restartConfirmedThenRefused()
    {
        Harness h;
        FakeComputer first, second;
        first.agentName = "A";
        second.agentName = "B";
        second.restartConfirms = false;
        h.agent.computers["10.0.0.1"] = first;
        h.agent.computers["10.0.0.2"] = second;
        PackOptions o;
        o.computer = {true, true};
        const QStringList log = h.run({{byAddress("10.0.0.1"), byAddress("10.0.0.2")}, o});
        QCOMPARE(h.agent.calls, (QStringList{"mac 10.0.0.1", "connect 10.0.0.1:2046", "restart", "mac 10.0.0.2",
                                             "connect 10.0.0.2:2046", "restart", "quit"}));
        QVERIFY(log.contains("Ok: computer restart - Ok"));
        QVERIFY(log.contains("ERROR: computer restart"));
        QVERIFY(log.contains("PC - A - 10.0.0.1 - finish. Close connect."));
        QVERIFY(log.contains("PC - B - 10.0.0.2 - finish. Close connect."));
    }

    void failuresBeforeTheConnection()
    {
        Harness h;
        h.agent.names["known"] = "10.0.0.3";
        FakeComputer down;
        down.connects = false;
        h.agent.computers["10.0.0.3"] = down;
        FakeComputer pw;
        pw.agentName = "LOCKED";
        pw.passwordRequired = true;
        pw.password = "right";
        h.agent.computers["10.0.0.4"] = pw;
        const QList<PackRow> rows = {PackRow{true, "", "unknown", "2046", ""}, byAddress("10.0.0.99"),
                                     PackRow{true, "", "known", "2046", ""}, byAddress("10.0.0.4", "2046", "wrong-pw")};
        const QStringList log = h.run({rows, everyOption(true)});
        QCOMPARE(log, (kOpening +
                       QStringList{kDashes, "ERROR: unknown - The computer is unavailable", kDashes,
                                   "ERROR:  - The computer is unavailable", kDashes,
                                   "ERROR: known - 10.0.0.3 - The server is unavailable", kDashes,
                                   "Ok: LOCKED - 10.0.0.4 - connect - Ok", "MAC address - 02.77.0A.00.00.02",
                                   "ERROR: LOCKED - 10.0.0.4 - The access password to a server is not true",
                                   "! - Connect close"} +
                       kClosing));
        QCOMPARE(h.agent.calls.last(), QStringLiteral("close"));
        QVERIFY(!h.agent.calls.contains("quit"));
        for (const QString& line : log)
            QVERIFY2(!line.contains("wrong-pw") && !line.contains("right"), qPrintable(line));
    }

    void computerBehindARouterIsProvenByItsConnect()
    {
        // Let through by the routed presence check: no MAC, and a failed
        // connect means the computer is unavailable, not its agent.
        Harness h;
        FakeComputer up;
        up.routed = true;
        up.agentName = "FAR";
        h.agent.computers["10.77.2.1"] = up;
        FakeComputer down = up;
        down.connects = false;
        h.agent.computers["10.77.2.9"] = down;
        h.agent.names["far-off"] = "10.77.2.9";
        const QList<PackRow> rows = {byAddress("10.77.2.1"), byAddress("10.77.2.9"),
                                     PackRow{true, "", "far-off", "2046", ""}};
        const QStringList log = h.run({rows, {}});
        QCOMPARE(log, (kOpening +
                       QStringList{kDashes, "Ok: FAR - 10.77.2.1 - connect - Ok", "MAC address - 00.00.00.00.00.00",
                                   "PC - FAR - 10.77.2.1 - finish. Close connect.", kDashes,
                                   "ERROR:  - The computer is unavailable", kDashes,
                                   "ERROR: far-off - The computer is unavailable"} +
                       kClosing));
        QCOMPARE(h.agent.calls.mid(0, 3), (QStringList{"route 10.77.2.1", "connect 10.77.2.1:2046", "quit"}));
    }

    void portThatIsNoWholeNumberFailsTheRow_data()
    {
        QTest::addColumn<QString>("port");
        for (const char* p : {"", "abc", "20 46", " 2046", "0", "65536", "-1", "+80", "99999999999"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    void portThatIsNoWholeNumberFailsTheRow()
    {
        QFETCH(QString, port);
        Harness h;
        h.agent.computers["10.0.0.1"] = FakeComputer{};
        const QStringList log = h.run({{byAddress("10.0.0.1", port), byAddress("10.0.0.1")}, {}});
        QCOMPARE(log.at(4), QStringLiteral("ERROR:  - 10.0.0.1 - The server is unavailable"));
        QCOMPARE(h.agent.calls, (QStringList{"mac 10.0.0.1", "mac 10.0.0.1", "connect 10.0.0.1:2046", "quit"}));
    }

    void portWithLeadingZerosIsAWholeNumber_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expected");
        QTest::newRow("one zero") << "02046" << 2046;
        QTest::newRow("field full") << "0000002046" << 2046;
        QTest::newRow("highest") << "65535" << 65535;
    }
    void portWithLeadingZerosIsAWholeNumber()
    {
        QFETCH(QString, port);
        QFETCH(int, expected);
        Harness h;
        h.agent.computers["10.0.0.1"] = FakeComputer{};
        h.run({{byAddress("10.0.0.1", port)}, {}});
        QCOMPARE(h.agent.calls.value(1), QStringLiteral("connect 10.0.0.1:%1").arg(expected));
    }

    void workingValuesResetBeforeTheNextRow()
    {
        Harness h;
        FakeComputer pw;
        pw.passwordRequired = true;
        pw.password = "p";
        pw.agentName = "FIRST";
        h.agent.computers["10.0.0.1"] = pw;
        FakeComputer silent; // connects, but its greeting reports nothing
        h.agent.computers["10.0.0.2"] = silent;
        QList<ConnectionValues> atMac;
        h.agent.onCall = [&](const QString& call) {
            if (call.startsWith("mac"))
                atMac << ConnectionState::snapshot();
        };
        h.agent.computers["10.0.0.2"].agentName = QString();
        h.run({{byAddress("10.0.0.1", "2046", "p"), byAddress("10.0.0.2", "7000")}, {}});
        QCOMPARE(atMac.size(), 2);
        QCOMPARE(atMac[1].CurrentIP, QStringLiteral("10.0.0.2"));
        QCOMPARE(atMac[1].CurrentPort, 0);
        QVERIFY(!atMac[1].PasswordRequired);
        // The second computer's lines carry its own (empty) name, not the first one's.
        QVERIFY(h.log.contains("Ok:  - 10.0.0.2 - connect - Ok"));
        const ConnectionValues after = ConnectionState::snapshot();
        QVERIFY(after.CurrentIP.isEmpty());
        QCOMPARE(after.CurrentPort, 0);
        QVERIFY(!after.PasswordRequired);
    }

    void messagesInTheLanguageOfTheMomentTheyAreWritten()
    {
        Harness h;
        h.agent.onCall = [](const QString& call) {
            if (call == "mac 10.0.0.2")
                MessageTable::fill(MessageLanguage::Russian);
        };
        h.run({{byAddress("10.0.0.1"), byAddress("10.0.0.2")}, {}});
        QCOMPARE(h.log.at(4), QStringLiteral("ERROR:  - The computer is unavailable"));
        QCOMPARE(h.log.at(6), QString::fromUtf8("ERROR:  - Компьютер недоступен"));
    }

    void timeReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("error text") << "Command Time - Error !" << QStringList{"ERROR: Synchronize TIME"};
        QTest::newRow("error text, other case")
            << "command time - error !" << QStringList{"Ok: Synchronize TIME - Ok", ""};
        QTest::newRow("two parts") << "Ok\rB" << QStringList{"Ok: Synchronize TIME - Ok", "B"};
        QTest::newRow("three parts") << "A\rB\rC" << QStringList{"Ok: Synchronize TIME - Ok", "B; C"};
        QTest::newRow("empty second part") << "A\r" << QStringList{"Ok: Synchronize TIME - Ok", ""};
        QTest::newRow("semicolon, no CR") << "A; B" << QStringList{"Ok: Synchronize TIME - Ok", "B"};
        QTest::newRow("one part") << "Time set" << QStringList{"Ok: Synchronize TIME - Ok", ""};
        QTest::newRow("empty") << "" << QStringList{"Ok: Synchronize TIME - Ok", ""};
    }
    void timeReply()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, lines);
        Harness h;
        FakeComputer pc;
        pc.timeReply = reply;
        h.agent.computers["10.0.0.1"] = pc;
        PackOptions o;
        o.syncTime = true;
        const QStringList log = h.run({{byAddress("10.0.0.1")}, o});
        QCOMPARE(log.mid(6, lines.size()), lines);
        QCOMPARE(log.at(6 + lines.size()), QStringLiteral("PC - PC-1 - 10.0.0.1 - finish. Close connect."));
    }

    void timeExchangeFailing()
    {
        Harness h;
        FakeComputer pc;
        pc.timeFails = true;
        h.agent.computers["10.0.0.1"] = pc;
        PackOptions o;
        o.syncTime = true;
        QCOMPARE(h.run({{byAddress("10.0.0.1")}, o}).at(6), QStringLiteral("ERROR: Synchronize TIME"));
    }

    // The log window's elapsed time: seconds cut, not rounded; hours go on
    // past a day.
    void elapsedTime_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "0:00:00";
        QTest::newRow("just under a second") << qint64(999) << "0:00:00";
        QTest::newRow("a minute and five") << qint64(65'000) << "0:01:05";
        QTest::newRow("an hour less a second") << qint64(3'599'999) << "0:59:59";
        QTest::newRow("past a day") << qint64(25LL * 3600 * 1000 + 61'000) << "25:01:01";
        QTest::newRow("a clock gone back") << qint64(-5) << "0:00:00";
    }
    void elapsedTime()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(elapsedText(ms), text);
    }

    void runWorksOnItsOwnCopy()
    {
        Harness h;
        h.agent.computers["10.0.0.1"] = FakeComputer{};
        h.agent.computers["10.0.0.2"] = FakeComputer{};
        PackInput input{{byAddress("10.0.0.1"), byAddress("10.0.0.2")}, {}};
        h.agent.onCall = [&](const QString&) {
            input.rows.clear(); // the batch list emptied while the run goes on
            input.options.device(DeviceClass::CdRom).ticked = true;
        };
        PackRun run(h.agent, h.sleeper, [&](const LogLine& line) { h.log << line.text(); });
        run.run(input);
        QCOMPARE(h.log.filter("finish. Close connect.").size(), 2);
        QVERIFY(!h.agent.calls.contains("device 0"));
    }
};

QTEST_GUILESS_MAIN(TestPackRun)
#include "test_pack_run.moc"
