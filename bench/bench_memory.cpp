// The console's resident memory once idle, offscreen, with 10,000 records in
// its list against the same console with an empty list: real zelmora-admin
// processes started with their own settings and data folders, the two kinds
// alternating, each round's difference its own figure.
//   bench_memory [rounds]
#include "BenchStats.h"
#include "ListBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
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

// Resident memory of a zelmora-admin started offscreen over a data folder
// holding `records` records, once it has been idle for a while.
long idleRssKb(const QString& admin, const QString& setup, int records)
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
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        const QByteArray prog = QFile::encodeName(admin);
        ::execl(prog.constData(), prog.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Idle: the start-up is over when the figure stops changing.
    long last = -1, rss = 0;
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(250);
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            break;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').value(0).toLong();
        if (i >= 8 && rss == last)
            break;
        last = rss;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return rss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    const QString admin = QStringLiteral(ZELMORA_ADMIN), setup = QStringLiteral(ZELMORA_SETUP);
    Series empty, tenK, extra;
    for (int r = 0; r < rounds; ++r) {
        long e = 0, t = 0;
        if (r % 2) {
            t = idleRssKb(admin, setup, 10000);
            e = idleRssKb(admin, setup, 0);
        } else {
            e = idleRssKb(admin, setup, 0);
            t = idleRssKb(admin, setup, 10000);
        }
        if (e <= 0 || t <= 0) {
            std::fprintf(stderr, "could not read the console's memory\n");
            return 1;
        }
        empty.add(e / 1024.0);
        tenK.add(t / 1024.0);
        extra.add((t - e) / 1024.0);
    }
    std::printf("idle resident memory, %d rounds, MB: medians (lowest..highest)\n", rounds);
    bench::report("rss_empty_mb", empty);
    bench::report("rss_10k_mb", tenK);
    bench::report("rss_extra_mb", extra);
    return 0;
}
