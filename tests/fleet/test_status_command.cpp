// zelmora-batch --status, the real program: bad input refused with status 2
// before any computer is contacted, and in the network lab one simulator per
// state, the JSON keys and values, the aligned text, drift from a wanted
// selection or macro and the exit status.
#include "LabSupport.h"
#include "SimProcess.h"
#include "batch/SelectionFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace zelmora;

namespace {

const QString kProgram = QStringLiteral(ZELMORA_BATCH_PROGRAM);
const QString kSim = QStringLiteral(ZELMORA_AGENT_SIM);

struct Setting {
    QTemporaryDir dir;
    QString data = dir.filePath("data");

    explicit Setting(const QStringList& extra = {})
    {
        QDir().mkpath(data + "/MACRO");
        QDir().mkpath(data + "/FILES");
        QDir().mkpath(dir.filePath("config/Zelmora"));
        QDir().mkpath(dir.filePath("xdg"));
        QFile f(dir.filePath("config/Zelmora/Zelmora.conf"));
        f.open(QIODevice::WriteOnly);
        f.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=0\n" + extra.join('\n').toUtf8() + "\n");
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

PackRow row(const QString& address, int port, const QString& password = {}, const QString& name = {})
{
    return PackRow{true, address, name, QString::number(port), password};
}

QList<QJsonObject> jsonLines(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (!line.isEmpty())
            objects << QJsonDocument::fromJson(line).object();
    }
    return objects;
}

} // namespace

class TestStatusCommand : public QObject {
    Q_OBJECT
private slots:
    // Nothing is contacted: the agent's transcript stays empty.
    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no computers") << QStringList{"--status"} << "give a selection file";
        QTest::newRow("two sources") << QStringList{"--status", "--all", "--macro", "m"} << "give one of";
        QTest::newRow("unknown option") << QStringList{"--status", "--colour", "x.pac"} << "Unknown option";
        QTest::newRow("bad parallel") << QStringList{"--status", "--parallel", "65", "@good"} << "--parallel wants";
        QTest::newRow("both wanted") << QStringList{"--status", "--wanted", "@good", "--wanted-macro", "m", "@good"}
                                     << "not both";
        QTest::newRow("no such file") << QStringList{"--status", "@missing"} << "no such file";
        QTest::newRow("no such macro") << QStringList{"--status", "--macro", "nope"} << "there is no macro";
        QTest::newRow("damaged") << QStringList{"--status", "@damaged"} << "is damaged";
        QTest::newRow("wanted wants nothing")
            << QStringList{"--status", "--wanted", "@good", "@good"} << "wants nothing";
        QTest::newRow("no list for --all") << QStringList{"--status", "--all"} << "no such file";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        testing::SimProcess sim;
        QVERIFY2(sim.start({}), qPrintable(sim.error()));
        Setting s;
        SelectionFile::save(s.file("good.pac"), {row("127.0.0.1", sim.port())}, PackOptions{});
        QFile damaged(s.file("damaged.pac"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(100, 'x'));
        damaged.close();
        for (QString& a : args) {
            if (a.startsWith('@'))
                a = s.file(a.mid(1) + ".pac");
        }
        const Result r = runProgram(s, args);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("zelmora-batch: ") && r.err.contains(says.toUtf8()), r.err.constData());
        QVERIFY(sim.transcript().isEmpty());
    }

