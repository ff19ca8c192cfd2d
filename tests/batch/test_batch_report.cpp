// What zelmora-batch reports of a run beside its log: each computer's outcome
// and reason (from a scripted agent, one fault per computer), the exit
// status, the JSON objects and their summary, the one-line summary, the JUnit
// report, and the computers an earlier JSON output says to run again.
#include "FakePackAgent.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/BatchReport.h"
#include "batch/PackRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QXmlStreamReader>

using namespace zelmora;
using namespace zelmora::test;

namespace {

PackRow row(const QString& address, const QString& port = QStringLiteral("2046"), const QString& password = {})
{
    return PackRow{true, address, QStringLiteral("list-") + address.section('.', 3), port, password};
}

PackOptions everyOption()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = {true, false};
    o.device(DeviceClass::Flash) = o.device(DeviceClass::FlashWrite) = {true, true};
    o.computer = {true, true};
    o.syncTime = true;
    return o;
}

// One computer of each kind, 10.0.0.N, each with the one fault of its name.
struct Fleet {
    FakePackAgent agent;
    QList<PackRow> rows;

    Fleet()
    {
        for (int i = 1; i <= 9; ++i) {
            FakeComputer c;
            c.agentName = QStringLiteral("PC-%1").arg(i);
            agent.computers[QStringLiteral("10.0.0.%1").arg(i)] = c;
        }
        agent.computers["10.0.0.2"].connects = false;
        agent.computers["10.0.0.3"].passwordRequired = true;
        agent.computers["10.0.0.3"].password = "right";
        agent.computers["10.0.0.4"].refusedCodes = {4};  // CD-ROM Disable
        agent.computers["10.0.0.5"].throwingCodes = {2}; // FLASH DEVICE Enable
        agent.computers["10.0.0.6"].timeReply = "Command Time - Error !";
        agent.computers["10.0.0.7"].restartConfirms = false;
        agent.computers["10.0.0.8"].timeFails = true;
        agent.names["by-name"] = "10.0.0.9";
    }

    PackRunResult run(const QList<PackRow>& which)
    {
        RecordingSleeper sleeper;
        PackRun packRun(agent, sleeper, {});
        return packRun.run({which, everyOption()});
    }
};

} // namespace

