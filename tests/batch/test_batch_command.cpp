// zelmora-batch, the real program: its settings and data folder from a
// settings file of the test's own (XDG_CONFIG_HOME), bad input refused with
// status 2 before anything runs, and in the network lab its exit status, its
// log (byte for byte the log of the run in the console's core over the same
// agents, one at a time or several at once) and its JSON lines.
#include "LabSupport.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "audit/AuditChain.h"
#include "audit/AuditEntry.h"
#include "base/AnsiCodec.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/BatchCommand.h"
#include "batch/PackRun.h"
#include "batch/SelectionFile.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"
#include "platform/SettingsStore.h"
#include "records/CipherNoise.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace zelmora;

namespace {

const QString kProgram = QStringLiteral(ZELMORA_BATCH_PROGRAM);
const QString kSim = QStringLiteral(ZELMORA_AGENT_SIM);

// A data folder and the console's settings file naming it.
struct Setting {
    QTemporaryDir dir;
    QString data = dir.filePath("data");

    explicit Setting(int language = 0, const QStringList& extra = {})
    {
        QDir().mkpath(data + "/MACRO");
        QDir().mkpath(data + "/FILES");
        QDir().mkpath(dir.filePath("config/Zelmora"));
        QDir().mkpath(dir.filePath("xdg"));
        QFile f(dir.filePath("config/Zelmora/Zelmora.conf"));
        f.open(QIODevice::WriteOnly);
        f.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=" + QByteArray::number(language) + "\n" +
                extra.join('\n').toUtf8() + "\n");
    }
    QString file(const QString& name) const { return data + "/FILES/" + name; }
    QString macro(const QString& name) const { return data + "/MACRO/" + name + ".pac"; }
};

struct Result {
    int status = -1;
    QByteArray out, err;
};

Result runProgram(const Setting& s, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", s.dir.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", s.dir.filePath("xdg"));
    env.insert("XDG_STATE_HOME", s.dir.filePath("state"));
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

PackRow byAddress(const QString& address, const QString& port, const QString& pw = {})
{
    return PackRow{true, address, QString(), port, pw};
}

} // namespace

