// Enrolling in bulk without a window: reading CSV (RFC 4180, BOM, CR LF,
// quotes and line breaks), the columns a header names, every rule of the
// computer dialog refused once with its reason and line, duplicates against
// the list and within the file, the verdicts with skip and update, the one
// change of the list file, and an export read back adding nothing.
#include "base/AnsiCodec.h"
#include "base/Messages.h"
#include "enrol/CsvReader.h"
#include "enrol/CsvWriter.h"
#include "enrol/ImportPlan.h"
#include "enrol/ImportRows.h"
#include "enrol/ListImport.h"
#include "records/ComputerFile.h"
#include "records/SafeFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace zelmora;

namespace {

ComputerRecord listed(const QString& ip, const QString& name, const QString& port, const QString& comment = {})
{
    ComputerRecord r;
    r.IpAddress = ip;
    r.ComputerName = name;
    r.PortText = port;
    r.Comment = comment;
    return r;
}

QString verdicts(const ImportPlan& plan)
{
    QStringList out;
    for (const ImportJudgement& j : plan.rows) {
        static const char* names[] = {"add", "skip", "update", "error"};
        out << QStringLiteral("%1:%2").arg(j.line).arg(QLatin1String(names[static_cast<int>(j.verdict)]));
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestEnrolCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { MessageTable::fill(MessageLanguage::English); }

    void csv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // records as line:field|field, ';' between; !reason for a fault

        QTest::newRow("plain LF") << QByteArray("a,b,c\nd,e\n") << "1:a|b|c;2:d|e";
        QTest::newRow("CR LF") << QByteArray("a,b\r\nc,d\r\n") << "1:a|b;2:c|d";
        QTest::newRow("bare CR") << QByteArray("a\rb\r") << "1:a;2:b";
        QTest::newRow("no final line end") << QByteArray("a,b") << "1:a|b";
        QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF"
                                           "a,b\r\n")
                             << "1:a|b";
        QTest::newRow("quoted comma") << QByteArray("\"a,b\",c\n") << "1:a,b|c";
        QTest::newRow("doubled quote") << QByteArray("\"say \"\"hi\"\"\",x\n") << "1:say \"hi\"|x";
        QTest::newRow("line break in quotes") << QByteArray("\"one\r\ntwo\",x\r\nnext\r\n") << "1:one\r\ntwo|x;3:next";
        QTest::newRow("empty quoted") << QByteArray("\"\",x\n") << "1:|x";
        QTest::newRow("trailing comma") << QByteArray("a,\n") << "1:a|";
        QTest::newRow("trailing comma at end") << QByteArray("a,") << "1:a|";
        QTest::newRow("blank lines and commas left out") << QByteArray("\n,,,\r\na\n\n") << "3:a";
        QTest::newRow("UTF-8 Cyrillic") << QByteArray("\xd0\xbf\xd0\xba,1\n") << QString::fromUtf8("1:пк|1");
        QTest::newRow("not UTF-8 spoils one record")
            << QByteArray("a\n\xff\xfe,b\nc\n") << "1:a;2:!The line is not UTF-8 text;3:c";
        QTest::newRow("stray quote") << QByteArray("a\"b,c\nd\n")
                                     << "1:!A quote inside a field that does not begin with one, or text after a "
                                        "closing quote;2:d";
        QTest::newRow("text after closing quote")
            << QByteArray("\"a\"b,c\nd\n")
            << "1:!A quote inside a field that does not begin with one, or text after a closing quote;2:d";
        QTest::newRow("unclosed quote") << QByteArray("a\n\"b,c\nd\n")
                                        << "1:a;2:!A quoted field is not closed before the end of the file";
    }
    void csv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QStringList got;
        for (const CsvRecord& r : readCsv(bytes))
            got << QStringLiteral("%1:%2").arg(r.line).arg(r.error.isEmpty() ? r.fields.join(QLatin1Char('|'))
                                                                             : QLatin1Char('!') + r.error);
        QCOMPARE(got.join(QLatin1Char(';')), expected);
    }

    void rows_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("expected"); // ip|name|port|comment|password or !reason

        QTest::newRow("default columns") << QByteArray("10.0.0.1,2047,lab,pw\n") << "10.0.0.1||2047|lab|pw";
        QTest::newRow("port defaults") << QByteArray("10.0.0.1\n") << "10.0.0.1||2046||";
        QTest::newRow("empty port defaults") << QByteArray("10.0.0.1,,c\n") << "10.0.0.1||2046|c|";
        QTest::newRow("a name in the address column") << QByteArray("pc-one,2046\n") << "|pc-one|2046||";
        QTest::newRow("spaces around address and port") << QByteArray(" 10.0.0.1 , 2046 ,c\n") << "10.0.0.1||2046|c|";
        QTest::newRow("header in any order and case")
            << QByteArray("Comment, PORT ,address\r\nc,2050,10.0.0.9\r\n") << "10.0.0.9||2050|c|";
        QTest::newRow("header with a name column") << QByteArray("name,port\npc,1\n") << "|pc|1||";
        QTest::newRow("a name and an address in one row")
            << QByteArray("address,name\n10.0.0.1,pc\n") << "!Both an IP address and a computer name: give one of them";
        QTest::newRow("too many fields") << QByteArray("10.0.0.1,1,c,p,extra\n") << "!More fields than the 4 columns";
        QTest::newRow("empty extra fields pass") << QByteArray("10.0.0.1,1,c,p,,\n") << "10.0.0.1||1|c|p";
        QTest::newRow("first row that is no header") << QByteArray("address,2046\n") << "|address|2046||";
    }
    void rows()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, expected);
        const ImportRows rows = importRowsOf(csv);
        QCOMPARE(rows.rows.size(), 1);
        const ImportRow& r = rows.rows.front();
        const QString got = r.error.isEmpty() ? QStringList{r.entry.byAddress ? r.entry.ip : QString(),
                                                            r.entry.byAddress ? QString() : r.entry.name, r.entry.port,
                                                            r.entry.comment, r.entry.password}
                                                    .join(QLatin1Char('|'))
                                              : QLatin1Char('!') + r.error;
        QCOMPARE(got, expected);
        QCOMPARE(r.entry.passwordOption, !r.entry.password.isEmpty());
    }

    // Every rule of the dialog broken once, in a file, with its line and the
    // dialog's own text.
    void dialogRules_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("reason");
        QTest::newRow("first part 0") << QByteArray("0.1.2.3") << MessageTable::text(Msg::BadIp);
        QTest::newRow("first part 224") << QByteArray("224.0.0.1") << MessageTable::text(Msg::BadIp);
        QTest::newRow("three parts") << QByteArray("1.2.3") << MessageTable::text(Msg::BadIp);
        QTest::newRow("five parts") << QByteArray("1.2.3.4.5") << MessageTable::text(Msg::BadIp);
        QTest::newRow("two dots") << QByteArray("1..2.3") << MessageTable::text(Msg::BadIp);
        QTest::newRow("part over 255") << QByteArray("1.2.3.256") << MessageTable::text(Msg::BadIp);
        QTest::newRow("beyond the field's 15") << QByteArray("0010.001.000.001") << MessageTable::text(Msg::BadIp);
        QTest::newRow("no address") << QByteArray(",2046,comment") << MessageTable::text(Msg::NoName);
        QTest::newRow("port not digits") << QByteArray("10.0.0.1,20a6") << extraMessage(ExtraMsg::BadPort).arg(6);
        QTest::newRow("port of 7 digits") << QByteArray("10.0.0.1,1234567") << extraMessage(ExtraMsg::BadPort).arg(6);
        QTest::newRow("password of 43") << QByteArray("10.0.0.1,1,," + QByteArray(43, 'p'))
                                        << extraMessage(ExtraMsg::PasswordTooLong);
        QTest::newRow("password outside the code page")
            << QByteArray("10.0.0.1,1,,\xe2\x82\xac\xe6\xbc\xa2") << extraMessage(ExtraMsg::PasswordUnstorable);
        QTest::newRow("password with a noise character")
            << QByteArray("10.0.0.1,1,,a\x01z") << extraMessage(ExtraMsg::PasswordUnstorable);
    }
    void dialogRules()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, reason);
        const ImportRows rows = importRowsOf("10.0.0.2\n" + row + "\n");
        const ImportPlan plan = planImport(rows.rows, {}, Duplicates::Skip);
        QCOMPARE(verdicts(plan), QStringLiteral("1:add 2:error"));
        QCOMPARE(plan.rows.at(1).reason, reason);
        QCOMPARE(plan.errors, 1);
        QCOMPARE(plan.merge.appends.size(), 1);
    }

    void dialogRulesAcceptWhatTheDialogAccepts()
    {
        // Leading zeros, a password of 42, a name of spaces inside quotes
        // (the name column is trimmed, the dialog's rule is only non-empty).
        const ImportRows rows =
            importRowsOf("010.001.000.001,1\n223.255.255.255,65535,," + QByteArray(42, 'p') + "\npc name,\n");
        const ImportPlan plan = planImport(rows.rows, {}, Duplicates::Skip);
        QCOMPARE(verdicts(plan), QStringLiteral("1:add 2:add 3:add"));
        QCOMPARE(plan.merge.appends.at(0).IpAddress, QStringLiteral("010.001.000.001"));
        QCOMPARE(passwordOf(plan.merge.appends.at(1)), QString(42, u'p'));
        QVERIFY(plan.merge.appends.at(0).Password.isEmpty());
        QCOMPARE(plan.merge.appends.at(2).ComputerName, QStringLiteral("pc name"));
    }

    void duplicates_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<int>("policy");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("reasons");
        // The list: 10.0.0.1:2046 (row 1), PC-Two:2046 (row 2), 10.0.0.3 with an empty port (row 3).
        QTest::newRow("address in the list") << QByteArray("10.0.0.1,2046,new\n") << 0 << "1:skip"
                                             << "Already in the list (row 1)";
        QTest::newRow("address with leading zeros") << QByteArray("10.000.0.01,02046\n") << 0 << "1:skip"
                                                    << "Already in the list (row 1)";
        QTest::newRow("other port is another computer") << QByteArray("10.0.0.1,2047\n") << 0 << "1:add"
                                                        << "";
        QTest::newRow("name ignoring case") << QByteArray("pc-two\n") << 0 << "1:skip"
                                            << "Already in the list (row 2)";
        QTest::newRow("empty listed port is the default") << QByteArray("10.0.0.3\n") << 0 << "1:skip"
                                                          << "Already in the list (row 3)";
        QTest::newRow("within the file") << QByteArray("10.9.9.9\n10.9.9.9,2046,again\n") << 0 << "1:add 2:skip"
                                         << "|The same computer as line 1";
        QTest::newRow("update the list") << QByteArray("10.0.0.1,2046,new,pw\n") << 1 << "1:update"
                                         << "Already in the list (row 1)";
        QTest::newRow("update within the file") << QByteArray("10.9.9.9,1,a\n10.9.9.9,1,b\n") << 1 << "1:add 2:update"
                                                << "|The same computer as line 1";
        QTest::newRow("an error row is no computer to repeat")
            << QByteArray("10.9.9.9,1x\n10.9.9.9,1\n") << 0 << "1:error 2:add"
            << "The port must be digits only, at "
               "most 6 of them|";
    }
    void duplicates()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, policy);
        QFETCH(QString, expected);
        QFETCH(QString, reasons);
        const QList<ComputerRecord> list{listed("10.0.0.1", {}, "2046", "old"), listed({}, "PC-Two", "2046"),
                                         listed("10.0.0.3", {}, {})};
        const ImportPlan plan =
            planImport(importRowsOf(csv).rows, list, policy ? Duplicates::Update : Duplicates::Skip);
        QCOMPARE(verdicts(plan), expected);
        QStringList got;
        for (const ImportJudgement& j : plan.rows)
            got << j.reason;
        QCOMPARE(got.join(QLatin1Char('|')), reasons);
    }

    void updateKeepsTheComputerAndTakesCommentAndPassword()
    {
        ComputerRecord old = listed("010.0.0.1", {}, "2046", "old");
        old.Password = encipherPassword(QStringLiteral("kept"));
        const ImportPlan plan =
            planImport(importRowsOf("10.0.0.1,2046,new\n10.0.0.1,2046,newer,secret\n").rows, {old}, Duplicates::Update);
        QCOMPARE(plan.merge.rewrites.size(), 1);
        QCOMPARE(plan.merge.appends.size(), 0);
        const auto& [index, record] = plan.merge.rewrites.front();
        QCOMPARE(index, 0);
        QCOMPARE(record.IpAddress, QStringLiteral("010.0.0.1"));
        QCOMPARE(record.Comment, QStringLiteral("newer"));
        QCOMPARE(passwordOf(record), QStringLiteral("secret"));
        // Without a password in the row, the stored one stays.
        const ImportPlan first = planImport(importRowsOf("10.0.0.1,2046,new\n").rows, {old}, Duplicates::Update);
        QCOMPARE(passwordOf(first.merge.rewrites.front().second), QStringLiteral("kept"));
    }

    void russianReasons()
    {
        MessageTable::fill(MessageLanguage::Russian);
        const ImportPlan plan = planImport(importRowsOf("1.2.3\n").rows, {}, Duplicates::Skip);
        MessageTable::fill(MessageLanguage::English);
        QCOMPARE(plan.rows.front().reason, QString::fromUtf8("Не корректный IP"));
    }

    // The file: one change; refused rows write nothing; an export read back
    // adds nothing.
    void importIntoTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pcdata.dt");
        QFile(path).open(QIODevice::WriteOnly);
        ComputerFile file(path);
        file.append(listed("10.0.0.1", {}, "2046"));

        const ImportRows rows = importRowsOf("10.0.0.1\n10.0.0.2,2046,two,pw\n10..0.1\npc-three,7\n");
        ImportOutcome refused = importIntoList(file, rows.rows, Duplicates::Skip, false);
        QVERIFY(refused.refused);
        QVERIFY(!refused.change.done);
        QCOMPARE(file.count(), 1);

        const FileStamp before = file.stamp();
        ImportOutcome done = importIntoList(file, rows.rows, Duplicates::Skip, true);
        QVERIFY(!done.refused);
        QVERIFY(done.change.done);
        QCOMPARE(done.change.before, before);
        QCOMPARE(done.change.after, file.stamp());
        QCOMPARE(done.change.firstAppended, 1);
        QCOMPARE(done.change.appended.size(), 2);
        QCOMPARE(done.change.count, 3);
        const QList<ComputerRecord> records = file.readAll();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(1).IpAddress, QStringLiteral("10.0.0.2"));
        QCOMPARE(passwordOf(records.at(1)), QStringLiteral("pw"));
        QCOMPARE(records.at(2).ComputerName, QStringLiteral("pc-three"));
        QVERIFY(records.at(1).showsSameAs(done.change.appended.at(0)));

        // Export, read back: all duplicates, the file untouched.
        const QByteArray csv = exportCsv(records);
        QVERIFY(csv.startsWith("address,port,comment\r\n"));
        QVERIFY(!csv.contains("pw"));
        const FileStamp exported = file.stamp();
        ImportOutcome again = importIntoList(file, importRowsOf(csv).rows, Duplicates::Skip, false);
        QCOMPARE(again.plan.skipped, 3);
        QCOMPARE(again.plan.added, 0);
        QVERIFY(!again.change.done);
        QCOMPARE(file.stamp(), exported);
    }

    void exportQuotesWhatNeedsIt()
    {
        const QList<ComputerRecord> records{listed({}, "pc", "1", "a, \"b\"\r\nc"),
                                            listed("10.0.0.1", "x", "2", " lead"),
                                            listed({}, QString::fromUtf8("пк"), "3", {})};
        const QByteArray csv = exportCsv(records);
        QCOMPARE(csv, QByteArray("address,port,comment\r\npc,1,\"a, \"\"b\"\"\r\nc\"\r\n10.0.0.1,2,\" lead\"\r\n") +
                          QString::fromUtf8("пк,3,\r\n").toUtf8());
        const ImportRows back = importRowsOf(csv);
        QVERIFY(back.header);
        QCOMPARE(back.rows.size(), 3);
        QCOMPARE(back.rows.at(0).entry.comment, QStringLiteral("a, \"b\"\r\nc"));
        QCOMPARE(back.rows.at(1).entry.comment, QStringLiteral(" lead"));
        QCOMPARE(back.rows.at(2).entry.name, QString::fromUtf8("пк"));
        QCOMPARE(back.rows.at(2).line, 5);
    }
};

QTEST_GUILESS_MAIN(TestEnrolCore)
#include "test_enrol_core.moc"
