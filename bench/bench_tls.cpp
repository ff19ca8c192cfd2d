// TLS against plain text, on the same zelmora-agent processes (one port
// serves both), the two taking turns to go first in every round.
//
// On loopback (no root): one status exchange on an open connection, and one
// connect (with the TLS handshake and the pin's lookup) plus greeting, each
// over TLS and in plain text.
//
// With --hosts N, inside lab host a with bench/many-hosts.sh up N: one
// zelmora-agent (a dry run, a key of its own) on each host; the status sweep
// of all N at 64 at once with every key pinned in the data folder's
// tlspins.txt against the same sweep with no pins, and a batch run of every
// device class and a restart likewise, real pauses; beside them one
// computer's connect, greeting, status and QUIT (the part the pauses do not
// hide), pinned and not.
//
//   build/bench/bench_tls [--rounds R]
//   ZELMORA_LAB=bench tests/lab/lab-run.sh a -- build/bench/bench_tls --hosts 250 [--rounds R]
#include "BenchStats.h"
#include "LabSupport.h"
#include "agent/AddressDiscovery.h"
#include "agent/AgentClient.h"
#include "agent/AgentSession.h"
#include "agent/Protocol.h"
#include "agent/TlsPinFile.h"
#include "base/Messages.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"
#include "batch/SessionPackAgent.h"
#include "fleet/FleetSweep.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using namespace zelmora;

