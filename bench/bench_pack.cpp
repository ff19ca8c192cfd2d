// A batch run over 50 computers (one agent simulator listening on 50 ports of
// lab host b), with no device option and with every option, against its floor:
// the mandated pauses plus the agents' own answer times.
//
// The pauses are counted, not waited (pass --real-pauses to wait them: about
// 4 min for every option). The agents' answer times are measured by running
// the same operations straight on the session, without the run around them;
// what the run adds on top is its overhead.
//
//   ZELMORA_LAB=batdev tests/lab/lab.sh up
//   ZELMORA_LAB=batdev tests/lab/lab-run.sh a -- build/bench/bench_pack
#include "BenchStats.h"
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

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using namespace zelmora;

namespace {

constexpr int kComputers = 50;
constexpr int kFirstPort = 5800;
constexpr int kRepeats = 7;

class CountingSleeper : public ISleeper {
public:
    explicit CountingSleeper(bool real) : m_real(real) {}
    bool sleepMs(int ms, const std::atomic<bool>* = nullptr) override
    {
        total += ms;
        if (m_real)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    qint64 total = 0;

private:
    bool m_real;
};

PackOptions everyOption()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = o.device(DeviceClass::Flash) =
        o.device(DeviceClass::FlashWrite) = {true, false};
    o.computer = {true, true};
    o.syncTime = true;
    return o;
}

QList<PackRow> rows()
{
    QList<PackRow> out;
    for (int i = 0; i < kComputers; ++i)
        out.append(PackRow{true, QStringLiteral("10.77.0.2"), QString(), QString::number(kFirstPort + i), QString()});
    return out;
}

// The same agent operations as the run, straight on the session: the agents'
// answer times plus the transport, nothing of the run itself.
qint64 bareOperationsNs(IPackAgent& agent, bool withDevices)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kComputers; ++i) {
        ConnectionState::update([&](ConnectionValues& v) {
            v.CurrentIP = QStringLiteral("10.77.0.2");
            v.CurrentPort = kFirstPort + i;
        });
        QString mac, reply;
        agent.Opr_MAC(mac);
        if (!agent.ASer_Connect()) {
            std::fprintf(stderr, "bench_pack: connect to port %d failed\n", kFirstPort + i);
            return -1;
        }
        if (withDevices) {
            for (int code : {4, 6, 7})
                agent.EnableDev_pack(code);
            agent.Timework_pack(reply);
            agent.EnableDev_pack(5);
            if (!agent.Restart_Packwork())
                agent.CloseConnect_Packwork();
        } else {
            agent.CloseConnect_Packwork();
        }
    }
    return t.nsecsElapsed();
}

struct Figures {
    qint64 wallNs = 0;
    qint64 pausesMs = 0;
    int finished = 0;
};

Figures runOnce(IPackAgent& agent, const PackOptions& options, bool realPauses)
{
    CountingSleeper sleeper(realPauses);
    Figures f;
    QElapsedTimer t;
    t.start();
    PackRun(agent, sleeper, [&f](const LogLine& said) {
        const QString line = said.text();
        if (line.endsWith(QLatin1String("finish. Close connect.")))
            ++f.finished;
    }).run({rows(), options});
    f.wallNs = t.nsecsElapsed();
    f.pausesMs = sleeper.total;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool realPauses = app.arguments().contains(QStringLiteral("--real-pauses"));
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

    std::printf("batch run over %d computers (simulators on ports %d..%d of 10.77.0.2)%s\n", kComputers, kFirstPort,
                kFirstPort + kComputers - 1, realPauses ? ", pauses waited" : ", pauses counted");
    for (bool devices : {false, true}) {
        const PackOptions options = devices ? everyOption() : PackOptions{};
        runOnce(agent, options, false); // warm the neighbour cache and the sockets
        bench::Series total, floorMs, ratio;
        Figures last;
        for (int r = 0; r < kRepeats; ++r) {
            last = runOnce(agent, options, realPauses);
            if (last.finished != kComputers) {
                std::fprintf(stderr, "bench_pack: only %d of %d computers finished\n", last.finished, kComputers);
                return 1;
            }
            // The run's own time without the pauses, beside the same agent
            // operations made straight on the session in the same round.
            const double runMs = (last.wallNs - (realPauses ? last.pausesMs * 1000000 : 0)) / 1e6;
            const double bareMs = bareOperationsNs(agent, devices) / 1e6;
            total.add(last.pausesMs + runMs);
            floorMs.add(last.pausesMs + bareMs);
            ratio.add((last.pausesMs + runMs) / (last.pausesMs + bareMs));
        }
        const std::string key = devices ? "pack_every" : "pack_none";
        std::printf("%-14s pauses %lld ms; medians of %d rounds (lowest..highest)\n",
                    devices ? "every option" : "no option", static_cast<long long>(last.pausesMs), kRepeats);
        bench::report((key + "_total_ms").c_str(), total);
        bench::report((key + "_floor_ms").c_str(), floorMs);
        bench::report((key + "_ratio").c_str(), ratio);
    }
    std::printf("total = pauses + the run's own time; floor = pauses + the same agent operations alone\n");
    return 0;
}