class TestBatchReport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        MessageTable::fill(MessageLanguage::English);
        ConnectionState::reset();
    }

    void outcomeAndReasonOfEachFault_data()
    {
        QTest::addColumn<PackRow>("computer");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("failedStep"); // key and action of the first failed step
        QTest::addColumn<QString>("reason");     // a part of its reason
        QTest::newRow("every step ok") << row("10.0.0.1") << "ok"
                                       << ""
                                       << "";
        QTest::newRow("no agent on the port") << row("10.0.0.2") << "unavailable"
                                              << "connect"
                                              << "no agent answers on 10.0.0.2:2046";
        QTest::newRow("absent") << row("10.0.0.99") << "unavailable"
                                << "presence"
                                << "no answer to ARP from 10.0.0.99";
        QTest::newRow("name that does not resolve") << PackRow{true, "", "nowhere", "2046", ""} << "unavailable"
                                                    << "resolve"
                                                    << "the name \"nowhere\" has no IPv4 address";
        QTest::newRow("port that is no number") << row("10.0.0.1", "20x6") << "failed"
                                                << "connect"
                                                << "the port \"20x6\" is not a whole number";
        QTest::newRow("refused password") << row("10.0.0.3", "2046", "wrong") << "failed"
                                          << "password"
                                          << "the agent refused the password";
        QTest::newRow("device command refused") << row("10.0.0.4") << "failed"
                                                << "cdrom disable"
                                                << "the agent did not confirm \"CD-ROM Disable\"";
        QTest::newRow("connection broken in a command") << row("10.0.0.5") << "failed"
                                                        << "flash enable"
                                                        << "Connection Closed Gracefully.";
        QTest::newRow("clock refused") << row("10.0.0.6") << "failed"
                                       << "clock set"
                                       << "the agent answered \"Command Time - Error !\"";
        QTest::newRow("no reply to the clock") << row("10.0.0.8") << "failed"
                                               << "clock set"
                                               << "no reply to the time";
        QTest::newRow("restart not confirmed") << row("10.0.0.7") << "failed"
                                               << "restart"
                                               << "the agent did not confirm \"computer restart\"";
    }
    void outcomeAndReasonOfEachFault()
    {
        QFETCH(PackRow, computer);
        QFETCH(QString, outcome);
        QFETCH(QString, failedStep);
        QFETCH(QString, reason);
        Fleet fleet;
        const PackRunResult result = fleet.run({computer});
        QCOMPARE(result.computers.size(), 1);
        const PackComputerResult& pc = result.computers[0];
        QCOMPARE(BatchReport::outcomeKey(BatchReport::outcome(pc)), outcome);

        const QByteArray text = BatchReport::computerJson(pc, computer);
        QVERIFY(text.endsWith('\n') && text.count('\n') == 1);
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        QCOMPARE(o["version"].toInt(), BatchReport::JsonVersion);
        QCOMPARE(o["outcome"].toString(), outcome);
        QCOMPARE(o["listName"].toString(), computer.name);
        QCOMPARE(o["listAddress"].toString(), computer.address);
        QString firstFailed;
        for (const QJsonValue& v : o["steps"].toArray()) {
            const QJsonObject s = v.toObject();
            QVERIFY2(s["outcome"] == "ok" || s["outcome"] == "failed", text.constData());
            QCOMPARE(s.contains("reason"), s["outcome"] == "failed");
            if (firstFailed.isEmpty() && s["outcome"] == "failed")
                firstFailed = (s["step"].toString() + ' ' + s["action"].toString()).trimmed();
        }
        QCOMPARE(firstFailed, failedStep);
        QCOMPARE(o.contains("reason"), !reason.isEmpty());
        QVERIFY2(o["reason"].toString().contains(reason), text.constData());
    }

    // Every step of a run with every option has its stable key, in run order.
    void stableStepKeys()
    {
        Fleet fleet;
        const PackRunResult result = fleet.run({row("10.0.0.1")});
        const QJsonObject o =
            QJsonDocument::fromJson(BatchReport::computerJson(result.computers[0], row("10.0.0.1"))).object();
        QStringList keys;
        for (const QJsonValue& v : o["steps"].toArray())
            keys << (v.toObject()["step"].toString() + ' ' + v.toObject()["action"].toString()).trimmed();
        QCOMPARE(keys, (QStringList{"presence", "connect", "cdrom disable", "flash enable", "flash_write enable",
                                    "clock set", "floppy disable", "restart"}));
        QCOMPARE(o["port"].toInt(), 2046);
        QVERIFY(o["port"].isDouble());
        QCOMPARE(o["name"].toString(), QStringLiteral("PC-1"));
        QVERIFY(!o.contains("reason"));
    }

    void portThatIsNoNumberIsNull()
    {
        PackComputerResult pc;
        pc.outcome = PackComputerResult::Outcome::Failed;
        const QJsonObject o = QJsonDocument::fromJson(BatchReport::computerJson(pc, row("10.0.0.1", "20x6"))).object();
        QVERIFY(o["port"].isNull());
        QCOMPARE(o["mac"].toString(), QStringLiteral("00.00.00.00.00.00"));
    }

    void exitStatusAndSummary_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("all ok") << QStringList{"10.0.0.1", "10.0.0.9"} << 0
                                << "2 computers: 2 ok, 0 failed, 0 unavailable";
        QTest::newRow("only unreachable ones failed")
            << QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.99"} << 4 << "3 computers: 1 ok, 0 failed, 2 unavailable";
        QTest::newRow("all unreachable") << QStringList{"10.0.0.99"} << 4
                                         << "1 computer: 0 ok, 0 failed, 1 unavailable";
        QTest::newRow("unreachable and failed")
            << QStringList{"10.0.0.2", "10.0.0.4"} << 1 << "2 computers: 0 ok, 1 failed, 1 unavailable";
        QTest::newRow("failed") << QStringList{"10.0.0.7"} << 1 << "1 computer: 0 ok, 1 failed, 0 unavailable";
        QTest::newRow("nothing ticked") << QStringList{} << 0 << "0 computers: 0 ok, 0 failed, 0 unavailable";
    }
    void exitStatusAndSummary()
    {
        QFETCH(QStringList, addresses);
        QFETCH(int, status);
        QFETCH(QString, line);
        QList<PackRow> rows;
        for (const QString& a : addresses)
            rows << row(a);
        Fleet fleet;
        const PackRunResult result = fleet.run(rows);
        QCOMPARE(BatchReport::exitStatus(result), status);
        const BatchReport::Counts counts = BatchReport::count(result);
        QCOMPARE(BatchReport::summaryLine(counts), line);
        const QByteArray text = BatchReport::summaryJson(counts, status);
        QVERIFY(text.endsWith('\n') && text.count('\n') == 1);
        const QJsonObject o = QJsonDocument::fromJson(text).object();
        QCOMPARE(o["version"].toInt(), BatchReport::JsonVersion);
        const QJsonObject s = o["summary"].toObject();
        QCOMPARE(s["computers"].toInt(), counts.computers);
        QCOMPARE(s["ok"].toInt() + s["failed"].toInt() + s["unavailable"].toInt() + s["not_run"].toInt(),
                 int(addresses.size()));
        QCOMPARE(s["exit_status"].toInt(), status);
    }

    void stoppedRunCountsNotRun()
    {
        PackRunResult result;
        result.stopped = true;
        result.computers.resize(2);
        result.computers[0].outcome = PackComputerResult::Outcome::Ok;
        QCOMPARE(BatchReport::exitStatus(result), 1);
        QCOMPARE(BatchReport::summaryLine(BatchReport::count(result)),
                 QStringLiteral("2 computers: 1 ok, 0 failed, 0 unavailable, 1 not run"));
    }

    // The JSON output of one run picks the rows of the next.
    void notOkRowsOfAnEarlierOutput()
    {
        Fleet fleet;
        const QList<PackRow> rows = {row("10.0.0.1"), row("10.0.0.2"), PackRow{true, "", "by-name", "02046", ""},
                                     row("10.0.0.4"), row("10.0.0.1", "20x6")};
        const PackRunResult result = fleet.run(rows);
        QByteArray output;
        for (const PackComputerResult& pc : result.computers)
            output += BatchReport::computerJson(pc, rows[pc.row]);
        output += BatchReport::summaryJson(BatchReport::count(result), BatchReport::exitStatus(result));
        QString error;
        const auto keys = BatchReport::notOkIn(output, error);
        QVERIFY2(keys, qPrintable(error));
        QList<bool> again;
        for (const PackRow& r : rows)
            again << keys->contains(BatchReport::keyOf(r));
        QCOMPARE(again, (QList<bool>{false, true, false, true, true}));
        // A leading zero in the port is the same port.
        QVERIFY(!keys->contains(BatchReport::keyOf(PackRow{true, "", "by-name", "2046", ""})));
        QVERIFY(keys->contains(BatchReport::keyOf(row("10.0.0.2", "02046"))));
    }

    void earlierOutputThatCannotBeUsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << QByteArray() << "no computer";
        QTest::newRow("the log, not JSON") << QByteArray("*******************************\n") << "line 1";
        QTest::newRow("another version")
            << QByteArray(R"({"version":2,"outcome":"failed","listName":"a","listAddress":"","port":1})")
            << "version 1";
        QTest::newRow("no version") << QByteArray(R"({"outcome":"failed","listName":"a","listAddress":"","port":1})")
                                    << "version 1";
        QTest::newRow("summary only") << QByteArray(R"({"version":1,"summary":{"computers":0}})") << "no computer";
        QTest::newRow("object of another kind")
            << QByteArray("{\"version\":1,\"summary\":{}}\n{\"version\":1,\"cdrom\":0}\n") << "line 2";
    }
    void earlierOutputThatCannotBeUsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, says);
        QString error;
        QVERIFY(!BatchReport::notOkIn(text, error));
        QVERIFY2(error.contains(says), qPrintable(error));
    }

    // One test case per computer; a control character an agent sent in its
    // name still leaves a document an XML reader takes.
    void junitReport()
    {
        Fleet fleet;
        fleet.agent.computers["10.0.0.1"].agentName = QStringLiteral("PC\x01<&>\"");
        const QList<PackRow> rows = {row("10.0.0.1"), row("10.0.0.2"), row("10.0.0.4"), row("10.0.0.99")};
        PackRunResult result = fleet.run(rows);
        const QByteArray xml = BatchReport::junit(result, rows, QStringLiteral("macro nightly"), 12.5);
        QXmlStreamReader reader(xml);
        QStringList seen;
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = reader.attributes();
            if (reader.name() == u"testsuite")
                seen << QStringLiteral("suite %1 tests=%2 failures=%3 errors=%4 time=%5")
                            .arg(a.value("name"), a.value("tests"), a.value("failures"), a.value("errors"),
                                 a.value("time"));
            else if (reader.name() == u"testcase")
                seen << QStringLiteral("case ") + a.value("name").toString();
            else if (reader.name() == u"failure" || reader.name() == u"error")
                seen << reader.name().toString() + ' ' + a.value("type").toString() + ": " +
                            a.value("message").toString();
            else if (reader.name() == u"system-out")
                seen.last() += reader.readElementText().contains(QChar(0xFFFD)) ? " [out, replaced]" : " [out]";
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(seen, (QStringList{
                           "suite macro nightly tests=4 failures=1 errors=2 time=12.500",
                           "case list-1 (10.0.0.1):2046 [out, replaced]",
                           "case list-2 (10.0.0.2):2046",
                           "error unavailable: no agent answers on 10.0.0.2:2046 [out]",
                           "case list-4 (10.0.0.4):2046",
                           "failure failed: the agent did not confirm \"CD-ROM Disable\" [out]",
                           "case list-99 (10.0.0.99):2046",
                           "error unavailable: no answer to ARP from 10.0.0.99: the computer is off or not there [out]",
                       }));
    }
};

QTEST_GUILESS_MAIN(TestBatchReport)
#include "test_batch_report.moc"
