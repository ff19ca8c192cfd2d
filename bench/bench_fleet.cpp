// The status sweep at scale: 250 hosts (bench/many-hosts.sh), one agent
// simulator each, real pauses. Each round sweeps all of them at 32 and at 64
// at once and measures its floor in the same round, the two taking turns to
// go first: the start pause, ceil(250 / N) rounds of the pause after each
// connect, plus the agents' own answer time for one computer (its connect,
// greeting, status and QUIT straight on a session, without the sweep).
//
//   ZELMORA_LAB=bench tests/lab/lab.sh up && ZELMORA_LAB=bench bench/many-hosts.sh up 250
//   ZELMORA_LAB=bench tests/lab/lab-run.sh a -- build/bench/bench_fleet [--count N] [--rounds R]
#include "BenchStats.h"
#include "LabSupport.h"
#include "agent/AddressDiscovery.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "fleet/FleetSweep.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace zelmora;

namespace {

constexpr int kPort = 5900;

QString address(int i) { return QStringLiteral("10.77.4.%1").arg(i + 1); }

QList<PackRow> rows(int count)
{
    QList<PackRow> out;
    for (int i = 0; i < count; ++i)
        out.append(PackRow{true, address(i), QString(), QString::number(kPort), QString()});
    return out;
}

// One computer's exchanges straight on a session: presence, connect and
// greeting, status, QUIT. Milliseconds per computer, averaged over count.
double bareMsPerComputer(const std::shared_ptr<const AddressDiscovery>& discovery, int count)
{
    auto agent = SessionPackAgent::withOwnConnection(discovery);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        agent->state().update([&](ConnectionValues& v) {
            v.CurrentIP = address(i);
            v.CurrentPort = kPort;
        });
        QString mac, reply;
        agent->Opr_MAC(mac);
        if (!agent->ASer_Connect())
            return -1;
        agent->Status_pack(reply);
        agent->CloseConnect_Packwork();
    }
    return t.nsecsElapsed() / 1e6 / count;
}

struct Sweep {
    double ms = 0;
    int ok = 0;
};

Sweep sweep(int count, int parallel, const std::shared_ptr<const AddressDiscovery>& discovery)
{
    SystemSleeper sleeper;
    SystemClock clock;
    FleetSweep s([discovery] { return SessionPackAgent::withOwnConnection(discovery); }, sleeper, clock);
    s.setParallel(parallel);
    std::atomic<int> ok{0};
    QElapsedTimer t;
    t.start();
    s.run(rows(count), [&ok](int, const FleetStatus& status) {
        if (status.state == FleetState::Ok)
            ok.fetch_add(1);
    });
    return Sweep{t.nsecsElapsed() / 1e6, ok.load()};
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
    const QStringList args = app.arguments();
    const int count = argValue(args, "--count", 250);
    const int roundsWanted = argValue(args, "--rounds", 5);
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_fleet: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    if (!lab::hostExists(QStringLiteral("m%1").arg(count))) {
        std::fprintf(stderr, "bench_fleet: %d hosts needed: ZELMORA_LAB=%s bench/many-hosts.sh up %d\n", count,
                     qPrintable(lab::labName()), count);
        return 2;
    }
    MessageTable::fill(MessageLanguage::English);

    std::vector<std::unique_ptr<lab::LabProcess>> sims;
    for (int i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<lab::LabProcess>());
        if (!sims.back()->start(QStringLiteral("m%1").arg(i + 1), QStringLiteral(ZELMORA_AGENT_SIM),
                                {"--bind", address(i), "--port", QString::number(kPort), "--status", "0101"}, true)) {
            std::fprintf(stderr, "bench_fleet: %s\n", qPrintable(sims.back()->error()));
            return 1;
        }
    }
    for (auto& sim : sims) {
        QByteArray out;
        while (!out.contains("PORT ")) {
            if (!sim->process()->waitForReadyRead(10000)) {
                std::fprintf(stderr, "bench_fleet: a simulator did not start: %s\n", out.constData());
                return 1;
            }
            out += sim->readOutput();
        }
    }
    auto discovery = std::make_shared<const AddressDiscovery>(systemNameResolver(), systemMacLookup());
    for (int i = 0; i < count; ++i)
        (void)discovery->LookupMacAddress(address(i)); // every host answers ARP once before anything is timed

    bool allOk = true;
    for (const int parallel : {32, 64}) {
        const int rounds = (count + parallel - 1) / parallel;
        bench::Series ratios, runs, floors;
        for (int r = 0; r < roundsWanted; ++r) {
            double bare = 0;
            Sweep s;
            // The floor and the sweep take turns to go first.
            if (r % 2 == 0) {
                bare = bareMsPerComputer(discovery, std::min(count, 25));
                s = sweep(count, parallel, discovery);
            } else {
                s = sweep(count, parallel, discovery);
                bare = bareMsPerComputer(discovery, std::min(count, 25));
            }
            const double floor = PackRun::StartPauseMs + rounds * (PackRun::ConnectedPauseMs + bare);
            allOk = allOk && s.ok == count && bare >= 0;
            runs.add(s.ms);
            floors.add(floor);
            ratios.add(s.ms / floor);
        }
        std::printf("status sweep, %d computers, %d at once (%d rounds of pauses): sweep %.1f ms (%.1f..%.1f), "
                    "floor %.1f ms, ratio %.4f (%.4f..%.4f)\n",
                    count, parallel, rounds, runs.median(), runs.low(), runs.high(), floors.median(), ratios.median(),
                    ratios.low(), ratios.high());
        const std::string key = "fleet_sweep_ratio_" + std::to_string(parallel);
        bench::report(key.c_str(), ratios);
    }
    if (!allOk)
        std::fprintf(stderr, "bench_fleet: not every computer was read ok\n");
    return allOk ? 0 : 1;
}