namespace {

const QString kAgent = QStringLiteral(ZELMORA_AGENT_PROGRAM);
constexpr int kLabPort = 5830; // this benchmark's own lab port

int argValue(const QStringList& args, const char* name, int fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// A configuration and key of its own in dir; the key's pin, empty on failure.
QByteArray prepareAgent(const QString& dir)
{
    QDir().mkpath(dir + "/state");
    QFile f(dir + "/agent.conf");
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("[General]\nComputerName=BENCH\nStateDirectory=" + dir.toUtf8() + "/state\n");
    f.close();
    QProcess p;
    p.start(kAgent, {"--config", dir + "/agent.conf", "--make-key"});
    p.waitForFinished(20000);
    return p.exitCode() == 0 ? p.readAllStandardOutput().trimmed() : QByteArray();
}

// zelmora-agent in a lab host, its journal (a line per status) dropped.
std::unique_ptr<QProcess> startInHost(const QString& host, const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(QStringLiteral("ip"), QStringList{"netns", "exec", lab::nsName(host), kAgent} + args);
    return p;
}

// Waits for the agent's PORT line; the port, or 0.
int waitForPort(QProcess* process)
{
    QByteArray out;
    while (!out.contains("PORT ") || !out.endsWith('\n')) {
        if (!process->waitForReadyRead(10000))
            return 0;
        out += process->readAllStandardOutput();
    }
    return out.mid(out.indexOf("PORT ") + 5).trimmed().toInt();
}

// ---- loopback: one exchange, one connect ----

struct LoopbackRound {
    double exchangeUs = 0;
    double connectUs = 0;
};

LoopbackRound loopbackRound(int port, const QByteArray& pin, int exchanges, int connects)
{
    LoopbackRound r;
    AgentClient client;
    auto lease = client.lease();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < connects; ++i) {
        client.connectTo(lease, QStringLiteral("127.0.0.1"), port, 5000, pin);
        client.exchange(lease, protocol::kHello);
        client.disconnect(lease);
    }
    r.connectUs = t.nsecsElapsed() / 1e3 / connects;
    client.connectTo(lease, QStringLiteral("127.0.0.1"), port, 5000, pin);
    client.exchange(lease, protocol::kHello);
    t.restart();
    for (int i = 0; i < exchanges; ++i)
        client.exchange(lease, protocol::kStatus);
    r.exchangeUs = t.nsecsElapsed() / 1e3 / exchanges;
    client.disconnect(lease);
    return r;
}

int loopback(int rounds)
{
    QTemporaryDir dir;
    const QByteArray pin = prepareAgent(dir.path());
    if (pin.isEmpty()) {
        std::fprintf(stderr, "bench_tls: no key could be made\n");
        return 1;
    }
    QProcess agent;
    agent.setStandardErrorFile(QProcess::nullDevice()); // its journal: a line per status
    agent.start(kAgent, {"--config", dir.filePath("agent.conf"), "--dry-run", "--listen", "127.0.0.1", "--port", "0"});
    const int port = waitForPort(&agent);
    if (port == 0) {
        std::fprintf(stderr, "bench_tls: the agent did not start\n");
        return 1;
    }
    bench::Series tlsEx, plainEx, exRatio, tlsConn, plainConn, connRatio;
    for (int r = 0; r < rounds; ++r) {
        LoopbackRound tls, plain;
        if (r % 2 == 0) {
            tls = loopbackRound(port, pin, 2000, 100);
            plain = loopbackRound(port, {}, 2000, 100);
        } else {
            plain = loopbackRound(port, {}, 2000, 100);
            tls = loopbackRound(port, pin, 2000, 100);
        }
        tlsEx.add(tls.exchangeUs);
        plainEx.add(plain.exchangeUs);
        exRatio.add(tls.exchangeUs / plain.exchangeUs);
        tlsConn.add(tls.connectUs);
        plainConn.add(plain.connectUs);
        connRatio.add(tls.connectUs / plain.connectUs);
    }
    std::printf("one status exchange on loopback: TLS %.1f us (%.1f..%.1f), plain %.1f us, ratio %.3f\n",
                tlsEx.median(), tlsEx.low(), tlsEx.high(), plainEx.median(), exRatio.median());
    std::printf("connect and greeting on loopback: TLS %.0f us (%.0f..%.0f), plain %.0f us, ratio %.2f\n",
                tlsConn.median(), tlsConn.low(), tlsConn.high(), plainConn.median(), connRatio.median());
    bench::report("tls_exchange_us", tlsEx);
    bench::report("plain_exchange_us", plainEx);
    bench::report("tls_exchange_ratio", exRatio);
    bench::report("tls_connect_us", tlsConn);
    bench::report("plain_connect_us", plainConn);
    bench::report("tls_connect_ratio", connRatio);
    agent.terminate();
    agent.waitForFinished(5000);
    return 0;
}

// ---- the lab: 250 hosts at 64 at once ----

QString address(int i) { return QStringLiteral("10.77.4.%1").arg(i + 1); }

QList<PackRow> rows(int count)
{
    QList<PackRow> out;
    for (int i = 0; i < count; ++i)
        out.append(PackRow{true, address(i), QString(), QString::number(kLabPort), QString()});
    return out;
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

PackOptions everyDeviceAndRestart()
{
    PackOptions o;
    o.device(DeviceClass::CdRom) = o.device(DeviceClass::Fdd) = o.device(DeviceClass::Flash) =
        o.device(DeviceClass::FlashWrite) = {true, false};
    o.computer = {true, true};
    // Not the clock: the dry-run agent refuses the console's clock text here
    // (a matter of the clock text, not of the transport).
    return o;
}

// A batch run over all count hosts, parallel at once, every device class and
// a restart;
// ms, or -1 when a computer failed.
double batchRun(int count, int parallel, const std::shared_ptr<const AddressDiscovery>& discovery)
{
    auto agent = SessionPackAgent::withOwnConnection(discovery);
    SystemSleeper sleeper;
    QStringList log;
    std::mutex logMutex;
    PackRun packRun(*agent, sleeper, [&](const LogLine& said) {
        std::lock_guard lock(logMutex);
        log << said.text();
    });
    packRun.setParallel(parallel, [discovery] { return SessionPackAgent::withOwnConnection(discovery); });
    QElapsedTimer t;
    t.start();
    const bool ok = packRun.run({rows(count), everyDeviceAndRestart()}).allOk();
    if (!ok)
        std::fprintf(stderr, "bench_tls: the batch run failed:\n%s\n", qPrintable(log.mid(0, 40).join(u'\n')));
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// One computer's connect, greeting, status and QUIT straight on a session,
// ms per computer over the first count hosts; -1 when one failed or was not
// reached the way asked (TLS or not).
double bareMsPerComputer(const std::shared_ptr<const AddressDiscovery>& discovery, int count, bool tls)
{
    ConnectionStore store;
    AgentSession session;
    session.useState(store);
    SessionPackAgent agent(session, discovery);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        store.update([&](ConnectionValues& v) {
            v.CurrentIP = address(i);
            v.CurrentPort = kLabPort;
        });
        QString reply;
        if (!agent.ASer_Connect() || session.client().isTls() != tls)
            return -1;
        agent.Status_pack(reply);
        agent.CloseConnect_Packwork();
    }
    return t.nsecsElapsed() / 1e6 / count;
}

int hosts(int count, int rounds)
{
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_tls: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    if (!lab::hostExists(QStringLiteral("m%1").arg(count))) {
        std::fprintf(stderr, "bench_tls: %d hosts needed: ZELMORA_LAB=%s bench/many-hosts.sh up %d\n", count,
                     qPrintable(lab::labName()), count);
        return 2;
    }
    QTemporaryDir dir;
    const QString pinned = dir.filePath("pinned"), plain = dir.filePath("plain");
    QDir().mkpath(pinned);
    QDir().mkpath(plain);
    std::vector<std::unique_ptr<QProcess>> agents;
    for (int i = 0; i < count; ++i) {
        const QString own = dir.filePath(QStringLiteral("agent%1").arg(i + 1));
        const QByteArray pin = prepareAgent(own);
        if (pin.isEmpty()) {
            std::fprintf(stderr, "bench_tls: no key for host %d\n", i + 1);
            return 1;
        }
        tls::setPin(pinned + "/tlspins.txt", address(i), kLabPort, pin);
        agents.push_back(
            startInHost(QStringLiteral("m%1").arg(i + 1), {"--config", own + "/agent.conf", "--dry-run", "--listen",
                                                           address(i), "--port", QString::number(kLabPort)}));
    }
    for (auto& a : agents) {
        if (waitForPort(a.get()) == 0) {
            std::fprintf(stderr, "bench_tls: an agent did not start\n");
            return 1;
        }
    }
    auto discovery = std::make_shared<const AddressDiscovery>(systemNameResolver(), systemMacLookup());
    for (int i = 0; i < count; ++i)
        (void)discovery->LookupMacAddress(address(i)); // every host answers ARP once before anything is timed

    constexpr int kParallel = 64;
    const int bareCount = std::min(count, 25);
    bool allOk = true;
    bench::Series tlsRuns, plainRuns, ratios, tlsBare, plainBare, bareRatios, tlsBatch, plainBatch, batchRatios;
    for (int r = 0; r < rounds; ++r) {
        Sweep t, p;
        double tb = 0, pb = 0, tr = 0, pr = 0;
        const auto runTls = [&] {
            setDataDir(pinned);
            t = sweep(count, kParallel, discovery);
            tb = bareMsPerComputer(discovery, bareCount, true);
            tr = batchRun(count, kParallel, discovery);
        };
        const auto runPlain = [&] {
            setDataDir(plain);
            p = sweep(count, kParallel, discovery);
            pb = bareMsPerComputer(discovery, bareCount, false);
            pr = batchRun(count, kParallel, discovery);
        };
        if (r % 2 == 0) {
            runTls();
            runPlain();
        } else {
            runPlain();
            runTls();
        }
        allOk = allOk && t.ok == count && p.ok == count && tb >= 0 && pb >= 0 && tr >= 0 && pr >= 0;
        tlsBatch.add(tr);
        plainBatch.add(pr);
        batchRatios.add(tr / pr);
        tlsRuns.add(t.ms);
        plainRuns.add(p.ms);
        ratios.add(t.ms / p.ms);
        tlsBare.add(tb);
        plainBare.add(pb);
        bareRatios.add(tb / pb);
    }
    std::printf("status sweep, %d computers, %d at once: TLS %.1f ms (%.1f..%.1f), plain %.1f ms (%.1f..%.1f), "
                "ratio %.4f (%.4f..%.4f)\n",
                count, kParallel, tlsRuns.median(), tlsRuns.low(), tlsRuns.high(), plainRuns.median(), plainRuns.low(),
                plainRuns.high(), ratios.median(), ratios.low(), ratios.high());
    std::printf("one computer's connect, greeting, status and QUIT: TLS %.2f ms, plain %.2f ms, ratio %.2f\n",
                tlsBare.median(), plainBare.median(), bareRatios.median());
    std::printf("batch run, devices and restart, %d computers, %d at once: TLS %.1f ms (%.1f..%.1f), plain %.1f ms, "
                "ratio %.4f (%.4f..%.4f)\n",
                count, kParallel, tlsBatch.median(), tlsBatch.low(), tlsBatch.high(), plainBatch.median(),
                batchRatios.median(), batchRatios.low(), batchRatios.high());
    bench::report("tls_batch_ms", tlsBatch);
    bench::report("plain_batch_ms", plainBatch);
    bench::report("tls_batch_ratio", batchRatios);
    bench::report("tls_sweep_ms", tlsRuns);
    bench::report("plain_sweep_ms", plainRuns);
    bench::report("tls_sweep_ratio", ratios);
    bench::report("tls_bare_ms", tlsBare);
    bench::report("plain_bare_ms", plainBare);
    bench::report("tls_bare_ratio", bareRatios);
    if (!allOk)
        std::fprintf(stderr, "bench_tls: not every computer was read ok, or not the way asked\n");
    for (auto& a : agents) {
        a->terminate();
        a->waitForFinished(5000);
    }
    return allOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MessageTable::fill(MessageLanguage::English);
    const QStringList args = app.arguments();
    const int rounds = argValue(args, "--rounds", 5);
    const int count = argValue(args, "--hosts", 0);
    try {
        return count > 0 ? hosts(count, rounds) : loopback(rounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tls: %s\n", e.what());
        return 1;
    }
}
