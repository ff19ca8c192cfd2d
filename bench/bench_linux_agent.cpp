// zelmora-agent (a dry run: devices in memory) against the agent simulator on
// the same path: the reply time of each command the console sends, both
// measured in the same rounds, taking turns to go first; then the agent's
// memory idle and with 8 consoles connected, beside the simulator's. In the
// lab (run inside host a) both serve from host b; otherwise on loopback.
//   bench_linux_agent [exchanges per round]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "BenchStats.h"
#include "LabSupport.h"
#include "agent/AgentClient.h"
#include "agentd/PasswordHash.h"

using namespace zelmora;
using Clock = std::chrono::steady_clock;

namespace {

struct Server {
    lab::LabProcess labProcess;
    QProcess local;
    QString address;
    int port = 0;

    bool start(const QString& program, const QStringList& args, bool inLab, int labPort)
    {
        QByteArray out;
        QProcess* p = nullptr;
        if (inLab) {
            address = QStringLiteral("10.77.0.2");
            // Through a shell that drops the journal lines on standard error:
            // nobody reads them, and a full pipe would stop the server.
            if (!labProcess.start("b", "/bin/sh",
                                  QStringList{"-c", "exec \"$0\" \"$@\" 2>/dev/null", program} + args +
                                      QStringList{"--port", QString::number(labPort)},
                                  true))
                return false;
            p = labProcess.process();
        } else {
            address = QStringLiteral("127.0.0.1");
            // The journal lines on standard error are not wanted here.
            local.setStandardErrorFile(QProcess::nullDevice());
            local.start(program, args + QStringList{"--port", "0"});
            p = &local;
        }
        while (!out.contains("PORT ") || !out.mid(out.indexOf("PORT ")).contains('\n')) {
            if (!p->waitForReadyRead(10000))
                return false;
            out += p->readAll();
        }
        port = out.mid(out.indexOf("PORT ") + 5).trimmed().toInt();
        return port > 0;
    }
    qint64 pid() { return labProcess.process() ? labProcess.process()->processId() : local.processId(); }
    ~Server()
    {
        local.kill();
        local.waitForFinished(3000);
    }
};

// VmRSS of pid in KiB.
double rssKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

double exchangeUs(AgentClient& client, AgentClient::Lease& lease, const QString& line, int count)
{
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        client.exchange(lease, line);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200;
    const bool inLab = lab::insideLab();
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("state"));
    QFile conf(dir.filePath("agent.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write("[General]\nComputerName=BENCH\nMaxConnections=16\nStateDirectory=" + dir.filePath("state").toUtf8() +
               "\nPasswordHash=" + agentd::hashPassword("pw") + "\n");
    conf.close();
    if (inLab)
        std::printf("in the lab: servers in host b\n");
    Server agent, sim;
    if (!agent.start(QStringLiteral(ZELMORA_AGENT_PROGRAM),
                     {"--config", conf.fileName(), "--dry-run", "--listen", inLab ? "10.77.0.2" : "127.0.0.1"}, inLab,
                     5801) ||
        !sim.start(QStringLiteral(ZELMORA_AGENT_SIM),
                   {"--password", "pw", "--name", "BENCH", "--bind", inLab ? "10.77.0.2" : "127.0.0.1"}, inLab, 5802)) {
        std::fprintf(stderr, "a server did not start\n");
        return 1;
    }
    AgentClient a, s;
    auto la = a.lease();
    auto ls = s.lease();
    a.connectTo(la, agent.address, agent.port);
    s.connectTo(ls, sim.address, sim.port);
    for (AgentClient* c : {&a, &s}) {
        auto& l = c == &a ? la : ls;
        c->exchange(l, "Hello");
        c->exchange(l, "pw");
    }
    const QStringList commands{"Hello", "4#status", "3#StopCD", "3#StartCD", "4#19.06.2009 14:05:33", "QUIT_1"};
    constexpr int kRounds = 15;
    for (const QString& command : commands) {
        bench::Series agentUs, simUs, ratios;
        for (int r = 0; r < kRounds; ++r) {
            double x = 0, y = 0;
            if (r % 2) {
                x = exchangeUs(a, la, command, count);
                y = exchangeUs(s, ls, command, count);
            } else {
                y = exchangeUs(s, ls, command, count);
                x = exchangeUs(a, la, command, count);
            }
            agentUs.add(x);
            simUs.add(y);
            ratios.add(x / y);
        }
        const QByteArray key = command.left(command.indexOf(' ')).toLatin1().replace('#', '_');
        bench::report(("agent_" + key + "_us").constData(), agentUs);
        bench::report(("sim_" + key + "_us").constData(), simUs);
        bench::report(("ratio_" + key).constData(), ratios);
    }
    // A change of the wanted state each time (floppy blocked, then enabled):
    // the agent stores it crash-safe before it answers.
    {
        bench::Series agentUs, simUs;
        for (int r = 0; r < 5; ++r) {
            for (AgentClient* c : {&a, &s}) {
                auto& l = c == &a ? la : ls;
                const auto start = Clock::now();
                for (int i = 0; i < 20; ++i)
                    c->exchange(l, i % 2 ? "3#StartFDD" : "3#StopFDD");
                (c == &a ? agentUs : simUs)
                    .add(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / 20);
            }
        }
        bench::report("agent_state_change_us", agentUs);
        bench::report("sim_state_change_us", simUs);
    }
    // The password: a fresh connection each time, the agent hashing with yescrypt.
    {
        bench::Series agentMs, simMs;
        for (int r = 0; r < 5; ++r) {
            for (Server* server : {&agent, &sim}) {
                AgentClient c;
                auto l = c.lease();
                c.connectTo(l, server->address, server->port);
                c.exchange(l, "Hello");
                const auto start = Clock::now();
                c.exchange(l, "pw");
                (server == &agent ? agentMs : simMs)
                    .add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                c.sendLine(l, "QUIT");
                c.disconnect(l);
            }
        }
        bench::report("agent_password_ms", agentMs);
        bench::report("sim_password_ms", simMs);
    }
    // Memory: idle (one console), then with 8 consoles connected and logged in.
    bench::Series idleAgent, idleSim, eightAgent, eightSim;
    for (int r = 0; r < 3; ++r) {
        idleAgent.add(rssKiB(agent.pid()));
        idleSim.add(rssKiB(sim.pid()));
        std::vector<std::unique_ptr<AgentClient>> clients;
        std::vector<AgentClient::Lease> leases;
        for (int i = 0; i < 8; ++i) {
            for (Server* server : {&agent, &sim}) {
                clients.push_back(std::make_unique<AgentClient>());
                leases.push_back(clients.back()->lease());
                clients.back()->connectTo(leases.back(), server->address, server->port);
                clients.back()->exchange(leases.back(), "pw");
                clients.back()->exchange(leases.back(), "4#status");
            }
        }
        eightAgent.add(rssKiB(agent.pid()));
        eightSim.add(rssKiB(sim.pid()));
        for (std::size_t i = 0; i < clients.size(); ++i) {
            clients[i]->sendLine(leases[i], "QUIT");
            clients[i]->disconnect(leases[i]);
        }
    }
    bench::report("agent_idle_rss_kib", idleAgent);
    bench::report("sim_idle_rss_kib", idleSim);
    bench::report("agent_8_consoles_rss_kib", eightAgent);
    bench::report("sim_8_consoles_rss_kib", eightSim);
    return 0;
}
