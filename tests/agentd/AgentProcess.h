#pragma once
// Starts zelmora-agent for a test, in a dry run (nothing of the machine is
// changed) with a configuration file and state folder of the test's own, and
// stops it again. Its journal (standard error, as there is no journal socket
// for it here) goes to a file the test can read.

#include <QDir>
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

class AgentProcess {
public:
    AgentProcess() = default;
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;
    ~AgentProcess() { stop(); }

    QString configPath() const { return m_dir.filePath(QStringLiteral("agent.conf")); }
    QString statePath() const { return m_dir.filePath(QStringLiteral("state/wanted-state")); }

    // Writes the configuration ([General] lines after a StateDirectory and the
    // name LNX, which they may override) and
    // starts the agent with --dry-run --port 0 plus args. False (error()) when
    // it printed no PORT line.
    bool start(const QStringList& configLines, const QStringList& args = {},
               const QString& program = QStringLiteral(ZELMORA_AGENT_PROGRAM))
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
        QFile conf(configPath());
        if (!conf.open(QIODevice::WriteOnly)) {
            m_error = conf.errorString();
            return false;
        }
        conf.write("[General]\nStateDirectory=" + m_dir.filePath(QStringLiteral("state")).toUtf8() +
                   "\nComputerName=LNX\n" + configLines.join(u'\n').toUtf8() + "\n");
        conf.close();
        return startProgram(program, QStringList{"--config", configPath(), "--dry-run", "--port", "0"} + args);
    }

    bool startProgram(const QString& program, const QStringList& args)
    {
        std::vector<QByteArray> storage{program.toLocal8Bit()};
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const QByteArray journalFile = QFile::encodeName(journalPath());
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            dieWithParent(parent);
            ::dup2(out[1], STDOUT_FILENO);
            const int err = ::open(journalFile.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(err, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        QByteArray text;
        char buf[256];
        while (!text.contains('\n')) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, n);
        }
        ::close(out[0]);
        if (!text.startsWith("PORT ")) {
            m_error = QStringLiteral("the agent printed no PORT line: ") + QString::fromLocal8Bit(journal());
            return false;
        }
        m_port = text.mid(5).trimmed().toInt();
        return true;
    }

    // Sends SIGTERM and waits; returns the exit code (-1: killed).
    int stop()
    {
        if (m_pid <= 0)
            return -1;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 500 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            status = -1;
        }
        m_pid = -1;
        return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int port() const { return m_port; }
    QString error() const { return m_error; }
    QString journalPath() const { return m_dir.filePath(QStringLiteral("journal.txt")); }
    QByteArray journal() const
    {
        QFile f(journalPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    QString m_error;
};

} // namespace zelmora::testing
