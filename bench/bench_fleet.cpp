// The status sweep at scale: 250 hosts (bench/many-hosts.sh), one agent
// simulator each, real pauses. Three parts, each figure beside its reference
// measured in the same round, the two taking turns to go first:
//
//   1. The sweep's core over all 250 at 32 and at 64 at once, against its
//      floor: the start pause, ceil(250 / N) pauses after a connect, and the
//      agents' own answers to the same exchanges (presence, connect and
//      greeting, status, QUIT) done straight on sessions, N at once, each
//      thread the computers one sweep worker gets; the floor ends with the
//      slowest thread, as the sweep does. The figure against the pauses alone
//      is shown too.
//   2. The same 250 at 32 at once from the Fleet window of the console (every
//      window made as the program makes them, offscreen): the UI thread's
//      event-loop latency (99th percentile of a 5 ms timer's lateness)
//      against the same window idle for as long; the process's processor
//      time against the core's sweep alone; the peak of its resident memory
//      above where it started.
//   3. 10,000 rows (the 250 hosts forty times over) at 64 at once: time from
//      Refresh to the first row updated, against the start pause, one pause
//      and one computer's answers; the heap the fleet window's rows hold,
//      before and after a whole sweep, against the main list's heap for the
//      same 10,000 records; the UI latency during that whole sweep.
//
//   ZELMORA_LAB=bench tests/lab/lab.sh up && ZELMORA_LAB=bench bench/many-hosts.sh up 250
//   ZELMORA_LAB=bench tests/lab/lab-run.sh a -- build-bench/bench/bench_fleet [--rounds R] [--skip-core]
//   [--skip-window]
#include "BenchStats.h"
#include "LabSupport.h"
#include "ListBytes.h"
#include "TestDataDir.h"
#include "agent/AddressDiscovery.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "fleet/FleetSweep.h"
#include "fleet/ui/FleetTableModel.h"
#include "fleet/ui/FleetWindow.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <future>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <vector>

using namespace zelmora;
using zelmora::bench::Series;

namespace {

constexpr int kPort = 5900;
constexpr int kHosts = 250;
constexpr int kManyRows = 10000;
constexpr int kProbeMs = 5;

QString address(int i) { return QStringLiteral("10.77.4.%1").arg(i % kHosts + 1); }

QList<PackRow> rows(int count)
{
    QList<PackRow> out;
    for (int i = 0; i < count; ++i)
        out.append(PackRow{true, address(i), QString(), QString::number(kPort), QString()});
    return out;
}

double processCpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(std::strlen(field)) + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The peak resident size starts again from the current one.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double heapMb()
{
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// The agents' answers alone, `parallel` threads at once, each over the
// computers one sweep worker gets (k, k + parallel, ...): the slowest
// thread's milliseconds.
double bareSlowestMs(const std::shared_ptr<const AddressDiscovery>& discovery, int count, int parallel)
{
    std::vector<double> ms(static_cast<std::size_t>(parallel), 0.0);
    std::atomic<int> ready{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < parallel; ++w) {
        threads.emplace_back([&, w] {
            auto agent = SessionPackAgent::withOwnConnection(discovery);
            ready.fetch_add(1);
            while (ready.load() < parallel)
                std::this_thread::yield();
            QElapsedTimer t;
            t.start();
            for (int k = w; k < count; k += parallel) {
                agent->state().update([&](ConnectionValues& v) {
                    v.CurrentIP = address(k);
                    v.CurrentPort = kPort;
                });
                QString mac, reply;
                agent->Opr_MAC(mac);
                if (!agent->ASer_Connect() || !agent->Status_pack(reply))
                    failed.store(true);
                agent->CloseConnect_Packwork();
            }
            ms[static_cast<std::size_t>(w)] = t.nsecsElapsed() / 1e6;
        });
    }
    for (auto& t : threads)
        t.join();
    return failed.load() ? -1 : *std::max_element(ms.begin(), ms.end());
}

struct Sweep {
    double ms = 0;
    double cpuMs = 0;
    int ok = 0;
};

Sweep coreSweep(int count, int parallel, const std::shared_ptr<const AddressDiscovery>& discovery)
{
    SystemSleeper sleeper;
    SystemClock clock;
    FleetSweep s([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
    s.setParallel(parallel);
    std::atomic<int> ok{0};
    const double cpu = processCpuMs();
    QElapsedTimer t;
    t.start();
    s.run(rows(count), [&ok](int, const FleetStatus& status) {
        if (status.state == FleetState::Ok)
            ok.fetch_add(1);
    });
    return Sweep{t.nsecsElapsed() / 1e6, processCpuMs() - cpu, ok.load()};
}

// The UI thread's lateness: a precise 5 ms timer, each tick's delay past
// its interval, while `until` is false (or for `forMs` when given).
struct Latency {
    std::vector<double> lateMs;
    double p99() const
    {
        if (lateMs.empty())
            return 0;
        std::vector<double> v = lateMs;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(v.size())))];
    }
};

Latency probeWhile(const std::function<bool()>& running, double forMs = -1)
{
    Latency out;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(kProbeMs);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        out.lateMs.push_back(std::max(0.0, (now - last) / 1e6 - kProbeMs));
        last = now;
    });
    // The UI thread waits in its event loop as the console's does; each tick
    // also looks whether the measured time is over.
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (forMs >= 0 ? clock.nsecsElapsed() / 1e6 >= forMs : !running())
            loop.quit();
    });
    timer.start();
    loop.exec();
    timer.stop();
    return out;
}

