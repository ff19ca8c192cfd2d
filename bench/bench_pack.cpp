// A batch run over the computers of one agent simulator listening on many
// ports of lab host b, with no device option (50 computers) and with every
// option (5 computers by default: 5.1 s of pauses each), its pauses slept for
// real by the system sleeper, against a plain client doing the run's own
// exchanges straight on the session and sleeping the same pauses with one plain
// sleep each (bench/PackScript.h: the run written down once beforehand). Each
// round times one of each, the two taking turns to go first; what the run adds
// (its own work and any overshoot of its sleeper) is the difference.
//
//   ZELMORA_LAB=batdev tests/lab/lab.sh up
//   ZELMORA_LAB=batdev tests/lab/lab-run.sh a -- build/bench/bench_pack [--rounds N] [--every-count N]
#include "BenchStats.h"
#include "LabSupport.h"
#include "PackScript.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zelmora;
using namespace zelmora::bench;

namespace {

constexpr int kComputers = 50;
constexpr int kFirstPort = 5800;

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
        out.append(PackRow{true, QStringLiteral("10.77.0.2"), QString(), QString::number(kFirstPort + i), QString()});
    return out;
}

// One run; the number of computers whose log says they finished.
int runOnce(IPackAgent& agent, ISleeper& sleeper, const PackInput& job)
{
    int finished = 0;
    PackRun(agent, sleeper, [&finished](const LogLine& said) {
        if (said.text().endsWith(QLatin1String("finish. Close connect.")))
            ++finished;
    }).run(job);
    return finished;
}

int argValue(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argValue(app.arguments(), "--rounds", 5));
    const int everyCount = std::clamp(argValue(app.arguments(), "--every-count", 5), 1, kComputers);
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_pack: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    MessageTable::fill(MessageLanguage::English);

    lab::LabProcess sim;
    if (!sim.start(QStringLiteral("b"), QStringLiteral(ZELMORA_AGENT_SIM),
                   {"--bind", "10.77.0.2", "--port", QString::number(kFirstPort), "--listen-ports",
                    QString::number(kComputers), "--name", "BENCH-PC"},
                   true)) {
        std::fprintf(stderr, "bench_pack: %s\n", qPrintable(sim.error()));
        return 1;
    }
    QByteArray out;
    while (out.count("PORT ") < kComputers) {
        if (!sim.process()->waitForReadyRead(5000)) {
            std::fprintf(stderr, "bench_pack: simulator did not start: %s\n", out.constData());
            return 1;
        }
        out += sim.readOutput();
    }

    AgentSession session;
    AddressDiscovery discovery(systemNameResolver(), systemMacLookup());
    SessionPackAgent agent(session, discovery);
    SystemSleeper sleeper;

    std::printf("batch run, pauses slept, against a plain client with the same exchanges and pauses; %d rounds, "
                "ms: medians (lowest..highest)\n",
                rounds);
    for (bool devices : {false, true}) {
        const int count = devices ? everyCount : kComputers;
        const PackInput job{rows(count), devices ? everyOption() : PackOptions{}};
        // Written down once (which also warms the neighbour cache and the agent).
        PackRecorder recorder;
        RecordingAgent recording(agent, recorder);
        RecordingSleeper noSleep(recorder);
        if (runOnce(recording, noSleep, job) != count) {
            std::fprintf(stderr, "bench_pack: not every computer finished\n");
            return 1;
        }
        const PackScript script = recorder.script();
        std::vector<PackStep> all = script.prologue;
        for (const auto& steps : script.computers)
            all.insert(all.end(), steps.begin(), steps.end());

        bench::Series run, reference, ratio, extra;
        for (int r = 0; r < rounds; ++r) {
            double runMs = 0, referenceMs = 0;
            int finished = 0;
            auto timeRun = [&] {
                QElapsedTimer t;
                t.start();
                finished = runOnce(agent, sleeper, job);
                runMs = t.nsecsElapsed() / 1e6;
            };
            auto timeReference = [&] {
                QElapsedTimer t;
                t.start();
                replay(agent, all);
                referenceMs = t.nsecsElapsed() / 1e6;
            };
            if (r % 2) {
                timeReference();
                timeRun();
            } else {
                timeRun();
                timeReference();
            }
            if (finished != count) {
                std::fprintf(stderr, "bench_pack: only %d of %d computers finished\n", finished, count);
                return 1;
            }
            run.add(runMs);
            reference.add(referenceMs);
            ratio.add(runMs / referenceMs);
            extra.add(runMs - referenceMs);
        }
        const std::string key = devices ? "pack_every" : "pack_none";
        std::printf("%s, %d computers: %d ms of pauses, %zu steps\n", devices ? "every option" : "no option", count,
                    script.pausesMs(), all.size());
        std::printf("FIGURE %s_pauses_ms %d %d %d\n", key.c_str(), script.pausesMs(), script.pausesMs(),
                    script.pausesMs());
        bench::report((key + "_run_ms").c_str(), run);
        bench::report((key + "_reference_ms").c_str(), reference);
        bench::report((key + "_ratio").c_str(), ratio);
        bench::report((key + "_extra_ms").c_str(), extra);
    }
    return 0;
}
