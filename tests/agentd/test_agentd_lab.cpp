// zelmora-agent against the console's zelmora-batch in the network lab: the
// agent (a dry run) in host b, the batch program in host a like this test.
// The same selection run against the simulator and against the agent writes
// the same log, byte for byte; the agent then holds what the run asked for.

#include "LabSupport.h"
#include "batch/SelectionFile.h"

#include <QDir>
#include <QFile>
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
};

QTEST_GUILESS_MAIN(TestAgentdLab)
#include "test_agentd_lab.moc"