class TestBatchCommand : public QObject {
    Q_OBJECT
private slots:
    void badInputRunsNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("file"); // written as FILES/f.pac; "-" for none
        QTest::addColumn<QString>("says");
        const QByteArray one = SelectionFile::encode({byAddress("10.77.0.2", "5750")}, PackOptions{});
        QByteArray longName = one;
        longName[21] = 51;
        QByteArray optionTwo = one;
        optionTwo[339] = 2;
        QByteArray laterOptions = one + one;
        laterOptions[355 + 339] = 1;
        QTest::newRow("no arguments") << QStringList{} << QByteArray("-") << "give a selection file or --macro";
        QTest::newRow("unknown option") << QStringList{"--fast", "@f"} << QByteArray("-") << "Unknown option 'fast'";
        QTest::newRow("file and macro") << QStringList{"@f", "--macro", "m"} << one << "not both";
        QTest::newRow("two files") << QStringList{"@f", "@f"} << one << "only one selection file";
        QTest::newRow("parallel zero") << QStringList{"--parallel", "0", "@f"} << one << "--parallel wants";
        QTest::newRow("parallel beyond the cap") << QStringList{"--parallel", "65", "@f"} << one << "from 1 to 64";
        QTest::newRow("parallel text") << QStringList{"--parallel", "all", "@f"} << one << "--parallel wants";
        QTest::newRow("parallel without value")
            << QStringList{"@f", "--parallel"} << one << "Missing value after '--parallel'";
        QTest::newRow("missing file") << QStringList{"@f"} << QByteArray("-") << "no such file";
        QTest::newRow("a folder") << QStringList{"@dir"} << QByteArray("-") << "";
        QTest::newRow("empty file") << QStringList{"@f"} << QByteArray() << "holds no computers";
        QTest::newRow("partial record") << QStringList{"@f"} << one + QByteArray(10, 'x') << "365 bytes";
        QTest::newRow("name longer than its field") << QStringList{"@f"} << longName << "name is longer";
        QTest::newRow("option byte 2") << QStringList{"@f"} << optionTwo << "option byte 0 is 2";
        QTest::newRow("options in a later record") << QStringList{"@f"} << laterOptions << "record 2";
        QTest::newRow("unknown macro") << QStringList{"--macro", "nightly"} << QByteArray("-")
                                       << "no macro \"nightly\"";
        QTest::newRow("macro name with a slash")
            << QStringList{"--macro", "../FILES/f"} << one << "cannot be a macro name";
        QTest::newRow("empty macro name") << QStringList{"--macro", ""} << QByteArray("-") << "macro name is empty";
        QTest::newRow("earlier output that is no JSON")
            << QStringList{"--only-failed", "@f", "@f"} << one << "line 1 is not a JSON object";
        QTest::newRow("earlier output missing")
            << QStringList{"--only-failed", "@dir/none.json", "@f"} << one << "none.json";
        QTest::newRow("JUnit report without a name")
            << QStringList{"--junit", "", "@f"} << one << "--junit needs a file";
    }
    void badInputRunsNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, file);
        QFETCH(QString, says);
        Setting s;
        if (file != "-")
            writeBytes(s.file("f.pac"), file);
        for (QString& a : args) {
            if (a == "@f")
                a = s.file("f.pac");
            else if (a == "@dir")
                a = s.data + "/FILES";
            else if (a.startsWith("@dir/"))
                a = s.data + "/FILES/" + a.mid(5);
        }
        const Result r = runProgram(s, args);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("zelmora-batch: ") && r.err.contains(says.toUtf8()), r.err.constData());
    }

    void unreadableFileRunsNothing()
    {
        if (::geteuid() == 0)
            QSKIP("root reads any file");
        Setting s;
        writeBytes(s.file("f.pac"), SelectionFile::encode({byAddress("10.77.0.2", "5750")}, PackOptions{}));
        QVERIFY(::chmod(QFile::encodeName(s.file("f.pac")).constData(), 0) == 0);
        const Result r = runProgram(s, {s.file("f.pac")});
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains(s.file("f.pac").toUtf8()));
    }

    // An agent's name and clock reply with escape sequences, CR, BEL,
    // backspace and DEL: the text log shows them, the terminal never gets them.
    void agentTextShownNotActedOn()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        lab::LabProcess sim;
        QString error;
        const QString name = QString::fromLatin1("EVIL\x1b]0;owned\x07\x1b[2J\x08\x7f");
        QVERIFY2(lab::startAgentSim(
                     sim, kSim, 5760,
                     {"--name", name, "--time-reply", QString::fromLatin1("Command Time - Ok\\r\x1b[31mred\x07")},
                     error),
                 qPrintable(error));
        PackOptions o;
        o.syncTime = true;
        Setting s(0, {"BatchParallel=1"});
        SelectionFile::save(s.file("evil.pac"), {byAddress("10.77.0.2", "5760")}, o);
        const Result r = runProgram(s, {s.file("evil.pac")});
        QCOMPARE(r.status, 0);
        for (const char c : r.out)
            QVERIFY2((quint8(c) >= 0x20 && quint8(c) != 0x7F) || c == '\n',
                     qPrintable(QStringLiteral("control byte %1 in: %2").arg(quint8(c)).arg(QString::fromUtf8(r.out))));
        QVERIFY2(r.out.contains("EVIL\\x1B]0;owned\\x07\\x1B[2J\\x08\\x7F"), r.out.constData());
        QVERIFY2(r.out.contains("\\x1B[31mred\\x07"), r.out.constData());
    }

    // A site's own code page and pass phrase: the stored password is
    // deciphered with them, in a run and in --status. With the built-in ones
    // the program would send a wrong password (and the agent refuse it).
    void siteCodePageAndPassPhrase_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("codePage"); // the one the file was written in
        QTest::addColumn<QString>("phrase");
        QTest::newRow("pass phrase") << QStringList{R"(CipherPassPhrase="our own phrase, not the built-in one")"}
                                     << "windows-1251"
                                     << "our own phrase, not the built-in one";
        // The same phrase is other bytes, so another key, in another code page.
        QTest::newRow("code page of a Cyrillic phrase")
            << QStringList{"CodePage=koi8-r", QString::fromUtf8(R"(CipherPassPhrase="ключ нашего сайта")")} << "koi8-r"
            << QString::fromUtf8("ключ нашего сайта");
    }
    void siteCodePageAndPassPhrase()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QFETCH(QStringList, settings);
        QFETCH(QString, codePage);
        QFETCH(QString, phrase);
        lab::LabProcess sim;
        QString error;
        QVERIFY2(lab::startAgentSim(sim, kSim, 5765, {"--name", "SITE", "--password", "pw-site"}, error),
                 qPrintable(error));
        Setting s(0, settings);
        {
            // Written as the console of that site writes it.
            QVERIFY(ansi::setCodePage(codePage));
            setCipherPassPhraseSource([phrase] { return std::optional<QString>(phrase); });
            const auto restore = qScopeGuard([] {
                setCipherPassPhraseSource({});
                ansi::setCodePage(QStringLiteral("windows-1251"));
            });
            SelectionFile::save(s.file("site.pac"), {byAddress("10.77.0.2", "5765", "pw-site")}, PackOptions{});
        }
        const Result run = runProgram(s, {s.file("site.pac")});
        QVERIFY2(run.status == 0, run.out + run.err);
        QCOMPARE(run.err, QByteArray("1 computer: 1 ok, 0 failed, 0 unavailable\n"));
        const Result status = runProgram(s, {"--status", "--json", s.file("site.pac")});
        QVERIFY2(status.status == 0, status.out + status.err);
        QCOMPARE(QJsonDocument::fromJson(status.out).object()["state"].toString(), QStringLiteral("ok"));
    }

    // Another console holds the data folder's lock through a whole run: the
    // run is carried out, its audit entries are shown on standard error and
    // wait in the user's spool, and the next run writes them first, with
    // their own times, before its own.
    void auditEntriesWaitForTheNextRun()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        lab::LabProcess sim;
        QString error;
        QVERIFY2(lab::startAgentSim(sim, kSim, 5798, {"--name", "HELD"}, error), qPrintable(error));
        PackOptions o;
        o.device(DeviceClass::CdRom) = {true, false};
        Setting s(0, {"BatchParallel=1"});
        SelectionFile::save(s.file("cd.pac"), {byAddress("10.77.0.2", "5798")}, o);
        Result held;
        {
            const int fd = ::open(QFile::encodeName(s.data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
            held = runProgram(s, {s.file("cd.pac")});
            ::close(fd);
        }
        QCOMPARE(held.status, 0);
        QVERIFY2(held.out.contains("CD-ROM Disable"), held.out.constData());
        QVERIFY2(held.err.contains("the audit journal could not be written"), held.err.constData());
        QVERIFY2(held.err.contains("1 of them wait to be written at the next chance"), held.err.constData());
        QList<AuditEntry> shown;
        for (const QByteArray& line : held.err.split('\n')) {
            if (auto e = AuditEntry::fromJsonLine(line))
                shown << *e;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].device, QStringLiteral("cdrom"));
        QVERIFY(!QFile::exists(s.data + "/audit.log"));
        const QStringList spools = QDir(s.dir.filePath("state/Zelmora")).entryList({"audit-spool-*"}, QDir::Files);
        QCOMPARE(spools.size(), 1);

        const Result next = runProgram(s, {s.file("cd.pac")});
        QCOMPARE(next.status, 0);
        QVERIFY2(!next.err.contains("audit journal"), next.err.constData());
        QFile log(s.data + "/audit.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const auto first = AuditEntry::fromJsonLine(lines[0]);
        QVERIFY(first);
        QCOMPARE(first->time, shown[0].time);
        QCOMPARE(first->pid, shown[0].pid);
        QVERIFY(AuditEntry::fromJsonLine(lines[1])->pid != shown[0].pid);
        QVERIFY(QDir(s.dir.filePath("state/Zelmora")).entryList({"audit-spool-*"}, QDir::Files).isEmpty());
        QVERIFY(AuditChain::verify(s.data).ok);
    }

    // In the lab: agents in host b, the program in host a like the test.
    void exitStatusLogAndJson()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        std::vector<std::unique_ptr<lab::LabProcess>> sims;
        const QList<QStringList> simArgs = {
            {"--name", "ONE"}, {"--name", "TWO", "--password", "pw2"}, {"--name", "THREE"}, {"--name", "FOUR"}};
        for (int i = 0; i < simArgs.size(); ++i) {
            sims.push_back(std::make_unique<lab::LabProcess>());
            QString error;
            // A fixed clock reply: the default one tells the time, which moves
            // between the runs compared.
            QVERIFY2(lab::startAgentSim(*sims.back(), kSim, 5750 + i,
                                        simArgs[i] + QStringList{"--time-reply", "Command Time - Ok\\rset"}, error),
                     qPrintable(error));
        }
        PackOptions o;
        o.device(DeviceClass::Flash) = {true, false};
        o.device(DeviceClass::FlashWrite) = {true, true};
        o.syncTime = true;
        const QList<PackRow> good = {byAddress("10.77.0.2", "5750"), byAddress("10.77.0.2", "5751", "pw2"),
                                     PackRow{true, "", "host-b", "5752", ""}, byAddress("10.77.0.2", "5753")};
        QList<PackRow> mixed = good;
        mixed.insert(1, byAddress("10.77.0.2", "5759"));          // nothing listens
        mixed.insert(3, byAddress("10.77.0.2", "5751", "wrong")); // refused password
        mixed.insert(5, byAddress("10.77.0.94", "5750"));         // absent

        Setting s(0, {"BatchParallel=1"});
        SelectionFile::save(s.file("good.pac"), good, o);
        SelectionFile::save(s.macro("nightly"), mixed, o);

        const Result ok = runProgram(s, {s.file("good.pac")});
        QCOMPARE(ok.status, 0);
        QCOMPARE(ok.err, QByteArray("4 computers: 4 ok, 0 failed, 0 unavailable\n"));

        // The same run in the console's core, over the same agents.
        MessageTable::fill(MessageLanguage::English);
        AgentSession session;
        AddressDiscovery discovery(systemNameResolver(), systemMacLookup());
        SessionPackAgent agent(session, discovery);
        SystemSleeper sleeper;
        QByteArray expected;
        PackRun(agent, sleeper, [&expected](const LogLine& line) {
            expected += line.text().toUtf8() + '\n';
        }).run({mixed, o});

        const QString junitPath = s.file("report.xml");
        const Result one = runProgram(s, {"--macro", "nightly", "--junit", junitPath});
        QCOMPARE(one.status, 1);
        QCOMPARE(one.out, expected);
        // The summary for people: nothing listens on 5759 and 10.77.0.94 is
        // absent (unavailable), the password is refused (failed).
        QCOMPARE(one.err, QByteArray("7 computers: 4 ok, 1 failed, 2 unavailable\n"));
        {
            QFile f(junitPath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&f);
            QStringList cases;
            QString failures, errors;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                if (xml.name() == u"testsuite") {
                    failures = xml.attributes().value("failures").toString();
                    errors = xml.attributes().value("errors").toString();
                } else if (xml.name() == u"testcase") {
                    cases << xml.attributes().value("name").toString();
                } else if (xml.name() == u"failure" || xml.name() == u"error") {
                    cases.last() += QLatin1Char(' ') + xml.name().toString();
                }
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(failures, QStringLiteral("1"));
            QCOMPARE(errors, QStringLiteral("2"));
            QCOMPARE(cases,
                     (QStringList{"10.77.0.2:5750", "10.77.0.2:5759 error", "10.77.0.2:5751", "10.77.0.2:5751 failure",
                                  "host-b (10.77.0.2):5752", "10.77.0.94:5750 error", "10.77.0.2:5753"}));
        }
        const Result many = runProgram(s, {"--macro", "nightly", "--parallel", "4"});
        QCOMPARE(many.status, 1);
        QCOMPARE(many.out, expected);

        // Several at once from the setting as well.
        Setting s8(0, {"BatchParallel=8"});
        SelectionFile::save(s8.macro("nightly"), mixed, o);
        QCOMPARE(runProgram(s8, {"--macro", "nightly"}).out, expected);

        const Result json = runProgram(s, {"--json", "--parallel", "3", "--macro", "nightly"});
        QCOMPARE(json.status, 1);
        QCOMPARE(json.err, one.err);
        const QList<QByteArray> objects = json.out.trimmed().split('\n');
        QCOMPARE(objects.size(), mixed.size() + 1);
        QStringList names, outcomes;
        for (const QByteArray& text : objects.mid(0, mixed.size())) {
            QJsonParseError error;
            const QJsonObject obj = QJsonDocument::fromJson(text, &error).object();
            QCOMPARE(error.error, QJsonParseError::NoError);
            QCOMPARE(obj["version"].toInt(), 1);
            names << obj["name"].toString();
            outcomes << obj["outcome"].toString();
        }
        QCOMPARE(names, (QStringList{"ONE", "", "TWO", "TWO", "THREE", "", "FOUR"}));
        QCOMPARE(outcomes, (QStringList{"ok", "unavailable", "ok", "failed", "ok", "unavailable", "ok"}));
        const QJsonObject first = QJsonDocument::fromJson(objects[0]).object();
        QCOMPARE(first["address"].toString(), QStringLiteral("10.77.0.2"));
        QCOMPARE(first["port"].toInt(), 5750);
        QVERIFY(first["port"].isDouble());
        QCOMPARE(first["mac"].toString(), QStringLiteral("02.77.0A.00.00.02"));
        QStringList steps;
        for (const QJsonValue& v : first["steps"].toArray()) {
            const QJsonObject step = v.toObject();
            steps << (step["step"].toString() + QLatin1Char(' ') + step["action"].toString()).trimmed() + ' ' +
                         step["outcome"].toString();
        }
        QCOMPARE(steps, (QStringList{"presence ok", "connect ok", "flash disable ok", "flash_write enable ok",
                                     "clock set ok"}));
        const QJsonObject refused = QJsonDocument::fromJson(objects[3]).object();
        QCOMPARE(refused["reason"].toString(), QStringLiteral("the agent refused the password"));
        const QJsonObject absent = QJsonDocument::fromJson(objects[5]).object();
        QCOMPARE(absent["mac"].toString(), QStringLiteral("00.00.00.00.00.00"));
        QCOMPARE(absent["steps"].toArray().size(), 1);
        QVERIFY(absent["reason"].toString().contains("no answer to ARP from 10.77.0.94"));
        const QJsonObject summary = QJsonDocument::fromJson(objects.last()).object()["summary"].toObject();
        QCOMPARE(summary["computers"].toInt(), 7);
        QCOMPARE(summary["ok"].toInt(), 4);
        QCOMPARE(summary["failed"].toInt(), 1);
        QCOMPARE(summary["unavailable"].toInt(), 2);
        QCOMPARE(summary["exit_status"].toInt(), 1);

        // Again, only the rows of the three that did not make it.
        writeBytes(s.file("last.json"), json.out);
        const Result again = runProgram(s, {"--only-failed", s.file("last.json"), "--macro", "nightly"});
        QCOMPARE(again.status, 1);
        // The refused row shares address, name and port with a good one:
        // both run again, as rows that cannot be told apart.
        QCOMPARE(again.err, QByteArray("4 computers: 1 ok, 1 failed, 2 unavailable\n"));
        QVERIFY(again.out.contains("TWO") && !again.out.contains("ONE") && !again.out.contains("FOUR"));

        // Only computers that could not be reached: exit status 4.
        SelectionFile::save(s.file("reach.pac"), {good[0], mixed[5]}, o);
        const Result unreachable = runProgram(s, {s.file("reach.pac")});
        QCOMPARE(unreachable.status, 4);
        QCOMPARE(unreachable.err, QByteArray("2 computers: 1 ok, 0 failed, 1 unavailable\n"));
    }
};

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "test_batch_command.moc"
