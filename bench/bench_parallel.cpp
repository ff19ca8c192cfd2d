// Parallel batch runs at scale: 250 hosts (bench/many-hosts.sh), one agent
// simulator each, every option, pauses slept for real. The reference of every
// figure is a plain client doing the run's own exchanges and sleeping the same
// pauses with one plain sleep each (bench/PackScript.h: the run written down
// once beforehand), measured in the same rounds, the two (or three) taking
// turns to go first:
//   1. one at a time over the first 10 computers, against the plain client
//      one at a time;
//   2. all 250 with 32 and with 64 at once, against as many plain clients at
//      once, each taking the next computer as it gets free; wall time and the
//      processor time (user + system) each spends;
//   3. zelmora-batch itself over a selection file of the same 250 computers,
//      --parallel 32, in the rounds of 2: its processor time (the whole
//      process, start-up included) against the plain clients';
//   4. the first 10 with 32 at once: its log must be exactly the log of 1.
//
//   ZELMORA_LAB=bench tests/lab/lab.sh up && ZELMORA_LAB=bench bench/many-hosts.sh up 250
//   ZELMORA_LAB=bench tests/lab/lab-run.sh a -- build/bench/bench_parallel
//       [--count N] [--first F] [--rounds R] [--parallel P,Q]
#include "BenchStats.h"
#include "LabSupport.h"
#include "PackScript.h"
#include "agent/AddressDiscovery.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SelectionFile.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace zelmora;
using namespace zelmora::bench;

namespace {

constexpr int kPort = 5900;

QString address(int i) { return QStringLiteral("10.77.4.%1").arg(i + 1); }

PackOptions everyOption()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = o.device(DeviceClass::Flash) =
        o.device(DeviceClass::FlashWrite) = {true, false};
    o.computer = {true, true};
    o.syncTime = true;
    return o;
}

QList<PackRow> rows(int count)
{
    QList<PackRow> out;
    for (int i = 0; i < count; ++i)
        out.append(PackRow{true, address(i), QString(), QString::number(kPort), QString()});
    return out;
}

