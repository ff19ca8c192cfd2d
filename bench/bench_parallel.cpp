// Parallel batch runs at scale: 250 hosts (bench/many-hosts.sh), one agent
// simulator each, every option, real pauses. Three runs, each beside its floor
// in the same run:
//   1. one at a time over the first 25: the floor is the start pause, 25 x the
//      per-computer pauses and the agents' own answer times (the same agent
//      operations done straight on a session, without the run around them);
//   2. all 250, 32 at once: the floor is the start pause and ceil(250/32)
//      rounds of the per-computer pauses plus one computer's answer time;
//   3. the first 25, 32 at once: its log must be exactly the log of run 1.
//
//   ZELMORA_LAB=bench tests/lab/lab.sh up && ZELMORA_LAB=bench bench/many-hosts.sh up 250
//   ZELMORA_LAB=bench tests/lab/lab-run.sh a -- build/bench/bench_parallel [--count N] [--parallel P] [--first F]
#include "LabSupport.h"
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

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelmora;

namespace {

constexpr int kPort = 5900;
// Per computer with every option: after the connect, after CD-ROM, after FDD.
constexpr int kPausesPerComputerMs = PackRun::ConnectedPauseMs + PackRun::CdromPauseMs + PackRun::FddPauseMs;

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

// The run's agent operations for each computer straight on a session, in the
// run's order, without its pauses: the agents' answer times and the transport.
qint64 bareOperationsNs(IPackAgent& agent, int count)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        agent.state().update([&](ConnectionValues& v) {
            v.CurrentIP = address(i);
            v.CurrentPort = kPort;
        });
        QString mac, reply;
        agent.Opr_MAC(mac);
        if (!agent.ASer_Connect())
            return -1;
        for (int code : {4, 6, 7})
            agent.EnableDev_pack(code);
        agent.Timework_pack(reply);
        agent.EnableDev_pack(5);
        if (!agent.Restart_Packwork())
            agent.CloseConnect_Packwork();
    }
    return t.nsecsElapsed();
}

struct Run {
    double ms = 0;
    QStringList log;
    int finished = 0;
    bool allOk = false;
};

Run runOver(int count, int parallel, std::shared_ptr<const AddressDiscovery> discovery)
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
    QElapsedTimer t;
    t.start();
    r.allOk = packRun.run({rows(count), everyOption()}).allOk();
    r.ms = t.nsecsElapsed() / 1e6;
    return r;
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
    const int parallel = argValue(args, "--parallel", 32);
    const int first = std::min(argValue(args, "--first", 25), count);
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
    {
        // Every host answers ARP once before anything is timed.
        auto warm = SessionPackAgent::withOwnConnection(discovery);
        for (int i = 0; i < count; ++i)
            (void)discovery->LookupMacAddress(address(i));
        if (bareOperationsNs(*warm, first) < 0) {
            std::fprintf(stderr, "bench_parallel: an agent did not answer\n");
            return 1;
        }
    }
    auto bareAgent = SessionPackAgent::withOwnConnection(discovery);
    const double bareMs = bareOperationsNs(*bareAgent, first) / 1e6;
    const double answerPerComputerMs = bareMs / first;

    const Run one = runOver(first, 1, discovery);
    const double floorOne = PackRun::StartPauseMs + double(first) * kPausesPerComputerMs + bareMs;
    const Run many = runOver(count, parallel, discovery);
    const int rounds = (count + parallel - 1) / parallel;
    const double floorMany = PackRun::StartPauseMs + rounds * (kPausesPerComputerMs + answerPerComputerMs);
    const Run sameLog = runOver(first, parallel, discovery);

    const bool ok = one.finished == first && many.finished == count && sameLog.finished == first;
    std::printf("every option, real pauses; per computer %d ms of pauses, %.3f ms of agent answers\n",
                kPausesPerComputerMs, answerPerComputerMs);
    std::printf("one at a time, %d computers: run %.1f ms floor %.1f ms ratio %.4f\n", first, one.ms, floorOne,
                one.ms / floorOne);
    std::printf("%d at once, %d computers: run %.1f ms floor %.1f ms ratio %.4f (%d rounds)\n", parallel, count,
                many.ms, floorMany, many.ms / floorMany, rounds);
    std::printf("%d at once, first %d computers: log identical to one at a time: %s (%lld lines)\n", parallel, first,
                sameLog.log == one.log ? "yes" : "NO", static_cast<long long>(one.log.size()));
    for (qsizetype i = 0; i < std::min(one.log.size(), sameLog.log.size()); ++i) {
        if (one.log[i] != sameLog.log[i]) {
            std::fprintf(stderr, "bench_parallel: first difference at line %lld: \"%s\" / \"%s\"\n",
                         static_cast<long long>(i), qPrintable(one.log[i]), qPrintable(sameLog.log[i]));
            break;
        }
    }
    if (!ok)
        std::fprintf(stderr, "bench_parallel: not every computer finished (%d/%d, %d/%d, %d/%d)\n", one.finished, first,
                     many.finished, count, sameLog.finished, first);
    return ok && sameLog.log == one.log ? 0 : 1;
}