    void help()
    {
        Setting s;
        const Result r = runProgram(s, {"--status", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.contains("--wanted-macro"));
    }

    // In the lab: one agent per state in host b, the program in host a.
    void statesJsonTextAndDrift()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        struct Agent {
            QStringList args;
            QString password;
            QString state;
        };
        const QList<Agent> agents = {
            {{"--name", "OK-1", "--status", "0101"}, "", "ok"},
            {{"--name", "OK-2", "--password", "pw", "--status", "0000"}, "pw", "ok"},
            {{"--password", "pw"}, "", "password-needed"},
            {{"--password", "pw"}, "wrong", "password-refused"},
            {{"--all-bytes"}, "", "no-status"},
            {{"--drip-after", "1", "--drip-ms", "50"}, "", "no-status"},
        };
        std::vector<std::unique_ptr<lab::LabProcess>> sims;
        QList<PackRow> rows;
        for (int i = 0; i < agents.size(); ++i) {
            sims.push_back(std::make_unique<lab::LabProcess>());
            QString error;
            QVERIFY2(lab::startAgentSim(*sims.back(), kSim, 5780 + i, agents[i].args, error), qPrintable(error));
            rows << row("10.77.0.2", 5780 + i, agents[i].password, QStringLiteral("list-%1").arg(i));
        }
        rows << row("10.77.0.2", 5799, {}, "closed") << row("10.77.0.94", 5780, {}, "absent");
        const QStringList states = {"ok",        "ok",        "password-needed", "password-refused",
                                    "no-status", "no-status", "no-agent",        "unavailable"};

        Setting s({"BatchParallel=4"});
        SelectionFile::save(s.file("fleet.pac"), rows, PackOptions{});
        PackOptions wanted;
        wanted.device(DeviceClass::Fdd) = {true, true};    // enabled
        wanted.device(DeviceClass::CdRom) = {true, false}; // blocked
        SelectionFile::save(s.macro("policy"), {row("10.77.0.99", 1)}, wanted);

        const Result r = runProgram(s, {"--status", "--json", s.file("fleet.pac")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const QList<QJsonObject> objects = jsonLines(r.out);
        QCOMPARE(objects.size(), rows.size());
        const QStringList keys = {"address", "agent_name", "cdrom", "checked", "flash", "flash_write",
                                  "floppy",  "mac",        "name",  "port",    "state"};
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        for (int i = 0; i < objects.size(); ++i) {
            const QJsonObject& o = objects[i];
            QCOMPARE(o.keys(), keys);
            QCOMPARE(o["state"].toString(), states[i]);
            QCOMPARE(o["name"].toString(), rows[i].name);
            QCOMPARE(o["port"].toInt(), rows[i].port.toInt());
            QVERIFY(iso.match(o["checked"].toString()).hasMatch());
            for (const char* c : {"cdrom", "floppy", "flash", "flash_write"})
                QCOMPARE(o[c].isNull(), states[i] != u"ok");
        }
        // "0101": FDD enabled, CD-ROM blocked, flash enabled, writing blocked.
        QCOMPARE(objects[0]["floppy"].toString(), QStringLiteral("enabled"));
        QCOMPARE(objects[0]["cdrom"].toString(), QStringLiteral("blocked"));
        QCOMPARE(objects[0]["flash"].toString(), QStringLiteral("enabled"));
        QCOMPARE(objects[0]["flash_write"].toString(), QStringLiteral("blocked"));
        QCOMPARE(objects[0]["agent_name"].toString(), QStringLiteral("OK-1"));
        QVERIFY(!objects[0]["mac"].isNull());
        QVERIFY(objects[7]["mac"].isNull());
        QVERIFY(!r.out.contains("pw"));

        // Drift from a wanted macro: OK-1 already has FDD enabled and CD-ROM
        // blocked, OK-2 has CD-ROM enabled.
        const Result d = runProgram(s, {"--status", "--json", "--wanted-macro", "policy", s.file("fleet.pac")});
        QCOMPARE(d.status, 1);
        const QList<QJsonObject> drifted = jsonLines(d.out);
        QCOMPARE(drifted[0]["drift"].toArray(), QJsonArray());
        QCOMPARE(drifted[1]["drift"].toArray(), (QJsonArray{"cdrom"}));
        QCOMPARE(drifted[2]["drift"].toArray(), QJsonArray());

        // Only the computer in its wanted state: status 0. Drifted: 1.
        SelectionFile::save(s.file("one.pac"), {rows[0]}, PackOptions{});
        QCOMPARE(runProgram(s, {"--status", "--wanted-macro", "policy", s.file("one.pac")}).status, 0);
        SelectionFile::save(s.file("two.pac"), {rows[1]}, PackOptions{});
        const Result t = runProgram(s, {"--status", "--wanted-macro", "policy", s.file("two.pac")});
        QCOMPARE(t.status, 1);
        QVERIFY2(t.out.contains(" drift=cdrom"), t.out.constData());

        // Text: one aligned line per computer in list order.
        const Result text = runProgram(s, {"--status", "--parallel", "8", s.file("fleet.pac")});
        QCOMPARE(text.status, 1);
        const QList<QByteArray> lines = text.out.trimmed().split('\n');
        QCOMPARE(lines.size(), rows.size());
        const qsizetype stateColumn = lines[0].indexOf(" ok ") + 1;
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].mid(stateColumn).startsWith(states[i].toUtf8() + ' '), lines[i].constData());
    }
};

QTEST_GUILESS_MAIN(TestStatusCommand)
#include "test_status_command.moc"
