#pragma once
// Starts the agent simulator for a test and stops it again. Header-only so
// other areas' tests can use it too; they need the compile definition
// ZELMORA_AGENT_SIM (the simulator's path) that tests/agent sets.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "ChildOfTest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

namespace zelmora::testing {

// The lines of a simulator's transcript file, without the empty one after
// the last newline; none when the file cannot be read.
inline QList<QByteArray> readTranscript(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Started with fork and exec rather than QProcess: QProcess's vfork-style
// start confuses ThreadSanitizer, which then kills the test at its next thread.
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

        std::vector<QByteArray> storage{program.toLocal8Bit()};
        for (const QString& a : all)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            m_error = QStringLiteral("pipe failed");
            return false;
        }
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            dieWithParent(parent);
            ::dup2(out[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (m_pid < 0) {
            ::close(out[0]);
            m_error = QStringLiteral("fork failed");
            return false;
        }
        const int wanted = listenCount(all);
        QByteArray text;
        char buf[256];
        while (text.count('\n') < wanted) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, n);
        }
        ::close(out[0]);
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith("PORT "))
                m_ports << line.mid(5).trimmed().toInt();
        if (m_ports.size() < wanted) {
            m_error = QStringLiteral("the simulator printed no PORT line (wrong options?)");
            return false;
        }
        return true;
    }

    // Runs the simulator with args to its end; returns its exit code (-1 when
    // it did not end within 5 s) and what it wrote on stderr.
    static int runToExit(const QStringList& args, QByteArray& errorOutput,
                         const QString& program = QStringLiteral(ZELMORA_AGENT_SIM))
    {
        std::vector<QByteArray> storage{program.toLocal8Bit()};
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0)
            return -1;
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            dieWithParent(parent);
            ::dup2(err[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(err[1]);
        char buf[1024];
        for (;;) {
            pollfd p{err[0], POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                break;
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n <= 0)
                break;
            errorOutput.append(buf, n);
        }
        ::close(err[0]);
        if (pid < 0)
            return -1;
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void stop()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    int port() const { return m_ports.value(0); }
    const QList<int>& ports() const { return m_ports; }
    QString error() const { return m_error; }

    // Every line the simulator received so far, in order.
    QList<QByteArray> transcript() const { return readTranscript(m_transcriptPath); }
    QString transcriptPath() const { return m_transcriptPath; }

private:
    static int listenCount(const QStringList& args)
    {
        const qsizetype i = args.indexOf(QStringLiteral("--listen-ports"));
        return i >= 0 && i + 1 < args.size() ? qMax(1, args[i + 1].toInt()) : 1;
    }

    QTemporaryDir m_dir;
    QString m_transcriptPath;
    pid_t m_pid = -1;
    QList<int> m_ports;
    QString m_error;
};

} // namespace zelmora::testing