double cpuMs(const rusage& u)
{
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Wall and processor time of something done in this process (nothing else
// runs in it meanwhile).
struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
};

Cost measure(const std::function<void()>& work)
{
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    QElapsedTimer t;
    t.start();
    work();
    Cost c;
    c.wallMs = t.nsecsElapsed() / 1e6;
    ::getrusage(RUSAGE_SELF, &after);
    c.cpuMs = cpuMs(after) - cpuMs(before);
    return c;
}

struct Run {
    QStringList log;
    int finished = 0;
};

Run runOver(int count, int parallel, const std::shared_ptr<const AddressDiscovery>& discovery)
{
    auto agent = SessionPackAgent::withOwnConnection(discovery);
    SystemSleeper sleeper;
    Run r;
    PackRun packRun(*agent, sleeper, [&r](const LogLine& said) {
        const QString line = said.text();
        r.log << line;
        if (line.endsWith(QLatin1String("finish. Close connect.")))
            ++r.finished;
    });
    packRun.setParallel(parallel, [discovery] { return SessionPackAgent::withOwnConnection(discovery); });
    packRun.run({rows(count), everyOption()});
    return r;
}

// zelmora-batch over a selection file of `count` computers, with settings and
// a data folder of its own; its whole process's wall and processor time.
class BatchProgram {
public:
    BatchProgram(int count, int parallel) : m_parallel(parallel)
    {
        const QString data = m_home.filePath(QStringLiteral("data"));
        QDir().mkpath(data + QStringLiteral("/FILES"));
        QDir().mkpath(m_home.filePath(QStringLiteral("config/Zelmora")));
        QDir().mkpath(m_home.filePath(QStringLiteral("xdg")));
        QFile conf(m_home.filePath(QStringLiteral("config/Zelmora/Zelmora.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[General]\nDirAdmin=" + data.toUtf8() + "\nLangAdmin=0\nBatchParallel=1\n");
        m_file = data + QStringLiteral("/FILES/bench.pac");
        SelectionFile::save(m_file, rows(count), everyOption());
    }

    // Cost of one run; exit status in *status (-1 when it did not end normally).
    Cost run(int* status)
    {
        const QByteArray home = QFile::encodeName(m_home.path()), file = QFile::encodeName(m_file);
        const QByteArray program = QByteArrayLiteral(ZELMORA_BATCH), parallel = QByteArray::number(m_parallel);
        QElapsedTimer t;
        t.start();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
            ::setenv("XDG_CONFIG_DIRS", (home + "/xdg").constData(), 1);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl(program.constData(), program.constData(), "--parallel", parallel.constData(), file.constData(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int wstatus = 0;
        rusage u{};
        ::wait4(pid, &wstatus, 0, &u);
        Cost c;
        c.wallMs = t.nsecsElapsed() / 1e6;
        c.cpuMs = cpuMs(u);
        *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        return c;
    }

private:
    QTemporaryDir m_home;
    QString m_file;
    int m_parallel;
};

int argValue(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = argValue(args, "--count", 250);
    const int first = std::min(argValue(args, "--first", 10), count);
    const int rounds = std::max(1, argValue(args, "--rounds", 3));
    std::vector<int> widths;
    {
        const qsizetype at = args.indexOf(QLatin1String("--parallel"));
        for (const QString& p : (at >= 0 && at + 1 < args.size() ? args[at + 1] : QStringLiteral("32,64")).split(','))
            widths.push_back(std::clamp(p.toInt(), 1, BatchParallelMax));
    }
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_parallel: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    if (!lab::hostExists(QStringLiteral("m%1").arg(count))) {
        std::fprintf(stderr, "bench_parallel: %d hosts needed: ZELMORA_LAB=%s bench/many-hosts.sh up %d\n", count,
                     qPrintable(lab::labName()), count);
        return 2;
    }
    MessageTable::fill(MessageLanguage::English);

    std::vector<std::unique_ptr<lab::LabProcess>> sims;
    for (int i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<lab::LabProcess>());
        if (!sims.back()->start(QStringLiteral("m%1").arg(i + 1), QStringLiteral(ZELMORA_AGENT_SIM),
                                // A fixed clock reply: the default one tells the
                                // time, which differs between the runs compared.
                                {"--bind", address(i), "--port", QString::number(kPort), "--name",
                                 QStringLiteral("PC-%1").arg(i + 1), "--time-reply", "Command Time - Ok\\rset"},
                                true)) {
            std::fprintf(stderr, "bench_parallel: %s\n", qPrintable(sims.back()->error()));
            return 1;
        }
    }
    for (auto& sim : sims) {
        QByteArray out;
        while (!out.contains("PORT ")) {
            if (!sim->process()->waitForReadyRead(10000)) {
                std::fprintf(stderr, "bench_parallel: a simulator did not start: %s\n", out.constData());
                return 1;
            }
            out += sim->readOutput();
        }
    }

    auto discovery = std::make_shared<const AddressDiscovery>(systemNameResolver(), systemMacLookup());
    auto makeAgent = [discovery] { return SessionPackAgent::withOwnConnection(discovery); };
    // The run written down, one at a time and without its pauses; every host
    // answers ARP and its agent once before anything is timed.
    PackScript script;
    {
        PackRecorder recorder;
        auto inner = makeAgent();
        RecordingAgent recording(*inner, recorder);
        RecordingSleeper noSleep(recorder);
        int finished = 0;
        PackRun(recording, noSleep, [&finished](const LogLine& said) {
            if (said.text().endsWith(QLatin1String("finish. Close connect.")))
                ++finished;
        }).run({rows(count), everyOption()});
        script = recorder.script();
        if (finished != count || int(script.computers.size()) != count) {
            std::fprintf(stderr, "bench_parallel: the run to write down finished %d of %d computers\n", finished,
                         count);
            return 1;
        }
    }
    PackScript firstScript = script;
    firstScript.computers.resize(std::size_t(first));
    std::vector<PackStep> firstSteps = firstScript.prologue;
    for (const auto& steps : firstScript.computers)
        firstSteps.insert(firstSteps.end(), steps.begin(), steps.end());

    bool ok = true;
    std::printf("every option, pauses slept; %d ms of pauses a computer; %d rounds: medians (lowest..highest)\n",
                (script.pausesMs() - PackRun::StartPauseMs) / count, rounds);

    // 1. One at a time.
    Series oneRun, oneRef, oneRatio;
    QStringList oneLog;
    for (int r = 0; r < rounds; ++r) {
        Run run;
        Cost runCost, refCost;
        auto doRun = [&] { runCost = measure([&] { run = runOver(first, 1, discovery); }); };
        auto doRef = [&] {
            auto agent = makeAgent();
            refCost = measure([&] { replay(*agent, firstSteps); });
        };
        if (r % 2) {
            doRef();
            doRun();
        } else {
            doRun();
            doRef();
        }
        ok = ok && run.finished == first;
        if (r == 0)
            oneLog = run.log;
        oneRun.add(runCost.wallMs);
        oneRef.add(refCost.wallMs);
        oneRatio.add(runCost.wallMs / refCost.wallMs);
    }
    std::printf("one at a time, %d computers\n", first);
    report("parallel_one_run_ms", oneRun);
    report("parallel_one_reference_ms", oneRef);
    report("parallel_one_ratio", oneRatio);

    // 4. The same log at width.
    const Run sameLog = runOver(first, widths.front(), discovery);
    const bool identical = sameLog.log == oneLog && sameLog.finished == first;
    std::printf("%d at once, first %d computers: log identical to one at a time: %s (%lld lines)\n", widths.front(),
                first, identical ? "yes" : "NO", static_cast<long long>(oneLog.size()));
    for (qsizetype i = 0; i < std::min(oneLog.size(), sameLog.log.size()); ++i) {
        if (oneLog[i] != sameLog.log[i]) {
            std::fprintf(stderr, "bench_parallel: first difference at line %lld: \"%s\" / \"%s\"\n",
                         static_cast<long long>(i), qPrintable(oneLog[i]), qPrintable(sameLog.log[i]));
            break;
        }
    }
    std::printf("FIGURE parallel_same_log %d %d %d\n", identical ? 1 : 0, identical ? 1 : 0, identical ? 1 : 0);

    // 2. and 3. At width, with zelmora-batch beside the first width.
    for (const int width : widths) {
        const bool withProgram = width == widths.front();
        std::unique_ptr<BatchProgram> program = withProgram ? std::make_unique<BatchProgram>(count, width) : nullptr;
        Series run, ref, ratio, runCpu, refCpu, cpuRatio, batchWall, batchCpu, batchCpuRatio;
        for (int r = 0; r < rounds; ++r) {
            Run result;
            Cost runCost, refCost, batchCost;
            int status = 0;
            std::vector<std::function<void()>> turns{
                [&] { runCost = measure([&] { result = runOver(count, width, discovery); }); },
                [&] { refCost = measure([&] { replayParallel(script, width, makeAgent); }); }};
            if (withProgram)
                turns.push_back([&] { batchCost = program->run(&status); });
            // Each takes its turn to go first.
            for (std::size_t k = 0; k < turns.size(); ++k)
                turns[(k + std::size_t(r)) % turns.size()]();
            ok = ok && result.finished == count && status == 0;
            if (status != 0)
                std::fprintf(stderr, "bench_parallel: zelmora-batch ended with %d\n", status);
            run.add(runCost.wallMs);
            ref.add(refCost.wallMs);
            ratio.add(runCost.wallMs / refCost.wallMs);
            runCpu.add(runCost.cpuMs);
            refCpu.add(refCost.cpuMs);
            cpuRatio.add(runCost.cpuMs / refCost.cpuMs);
            if (withProgram) {
                batchWall.add(batchCost.wallMs);
                batchCpu.add(batchCost.cpuMs);
                batchCpuRatio.add(batchCost.cpuMs / refCost.cpuMs);
            }
        }
        const std::string at = "parallel_" + std::to_string(width) + "_";
        std::printf("%d at once, %d computers (%d rounds of computers)\n", width, count, (count + width - 1) / width);
        report((at + "run_ms").c_str(), run);
        report((at + "reference_ms").c_str(), ref);
        report((at + "ratio").c_str(), ratio);
        report((at + "run_cpu_ms").c_str(), runCpu);
        report((at + "reference_cpu_ms").c_str(), refCpu);
        report((at + "cpu_ratio").c_str(), cpuRatio);
        if (withProgram) {
            std::printf("zelmora-batch --parallel %d over the same %d computers\n", width, count);
            report((at + "batch_ms").c_str(), batchWall);
            report((at + "batch_cpu_ms").c_str(), batchCpu);
            report((at + "batch_cpu_ratio").c_str(), batchCpuRatio);
        }
    }
    if (!ok)
        std::fprintf(stderr, "bench_parallel: not every computer finished in every run\n");
    return ok && identical ? 0 : 1;
}
