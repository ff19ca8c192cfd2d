// zelmora-agent against the console's zelmora-batch in the network lab: the
// agent (a dry run) in host b, the batch program in host a like this test.
// The same selection run against the simulator and against the agent writes
// the same log, byte for byte; the agent then holds what the run asked for.
// The status sweep (zelmora-batch --status) reads the same states and device
// classes from the agent as from a simulator that says the same, and its
// drift from a wanted selection follows what a run changes on the agent.

#include "LabSupport.h"
#include "batch/SelectionFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "agentd/PasswordHash.h"

using namespace zelmora;

namespace {

const QString kBatch = QStringLiteral(ZELMORA_BATCH_PROGRAM);
const QString kSim = QStringLiteral(ZELMORA_AGENT_SIM);
const QString kAgent = QStringLiteral(ZELMORA_AGENT_PROGRAM);

struct Setting {
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    Setting()
    {
        QDir().mkpath(data + "/MACRO");
        QDir().mkpath(data + "/FILES");
        QDir().mkpath(dir.filePath("config/Zelmora"));
        QDir().mkpath(dir.filePath("xdg"));
        QFile f(dir.filePath("config/Zelmora/Zelmora.conf"));
        f.open(QIODevice::WriteOnly);
        f.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=0\nBatchParallel=1\n");
    }
};

struct Result {
    int status = -1;
    QByteArray out, err;
};

Result runBatch(const Setting& s, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", s.dir.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", s.dir.filePath("xdg"));
    p.setProcessEnvironment(env);
    p.start(kBatch, args);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The sweep's objects without the time each computer was checked.
QList<QJsonObject> sweepObjects(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonObject o = QJsonDocument::fromJson(line).object();
        o.remove("checked");
        objects << o;
    }
    return objects;
}

bool waitForPort(lab::LabProcess& process, QString& error)
{
    QByteArray out;
    while (!out.contains("PORT ")) {
        if (!process.process()->waitForReadyRead(10000)) {
            error = QStringLiteral("no PORT line: ") + QString::fromLocal8Bit(out);
            return false;
        }
        out += process.readOutput();
    }
    return true;
}

} // namespace

