#pragma once
// Helpers for tests that use the network lab (tests/lab/lab.sh). Tests made
// with zelmora_add_lab_test() run inside lab host "a" (10.77.0.1) when the lab
// is there; these helpers tell whether it is, and start and stop programs in
// the other hosts (an agent simulator on "b", 10.77.0.2, for example).
//
//   void TestX::presentHost() {
//       ZELMORA_REQUIRE_LAB_HOST();
//       zelmora::lab::LabProcess sim;
//       QVERIFY2(sim.start("b", simulatorPath, {"--port", "5701"}), qPrintable(sim.error()));
//       ...
//   }                                   // the simulator is killed here

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace zelmora::lab {

// The copy of `path` that lab-run.sh made for a test run as another user
// (AS_NOBODY ... COPY in LabTest.cmake), or `path` itself when there is none.
inline QString runnerCopy(const QString& path)
{
    const QByteArray dir = qgetenv("ZELMORA_LAB_COPY_DIR");
    if (!dir.isEmpty()) {
        const QString copy = QString::fromLocal8Bit(dir) + QLatin1Char('/') + QFileInfo(path).fileName();
        if (QFileInfo::exists(copy))
            return copy;
    }
    return path;
}

// The lab's namespace prefix, ZELMORA_LAB or "lab".
inline QString labName()
{
    const QByteArray v = qgetenv("ZELMORA_LAB");
    return v.isEmpty() ? QStringLiteral("lab") : QString::fromLocal8Bit(v);
}

// The namespace of a lab host: "a" -> "lab-a".
inline QString nsName(const QString& host) { return labName() + QLatin1Char('-') + host; }

inline bool hostExists(const QString& host) { return QFile::exists(QStringLiteral("/run/netns/") + nsName(host)); }

// The lab host this process runs in ("a"), or empty when outside the lab.
inline QString currentHost() { return QString::fromLocal8Bit(qgetenv("ZELMORA_LAB_HOST")); }
inline bool insideLab() { return !currentHost().isEmpty(); }

// True when the lab is up and this process may start programs in its hosts
// (which needs root).
inline bool labAvailable() { return ::geteuid() == 0 && hostExists(QStringLiteral("a")); }

// Why a lab test cannot run here, or empty when it can.
inline QString unavailableReason(bool needInside)
{
    if (needInside && !insideLab())
        return hostExists(QStringLiteral("a"))
                   ? QStringLiteral("not started inside the lab (use zelmora_add_lab_test)")
                   : QStringLiteral("network lab %1 is not up (needs root: tests/lab/lab.sh up)").arg(labName());
    if (!needInside && !labAvailable())
        return QStringLiteral("network lab %1 is not available (needs root and tests/lab/lab.sh up)").arg(labName());
    return {};
}

// A program running inside a lab host, killed when this object goes.
class LabProcess {
public:
    LabProcess() = default;
    LabProcess(const LabProcess&) = delete;
    LabProcess& operator=(const LabProcess&) = delete;
    ~LabProcess() { stop(); }

    // Starts `program args` inside `host` with `ip netns exec`. Output goes to
    // the test's own stderr unless captured (readOutput()).
    bool start(const QString& host, const QString& program, const QStringList& args = {}, bool capture = false)
    {
        stop();
        if (::geteuid() != 0) {
            m_error = QStringLiteral("starting a program in a lab host needs root");
            return false;
        }
        if (!hostExists(host)) {
            m_error = QStringLiteral("lab host %1 does not exist").arg(nsName(host));
            return false;
        }
        m_proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELMORA_LAB_HOST"), host);
        m_proc->setProcessEnvironment(env);
        m_proc->setProcessChannelMode(capture ? QProcess::MergedChannels : QProcess::ForwardedChannels);
        // `ip netns exec` execs the program itself, so the pid is the program's.
        m_proc->start(QStringLiteral("ip"),
                      QStringList{QStringLiteral("netns"), QStringLiteral("exec"), nsName(host), program} + args);
        if (!m_proc->waitForStarted(5000)) {
            m_error = m_proc->errorString();
            m_proc.reset();
            return false;
        }
        return true;
    }

    // Kills the program and waits for it.
    void stop()
    {
        if (!m_proc)
            return;
        if (m_proc->state() != QProcess::NotRunning) {
            m_proc->kill();
            m_proc->waitForFinished(5000);
        }
        m_proc.reset();
    }

    bool running() const { return m_proc && m_proc->state() != QProcess::NotRunning; }
    QProcess* process() const { return m_proc.get(); }
    QString error() const { return m_error; }
    QByteArray readOutput() { return m_proc ? m_proc->readAll() : QByteArray(); }

private:
    std::unique_ptr<QProcess> m_proc;
    QString m_error;
};

// Runs `program args` inside `host` to the end; returns its exit code, or -1
// when it could not run or took longer than timeoutMs. Output in *output.
inline int runInHost(const QString& host, const QString& program, const QStringList& args = {},
                     QByteArray* output = nullptr, int timeoutMs = 10000)
{
    if (::geteuid() != 0 || !hostExists(host))
        return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"),
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), nsName(host), program} + args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Starts the agent simulator `sim` in host b on 10.77.0.2:port (plus args)
// and waits until it reports that it listens; on failure, false and error
// says why, with what it printed so far.
// startAgentSimIn does the same in any host, on that host's address `bind`
// (host c, two routed hops away: "c", "10.77.2.1").
inline bool startAgentSimIn(LabProcess& process, const QString& host, const QString& bind, const QString& sim, int port,
                            const QStringList& args, QString& error)
{
    if (!process.start(host, sim, QStringList{"--bind", bind, "--port", QString::number(port)} + args, true)) {
        error = process.error();
        return false;
    }
    QByteArray out;
    while (!out.contains("PORT ")) {
        if (!process.process()->waitForReadyRead(5000)) {
            error = QStringLiteral("simulator on port %1 did not start: %2").arg(port).arg(QString::fromLocal8Bit(out));
            return false;
        }
        out += process.readOutput();
    }
    return true;
}

inline bool startAgentSim(LabProcess& process, const QString& sim, int port, const QStringList& args, QString& error)
{
    return startAgentSimIn(process, QStringLiteral("b"), QStringLiteral("10.77.0.2"), sim, port, args, error);
}

} // namespace zelmora::lab

// Skip the current test unless it runs inside the lab (zelmora_add_lab_test).
#define ZELMORA_REQUIRE_LAB_HOST()                                                                                     \
    do {                                                                                                               \
        const QString reason_ = zelmora::lab::unavailableReason(true);                                                 \
        if (!reason_.isEmpty())                                                                                        \
            QSKIP(qPrintable(QStringLiteral("lab test skipped: ") + reason_));                                         \
    } while (false)

// Skip the current test unless it may start programs in the lab's hosts.
#define ZELMORA_REQUIRE_LAB()                                                                                          \
    do {                                                                                                               \
        const QString reason_ = zelmora::lab::unavailableReason(false);                                                \
        if (!reason_.isEmpty())                                                                                        \
            QSKIP(qPrintable(QStringLiteral("lab test skipped: ") + reason_));                                         \
    } while (false)
