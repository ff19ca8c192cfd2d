#pragma once
// Starts the agent simulator for a test and stops it again. Header-only so
// other areas' tests can use it too; they need the compile definition
// ZELMORA_AGENT_SIM (the simulator's path) that tests/agent sets.

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace zelmora::testing {

class SimProcess {
public:
    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess() { stop(); }

    // Starts the simulator with args (plus --port 0 and a transcript) and
    // waits for its "PORT" lines. Returns false (see error()) when it fails.
    bool start(const QStringList& args, const QString& program = QStringLiteral(ZELMORA_AGENT_SIM))
    {
        m_transcriptPath = m_dir.filePath(QStringLiteral("transcript.txt"));
        QStringList all = args;
        if (!all.contains(QStringLiteral("--port")))
            all << QStringLiteral("--port") << QStringLiteral("0");
        all << QStringLiteral("--transcript") << m_transcriptPath;
        m_process.setProgram(program);
        m_process.setArguments(all);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        const int wanted = listenCount(all);
        while (m_ports.size() < wanted) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(5000)) {
                m_error = QStringLiteral("no PORT line: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
                return false;
            }
            while (m_process.canReadLine() && m_ports.size() < wanted) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_ports << line.mid(5).toInt();
            }
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    int port() const { return m_ports.value(0); }
    const QList<int>& ports() const { return m_ports; }
    QString error() const { return m_error; }

    // Every line the simulator received so far, in order.
    QList<QByteArray> transcript() const
    {
        QFile f(m_transcriptPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    static int listenCount(const QStringList& args)
    {
        const qsizetype i = args.indexOf(QStringLiteral("--listen-ports"));
        return i >= 0 && i + 1 < args.size() ? qMax(1, args[i + 1].toInt()) : 1;
    }

    QTemporaryDir m_dir;
    QString m_transcriptPath;
    QProcess m_process;
    QList<int> m_ports;
    QString m_error;
};

} // namespace zelmora::testing