bool windowSweepRunning() { return FormFleet->sweepRunning() || !FormFleet->btnRefresh->isEnabled(); }

struct ListRow {
    QString ip, name, port, password;
};

QList<ListRow> listRows(int count)
{
    QList<ListRow> out;
    for (int i = 0; i < count; ++i)
        out.append(ListRow{address(i), QStringLiteral("pc-%1").arg(i), QString::number(kPort), QString()});
    return out;
}

// A list file of `count` records in the record layout (bench/ListBytes.h):
// the lab's hosts by address, a name and the agents' port each.
bool writeList(const QString& path, int count)
{
    QByteArray data;
    data.reserve(qsizetype{count} * bench::kRecordSize);
    for (int i = 0; i < count; ++i) {
        QByteArray record(bench::kRecordSize, '\0');
        bench::putText(record, 0, address(i).toLatin1());
        bench::putText(record, 21, "pc-" + QByteArray::number(i));
        bench::putText(record, 72, QByteArray::number(kPort));
        record[1112] = 1;
        data += record;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

int argValue(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

bool startSimulators(std::vector<std::unique_ptr<lab::LabProcess>>& sims)
{
    for (int i = 0; i < kHosts; ++i) {
        sims.push_back(std::make_unique<lab::LabProcess>());
        if (!sims.back()->start(QStringLiteral("m%1").arg(i + 1), QStringLiteral(ZELMORA_AGENT_SIM),
                                {"--bind", address(i), "--port", QString::number(kPort), "--status", "0101"}, true)) {
            std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(sims.back()->error()));
            return false;
        }
    }
    for (auto& sim : sims) {
        QByteArray out;
        while (!out.contains("PORT ")) {
            if (!sim->process()->waitForReadyRead(10000)) {
                std::fprintf(stderr, "bench_fleet: a simulator did not start: %s\n", out.constData());
                return false;
            }
            out += sim->readOutput();
        }
    }
    return true;
}

// Part 1.
bool coreRounds(const std::shared_ptr<const AddressDiscovery>& discovery, int roundsWanted)
{
    bool allOk = true;
    for (const int parallel : {32, 64}) {
        const int rounds = (kHosts + parallel - 1) / parallel;
        const double pauses = PackRun::StartPauseMs + rounds * PackRun::ConnectedPauseMs;
        Series ratios, pauseRatios, runs, floors;
        for (int r = 0; r < roundsWanted; ++r) {
            double bare = 0;
            Sweep s;
            if (r % 2 == 0) {
                bare = bareSlowestMs(discovery, kHosts, parallel);
                s = coreSweep(kHosts, parallel, discovery);
            } else {
                s = coreSweep(kHosts, parallel, discovery);
                bare = bareSlowestMs(discovery, kHosts, parallel);
            }
            const double floor = pauses + bare;
            allOk = allOk && s.ok == kHosts && bare >= 0;
            runs.add(s.ms);
            floors.add(floor);
            ratios.add(s.ms / floor);
            pauseRatios.add(s.ms / pauses);
        }
        std::printf("status sweep, %d computers, %d at once (%d rounds of pauses): sweep %.1f ms (%.1f..%.1f), "
                    "floor %.1f ms (pauses %.0f ms + answers %d at once), ratio %.4f (%.4f..%.4f); "
                    "against the pauses alone %.4f\n",
                    kHosts, parallel, rounds, runs.median(), runs.low(), runs.high(), floors.median(), pauses, parallel,
                    ratios.median(), ratios.low(), ratios.high(), pauseRatios.median());
        const std::string p = std::to_string(parallel);
        bench::report(("fleet_sweep_ms_" + p).c_str(), runs);
        bench::report(("fleet_floor_ms_" + p).c_str(), floors);
        bench::report(("fleet_sweep_ratio_" + p).c_str(), ratios);
        bench::report(("fleet_pause_ratio_" + p).c_str(), pauseRatios);
    }
    return allOk;
}

// Part 2: 250 computers from the window, 32 at once.
bool windowRounds(const std::shared_ptr<const AddressDiscovery>& discovery, int roundsWanted)
{
    setBatchParallel(32);
    FormFleet->FormShow();
    FormFleet->show();
    if (FormFleet->model()->rowCount() != kHosts) {
        std::fprintf(stderr, "bench_fleet: the window shows %d rows\n", FormFleet->model()->rowCount());
        return false;
    }
    Series busy, idle, cpu, uiCpu, coreCpu, peak, ms;
    bool allOk = true;
    for (int r = 0; r < roundsWanted; ++r) {
        double sweepMs = 1500;
        auto windowSweep = [&] {
            resetPeak();
            const long before = statusKb("VmRSS:");
            const double c = processCpuMs();
            const double ui = threadCpuMs();
            QElapsedTimer t;
            t.start();
            FormFleet->btnRefresh->click();
            const Latency l = probeWhile(windowSweepRunning);
            sweepMs = t.nsecsElapsed() / 1e6;
            cpu.add(processCpuMs() - c);
            uiCpu.add(threadCpuMs() - ui);
            peak.add((statusKb("VmHWM:") - before) / 1024.0);
            busy.add(l.p99());
            ms.add(sweepMs);
            const auto counts = FormFleet->model()->stateCounts();
            allOk = allOk && counts[fleetStateIndex(FleetState::Ok)] == kHosts;
        };
        auto reference = [&] {
            idle.add(probeWhile({}, sweepMs).p99());
            coreCpu.add(coreSweep(kHosts, 32, discovery).cpuMs);
        };
        if (r % 2 == 0) {
            windowSweep();
            reference();
        } else {
            reference();
            windowSweep();
        }
    }
    std::printf(
        "fleet window, %d computers, 32 at once: sweep %.0f ms; UI latency p99 %.2f ms (%.2f..%.2f), idle "
        "%.2f ms; processor %.0f ms (%.0f..%.0f), of it the UI thread %.0f ms, the core alone %.0f ms; peak memory "
        "+%.1f MB\n",
        kHosts, ms.median(), busy.median(), busy.low(), busy.high(), idle.median(), cpu.median(), cpu.low(), cpu.high(),
        uiCpu.median(), coreCpu.median(), peak.median());
    bench::report("fleet_window_ms", ms);
    bench::report("fleet_window_p99_ms", busy);
    bench::report("fleet_idle_p99_ms", idle);
    bench::report("fleet_window_cpu_ms", cpu);
    bench::report("fleet_window_ui_cpu_ms", uiCpu);
    bench::report("fleet_core_cpu_ms", coreCpu);
    bench::report("fleet_window_peak_mb", peak);
    return allOk;
}

// Part 3: 10,000 rows, 64 at once.
bool manyRows(const std::shared_ptr<const AddressDiscovery>& discovery, const QString& emptyData,
              const QString& manyData, int roundsWanted)
{
    setBatchParallel(64);
    // The main list's heap for the 10,000 records.
    setDataDir(manyData);
    Vantor->clearRows();
    const double mainBefore = heapMb();
    Vantor->read_full_file();
    const double mainHeap = heapMb() - mainBefore;
    Vantor->clearRows();

    setDataDir(emptyData);
    FormFleet->loadList();
    const double fleetBefore = heapMb();
    setDataDir(manyData);
    FormFleet->loadList();
    const double fleetHeap = heapMb() - fleetBefore;
    if (FormFleet->model()->rowCount() != kManyRows) {
        std::fprintf(stderr, "bench_fleet: the window shows %d rows\n", FormFleet->model()->rowCount());
        return false;
    }

    Series first, floors, ratios;
    QElapsedTimer clock;
    qint64 firstNs = -1;
    QObject::connect(FormFleet->model(), &QAbstractItemModel::dataChanged, [&] {
        if (firstNs < 0)
            firstNs = clock.nsecsElapsed();
    });
    for (int r = 0; r < roundsWanted; ++r) {
        auto timed = [&] {
            firstNs = -1;
            clock.start();
            FormFleet->btnRefresh->click();
            probeWhile([&] { return firstNs < 0 && windowSweepRunning(); });
            first.add(firstNs / 1e6);
            FormFleet->btnStop->click();
            probeWhile(windowSweepRunning);
        };
        double bare = 0;
        if (r % 2 == 0) {
            timed();
            bare = bareSlowestMs(discovery, 1, 1);
        } else {
            bare = bareSlowestMs(discovery, 1, 1);
            timed();
        }
        const double floor = PackRun::StartPauseMs + PackRun::ConnectedPauseMs + bare;
        floors.add(floor);
        ratios.add(first.values.back() / floor);
    }
    // One whole sweep of the 10,000: the UI latency, and the rows' heap once
    // every row holds what was found.
    QElapsedTimer t;
    t.start();
    FormFleet->btnRefresh->click();
    const Latency l = probeWhile(windowSweepRunning);
    const double wholeMs = t.nsecsElapsed() / 1e6;
    const double checkedHeap = heapMb() - fleetBefore;
    const int ok = FormFleet->model()->stateCounts()[fleetStateIndex(FleetState::Ok)];

    std::printf("fleet window, %d rows, 64 at once: Refresh to the first row %.1f ms (%.1f..%.1f), floor %.1f ms, "
                "ratio %.3f; rows' heap %.1f MB listed, %.1f MB checked; the main list %.1f MB; whole sweep %.0f ms, "
                "%d ok, UI latency p99 %.2f ms\n",
                kManyRows, first.median(), first.low(), first.high(), floors.median(), ratios.median(), fleetHeap,
                checkedHeap, mainHeap, wholeMs, ok, l.p99());
    bench::report("fleet_10k_first_ms", first);
    bench::report("fleet_10k_first_floor_ms", floors);
    bench::report("fleet_10k_first_ratio", ratios);
    auto single = [](double v) {
        Series s;
        s.add(v);
        return s;
    };
    bench::report("fleet_10k_heap_mb", single(fleetHeap));
    bench::report("fleet_10k_checked_heap_mb", single(checkedHeap));
    bench::report("main_10k_heap_mb", single(mainHeap));
    bench::report("fleet_10k_sweep_ms", single(wholeMs));
    bench::report("fleet_10k_p99_ms", single(l.p99()));
    return ok == kManyRows;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int roundsWanted = argValue(args, "--rounds", 5);
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_fleet: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    if (!lab::hostExists(QStringLiteral("m%1").arg(kHosts))) {
        std::fprintf(stderr, "bench_fleet: %d hosts needed: ZELMORA_LAB=%s bench/many-hosts.sh up %d\n", kHosts,
                     qPrintable(lab::labName()), kHosts);
        return 2;
    }
    MessageTable::fill(MessageLanguage::English);
    // The simulators' processes belong to a thread of their own, so their
    // pipes and process descriptors are not polled by the UI thread's event
    // loop (a console has no such processes; 250 of them would be measured
    // as the window's cost).
    std::promise<bool> started;
    std::unique_ptr<QThread> simThread(QThread::create([&started] {
        std::vector<std::unique_ptr<lab::LabProcess>> sims;
        const bool ok = startSimulators(sims);
        started.set_value(ok);
        if (ok) {
            QEventLoop loop; // until quit() below
            loop.exec();
        }
    }));
    simThread->start();
    struct StopSims {
        QThread* thread;
        ~StopSims()
        {
            thread->quit();
            thread->wait();
        }
    } stopSims{simThread.get()};
    if (!started.get_future().get())
        return 1;
    auto discovery = std::make_shared<const AddressDiscovery>(systemNameResolver(), systemMacLookup());
    for (int i = 0; i < kHosts; ++i)
        (void)discovery->LookupMacAddress(address(i)); // every host answers ARP once before anything is timed

    bool allOk = args.contains(QLatin1String("--skip-core")) || coreRounds(discovery, roundsWanted);
    if (!args.contains(QLatin1String("--skip-window"))) {
        // The console as the program makes it, over a data folder of its own.
        QTemporaryDir home;
        const QString data = test::makeDataDir(home.filePath(QStringLiteral("few")), listRows(kHosts));
        const QString empty = test::makeDataDir(home.filePath(QStringLiteral("empty")), QList<ListRow>{});
        // The 10,000 are laid out byte by byte: appending them one by one
        // would rewrite the growing file ten thousand times.
        const QString many = test::makeDataDir(home.filePath(QStringLiteral("many")), QList<ListRow>{});
        if (!writeList(many + QStringLiteral("/pcdata.dt"), kManyRows))
            return 1;
        auto store = test::installSettings(home.path(), data, 0);
        setMessageHook([](const ShownMessage& m) {
            std::fprintf(stderr, "bench_fleet: message: %s\n", qPrintable(m.text));
            return m.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
        });
        createAllWindows();
        setDataDir(data);
        allOk = windowRounds(discovery, std::max(1, roundsWanted / 2)) && allOk;
        if (!args.contains(QLatin1String("--skip-many")))
            allOk = manyRows(discovery, empty, many, std::max(1, roundsWanted / 2)) && allOk;
        FormFleet->hide();
        destroyAllWindows();
        setMessageHook({});
    }
    if (!allOk)
        std::fprintf(stderr, "bench_fleet: not every computer was read ok\n");
    return allOk ? 0 : 1;
}
