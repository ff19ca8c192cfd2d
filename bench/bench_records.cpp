// Two figures of the computer list, each against a reference taken in the same
// run:
// - Del_zap (delete one record, reread and refill the main list) on a list of
//   100,000 records, against a plain copy of the same file (read it, write it
//   beside, flush) and against ComputerFile::remove alone.
// - The console's resident memory, idle offscreen, with 10,000 records in its
//   list against the same console with an empty list (real zelmora-admin
//   processes, started with their own settings and data folders).
#include "TestDataDir.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zelmora;

namespace {

QByteArray listBytes(int records)
{
    QByteArray data;
    data.reserve(qsizetype{records} * ComputerRecord::Size);
    for (int i = 0; i < records; ++i) {
        ComputerRecord r;
        r.IpAddress = QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
        r.ComputerName = QStringLiteral("host-%1").arg(i);
        r.PortText = QStringLiteral("2046");
        r.Comment = QStringLiteral("comment of computer number %1").arg(i);
        data.append(r.toBytes());
    }
    return data;
}

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A plain copy with the same durability as the list's writes: read, write
// beside, flush to disk.
void plainCopy(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = in.readAll();
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return;
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, static_cast<size_t>(data.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::fsync(fd);
    ::close(fd);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    test::installSettings(dir.path(), dir.path(), 0);
    setMessageHook([](const ShownMessage&) { return MsgResult::Ok; });
    setDataDir(dir.path());
    put(ListFilePath(), {});
    createAllWindows();

    constexpr int kRecords = 100000;
    constexpr int kRuns = 5;
    const QByteArray full = listBytes(kRecords + kRuns);
    std::vector<double> copies, removes, delZaps;
    for (int run = 0; run < kRuns; ++run) {
        put(ListFilePath(), full.left(qsizetype{kRecords + 1} * ComputerRecord::Size));
        copies.push_back(timeMs([&] { plainCopy(ListFilePath(), dir.filePath(QStringLiteral("copy.dt"))); }));
        removes.push_back(timeMs([] { ComputerFile(ListFilePath()).remove(kRecords / 2); }));
        put(ListFilePath(), full.left(qsizetype{kRecords + 1} * ComputerRecord::Size));
        Vantor->clearRows();
        Vantor->read_full_file();
        delZaps.push_back(timeMs([] { Vantor->Del_zap(kRecords / 2); }));
        if (Vantor->rowCount() != kRecords)
            std::fprintf(stderr, "expected %d rows after Del_zap, got %d\n", kRecords, Vantor->rowCount());
    }
    const double copy = median(copies), remove = median(removes), delZap = median(delZaps);
    std::printf("list of %d records (%.0f MB), medians of %d runs\n", kRecords + 1,
                (kRecords + 1) * double(ComputerRecord::Size) / 1e6, kRuns);
    std::printf("plain copy of the file (read, write, fsync): %8.1f ms\n", copy);
    std::printf("ComputerFile::remove (one record):           %8.1f ms  ratio %.2f\n", remove, remove / copy);
    std::printf("Del_zap (remove, reread, refill the list):   %8.1f ms  ratio %.2f\n", delZap, delZap / copy);
    destroyAllWindows();
    setMessageHook({});

    const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/");
    const long empty = idleRssKb(bin + QStringLiteral("zelmora-admin"), bin + QStringLiteral("zelmora-setup"), 0);
    const long tenK = idleRssKb(bin + QStringLiteral("zelmora-admin"), bin + QStringLiteral("zelmora-setup"), 10000);
    if (empty <= 0 || tenK <= 0) {
        std::fprintf(stderr, "could not read the console's memory\n");
        return 1;
    }
    std::printf("idle console RSS, empty list:    %8.1f MB\n", empty / 1024.0);
    std::printf("idle console RSS, 10,000 records: %7.1f MB  ratio %.2f (+%.1f MB, %.0f bytes a record)\n",
                tenK / 1024.0, double(tenK) / double(empty), (tenK - empty) / 1024.0, (tenK - empty) * 1024.0 / 10000);
    return 0;
}
