// The console's memory once idle, with 10,000 and with 100,000 records in its
// list, against the same console with an empty list: real zelmora-admin
// processes started with their own settings and data folders, the three kinds
// taking turns to go first, each round's differences its own figures. Resident
// size (RSS) and proportional size (PSS, from /proc/PID/smaps_rollup: shared
// pages divided among the processes that map them, so libraries other programs
// of the machine also use count only in part), on the offscreen platform and on
// xcb, against an Xvfb server the benchmark starts (the X server's own memory,
// e.g. the window's pixmaps, is not the console's and is not counted).
//   bench_memory [rounds]
// PSS needs to read another process's smaps_rollup: the console makes itself
// non-dumpable, so only root can; without root the PSS figures are left out.
#include "BenchStats.h"
#include "ListBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;
using zelmora::bench::listBytes;
using zelmora::bench::Series;

namespace {

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

struct Memory {
    long rssKb = -1;
    long pssKb = -1; // -1 when smaps_rollup cannot be read
};

long field(const QByteArray& text, const char* name)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name))).trimmed().split(' ').value(0).toLong();
    return -1;
}

Memory sample(pid_t pid)
{
    Memory m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        m.rssKb = field(status.readAll(), "VmRSS:");
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly))
        m.pssKb = field(rollup.readAll(), "Pss:");
    return m;
}

// An Xvfb server of the benchmark's own, on the first free display (it says
// which through -displayfd). Empty display when there is none.
class Xvfb {
public:
    Xvfb()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        int fds[2];
        if (program.isEmpty() || ::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const QByteArray prog = QFile::encodeName(program), fd = QByteArray::number(fds[1]);
            ::execl(prog.constData(), prog.constData(), "-displayfd", fd.constData(), "-nolisten", "tcp", "-screen",
                    "0", "1280x1024x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[16] = {};
        const ssize_t got = m_pid > 0 ? ::read(fds[0], buffer, sizeof buffer - 1) : -1;
        ::close(fds[0]);
        if (got > 0)
            m_display = ":" + QByteArray(buffer, got).trimmed();
    }
    ~Xvfb()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    QByteArray display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
};

// Memory of a zelmora-admin started over a data folder holding `records`
// records, once it has been idle for a while. display empty: offscreen.
Memory idleMemory(const QString& admin, const QString& setup, int records, const QByteArray& display)
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    put(data + QStringLiteral("/pcdata.dt"), listBytes(records));
    const QByteArray env = QFile::encodeName(home.path());
    const pid_t setupPid = ::fork();
    if (setupPid == 0) {
        ::setenv("XDG_CONFIG_HOME", (env + "/config").constData(), 1);
        ::setenv("XDG_CONFIG_DIRS", (env + "/xdg").constData(), 1);
        ::setenv("HOME", env.constData(), 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        const QByteArray prog = QFile::encodeName(setup), dir = QFile::encodeName(data);
        ::execl(prog.constData(), prog.constData(), "--data-dir", dir.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::waitpid(setupPid, nullptr, 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("XDG_CONFIG_HOME", (env + "/config").constData(), 1);
        ::setenv("XDG_CONFIG_DIRS", (env + "/xdg").constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", env.constData(), 1);
        ::setenv("HOME", env.constData(), 1);
        if (display.isEmpty()) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        } else {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("DISPLAY", display.constData(), 1);
            ::unsetenv("XAUTHORITY");
        }
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const QByteArray prog = QFile::encodeName(admin);
        ::execl(prog.constData(), prog.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Idle: the start-up is over when the resident size stops changing.
    Memory last, now;
    for (int i = 0; i < 60; ++i) {
        QThread::msleep(250);
        const Memory m = sample(pid);
        if (m.rssKb < 0)
            break; // the console is gone
        now = m;
        if (i >= 8 && now.rssKb == last.rssKb)
            break;
        last = now;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return now;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    const QString admin = QStringLiteral(ZELMORA_ADMIN), setup = QStringLiteral(ZELMORA_SETUP);
    const Xvfb xvfb;
    struct Platform {
        const char* name;
        QByteArray display;
    };
    std::vector<Platform> platforms{{"offscreen", {}}};
    if (!xvfb.display().isEmpty())
        platforms.push_back({"xcb", xvfb.display()});
    else
        std::printf("xcb: no Xvfb here, offscreen only\n");

    const int kinds[] = {0, 10000, 100000};
    std::map<std::string, Series> series;
    bool pss = true;
    for (int r = 0; r < rounds; ++r) {
        for (const Platform& p : platforms) {
            std::map<int, Memory> got;
            // Rounds take turns: empty, 10k, 100k, then 100k, 10k, empty.
            for (int k = 0; k < 3; ++k) {
                const int records = kinds[r % 2 ? 2 - k : k];
                got[records] = idleMemory(admin, setup, records, p.display);
                if (got[records].rssKb <= 0) {
                    std::fprintf(stderr, "could not read the console's memory (%s, %d records)\n", p.name, records);
                    return 1;
                }
                pss = pss && got[records].pssKb > 0;
            }
            const std::string at = std::string("mem_") + p.name + "_";
            for (const char* measure : {"rss", "pss"}) {
                auto kb = [&](int records) {
                    return double(measure[0] == 'r' ? got[records].rssKb : got[records].pssKb);
                };
                series[at + measure + "_empty_mb"].add(kb(0) / 1024.0);
                series[at + measure + "_10k_mb"].add(kb(10000) / 1024.0);
                series[at + measure + "_100k_mb"].add(kb(100000) / 1024.0);
                series[at + measure + "_extra_10k_mb"].add((kb(10000) - kb(0)) / 1024.0);
                series[at + measure + "_extra_100k_mb"].add((kb(100000) - kb(0)) / 1024.0);
            }
        }
    }
    std::printf("idle memory, %d rounds, MB: medians (lowest..highest); platforms:", rounds);
    for (const Platform& p : platforms)
        std::printf(" %s", p.name);
    std::printf("%s\n", pss ? "" : "; PSS not readable here (needs root), left out");
    for (const auto& [key, s] : series)
        if (pss || key.find("_pss_") == std::string::npos)
            bench::report(key.c_str(), s);
    return 0;
}