class TestAgentdLab : public QObject {
    Q_OBJECT

private slots:
    void batchAgainstAgent()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        QTemporaryDir agentDir;
        const QString state = agentDir.filePath("state");
        QDir().mkpath(state);
        const QString conf = agentDir.filePath("agent.conf");
        {
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nComputerName=LAB-B\nStateDirectory=" + state.toUtf8() +
                    "\nPasswordHash=" + agentd::hashPassword("pw") + "\n");
        }
        PackOptions o;
        o.device(DeviceClass::Flash) = {true, false};
        o.device(DeviceClass::FlashWrite) = {true, true};
        o.device(DeviceClass::CdRom) = {true, false};
        const QList<PackRow> rows = {PackRow{true, "10.77.0.2", QString(), "5795", "pw"},
                                     PackRow{true, "10.77.0.2", QString(), "5795", "wrong"},
                                     PackRow{true, "", "host-b", "5795", "pw"}};
        Setting s;
        SelectionFile::save(s.data + "/FILES/run.pac", rows, o);

        QByteArray fromSim;
        {
            lab::LabProcess sim;
            QString error;
            QVERIFY2(lab::startAgentSim(sim, kSim, 5795, {"--name", "LAB-B", "--password", "pw"}, error),
                     qPrintable(error));
            const Result r = runBatch(s, {s.data + "/FILES/run.pac"});
            QCOMPARE(r.status, 1); // the wrong password
            fromSim = r.out;
        }
        lab::LabProcess agent;
        QVERIFY2(
            agent.start("b", kAgent, {"--config", conf, "--dry-run", "--listen", "10.77.0.2", "--port", "5795"}, true),
            qPrintable(agent.error()));
        QString error;
        QVERIFY2(waitForPort(agent, error), qPrintable(error));
        const Result r = runBatch(s, {s.data + "/FILES/run.pac"});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, fromSim);
        QVERIFY(r.out.contains("FLASH DEVICE Disable"));

        // What the run asked for is the agent's wanted state now.
        QFile wanted(state + "/wanted-state");
        QVERIFY(wanted.open(QIODevice::ReadOnly));
        QCOMPARE(wanted.readAll(), QByteArray("cdrom=blocked\nfloppy=enabled\nflash=blocked\nflash_write=enabled\n"));
    }

    void statusSweepAgainstAgent()
    {
        ZELMORA_REQUIRE_LAB_HOST();
        // A port of this test's own: the other lab tests' agents and
        // simulators in host b listen on theirs at the same time.
        const int port = 5793;
        const QString portText = QString::number(port);
        QTemporaryDir agentDir;
        const QString state = agentDir.filePath("state");
        QDir().mkpath(state);
        const QString conf = agentDir.filePath("agent.conf");
        {
            QFile f(conf);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nComputerName=LAB-B\nStateDirectory=" + state.toUtf8() +
                    "\nPasswordHash=" + agentd::hashPassword("pw") + "\n");
            // What the agent holds from the start: CD-ROM and flash blocked.
            QFile wanted(state + "/wanted-state");
            QVERIFY(wanted.open(QIODevice::WriteOnly));
            wanted.write("cdrom=blocked\nfloppy=enabled\nflash=blocked\nflash_write=enabled\n");
        }
        // Every state a computer with an agent can be in. Fewer than five
        // refused passwords from this address in all, or the agent would
        // refuse the right one too for a minute.
        const QList<PackRow> rows = {
            PackRow{true, "10.77.0.2", "by-address", portText, "pw"}, PackRow{true, "", "host-b", portText, "pw"},
            PackRow{true, "10.77.0.2", "wrong", portText, "nope"}, PackRow{true, "10.77.0.2", "none", portText, ""}};
        const QStringList states = {"ok", "ok", "password-refused", "password-needed"};
        Setting s;
        SelectionFile::save(s.data + "/FILES/fleet.pac", rows, PackOptions{});
        // Wanted: CD-ROM enabled, flash blocked; the floppy and writing as they are.
        PackOptions wanted;
        wanted.device(DeviceClass::CdRom) = {true, true};
        wanted.device(DeviceClass::Flash) = {true, false};
        SelectionFile::save(s.data + "/FILES/wanted.pac", {PackRow{true, "10.77.0.99", "", "1", ""}}, wanted);
        const QStringList sweep = {"--status", "--json", "--wanted", s.data + "/FILES/wanted.pac"};

        // The simulator saying the same (positions: floppy, CD-ROM, flash, writing).
        QList<QJsonObject> fromSim;
        {
            lab::LabProcess sim;
            QString error;
            QVERIFY2(
                lab::startAgentSim(sim, kSim, port, {"--name", "LAB-B", "--password", "pw", "--status", "0110"}, error),
                qPrintable(error));
            const Result r = runBatch(s, sweep + QStringList{s.data + "/FILES/fleet.pac"});
            QCOMPARE(r.status, 1);
            fromSim = sweepObjects(r.out);
        }

        lab::LabProcess agent;
        QVERIFY2(agent.start("b", kAgent, {"--config", conf, "--dry-run", "--listen", "10.77.0.2", "--port", portText},
                             true),
                 qPrintable(agent.error()));
        QString error;
        QVERIFY2(waitForPort(agent, error), qPrintable(error));
        const Result r = runBatch(s, sweep + QStringList{s.data + "/FILES/fleet.pac"});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        const QList<QJsonObject> objects = sweepObjects(r.out);
        QCOMPARE(objects.size(), rows.size());
        for (int i = 0; i < objects.size(); ++i)
            QCOMPARE(objects[i]["state"].toString(), states[i]);
        // The four classes as the agent reads them back, and the drift: CD-ROM.
        for (int i : {0, 1}) {
            QCOMPARE(objects[i]["agent_name"].toString(), QStringLiteral("LAB-B"));
            QCOMPARE(objects[i]["cdrom"].toString(), QStringLiteral("blocked"));
            QCOMPARE(objects[i]["floppy"].toString(), QStringLiteral("enabled"));
            QCOMPARE(objects[i]["flash"].toString(), QStringLiteral("blocked"));
            QCOMPARE(objects[i]["flash_write"].toString(), QStringLiteral("enabled"));
            QCOMPARE(objects[i]["drift"].toArray(), (QJsonArray{"cdrom"}));
        }
        QCOMPARE(objects[2]["drift"].toArray(), QJsonArray());
        QVERIFY(objects[2]["cdrom"].isNull());
        QCOMPARE(objects, fromSim);

        // A run enables the CD-ROM on the agent: the sweep sees no drift, and
        // says so with status 0 for the computers it can read.
        PackOptions enable;
        enable.device(DeviceClass::CdRom) = {true, true};
        const QList<PackRow> good = {rows[0], rows[1]};
        SelectionFile::save(s.data + "/FILES/enable.pac", good, enable);
        QCOMPARE(runBatch(s, {s.data + "/FILES/enable.pac"}).status, 0);
        SelectionFile::save(s.data + "/FILES/good.pac", good, PackOptions{});
        const Result after = runBatch(s, sweep + QStringList{s.data + "/FILES/good.pac"});
        QCOMPARE(after.status, 0);
        for (const QJsonObject& o : sweepObjects(after.out)) {
            QCOMPARE(o["cdrom"].toString(), QStringLiteral("enabled"));
            QCOMPARE(o["drift"].toArray(), QJsonArray());
        }
        // The text form says the same, one line per computer.
        const Result text =
            runBatch(s, {"--status", "--wanted", s.data + "/FILES/wanted.pac", s.data + "/FILES/good.pac"});
        QCOMPARE(text.status, 0);
        QCOMPARE(text.out.trimmed().split('\n').size(), 2);
        QVERIFY2(!text.out.contains("drift="), text.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestAgentdLab)
#include "test_agentd_lab.moc"
