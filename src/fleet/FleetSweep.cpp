#include "fleet/FleetSweep.h"

#include "base/AddressText.h"
#include "base/ProgramState.h"
#include "batch/PackRun.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace zelmora {
namespace {

// A transport failure inside an operation is a no for that step.
template <class F>
bool attempt(F&& call) noexcept
{
    try {
        return call();
    } catch (...) {
        return false;
    }
}

// A text with a buffer of its own, so no reference count is shared between
// the caller's list and a worker.
QString unshared(const QString& text) { return QString(text.constData(), text.size()); }

} // namespace

FleetSweep::FleetSweep(AgentFactory factory, ISleeper& sleeper, IClock& clock)
    : m_factory(std::move(factory)), m_sleeper(sleeper), m_clock(clock)
{
}

void FleetSweep::setParallel(int count) { m_parallel = std::clamp(count, 1, BatchParallelMax); }

std::optional<protocol::DeviceStates> FleetSweep::parseStatusReply(const QString& reply)
{
    protocol::DeviceStates states;
    for (const DeviceClassInfo& c : kDeviceClasses) {
        if (c.statusPosition >= reply.size())
            return std::nullopt;
        const QChar ch = reply.at(c.statusPosition);
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        states[c.id] = ch == u'0' ? protocol::DeviceState::Enabled : protocol::DeviceState::Blocked;
    }
    return states;
}

FleetStatus FleetSweep::check(IPackAgent& agent, const PackRow& computer, ISleeper& sleeper, IClock& clock,
                              const std::atomic<bool>* stop)
{
    FleetStatus status;
    ConnectionStore& state = agent.state();
    // The agent's values go back to idle whatever way the check ends.
    struct ResetState {
        ConnectionStore& state;
        ~ResetState()
        {
            state.update([](ConnectionValues& v) {
                v.CurrentIP.clear();
                v.CurrentPort = 0;
                v.PasswordRequired = false;
            });
        }
    } resetState{state};

    auto ended = [&](FleetState s) {
        status.state = s;
        try {
            status.checked = clock.nowUtc();
        } catch (...) {
        }
        return status;
    };

    QString address = computer.address;
    if (address.isEmpty()) {
        QString resolved;
        if (!attempt([&] { return agent.ResolveHostAddress(computer.name, resolved); }))
            return ended(FleetState::Unavailable);
        address = resolved;
    }
    status.address = address;
    state.update([&](ConnectionValues& v) { v.CurrentIP = address; });

    QString mac;
    bool provenByConnect = false;
    if (!attempt([&] { return agent.provePresence(mac, provenByConnect); }))
        return ended(FleetState::Unavailable);
    if (!mac.isEmpty() && mac != NoMacText)
        status.mac = mac;

    const std::optional<int> port = PackRun::parsePort(computer.port);
    if (!port)
        return ended(FleetState::NoAgent);
    state.update([&](ConnectionValues& v) {
        v.CurrentPort = *port;
        v.AgentComputerName.clear();
        v.PasswordRequired = false;
    });
    if (!attempt([&] { return agent.ASer_Connect(); }))
        return ended(FleetState::NoAgent);

    const ConnectionValues greeted = state.snapshot();
    status.agentName = greeted.AgentComputerName;
    if (!(stop && stop->load()))
        sleeper.sleepMs(PackRun::ConnectedPauseMs, stop);

    auto leave = [&] {
        try {
            agent.Close_Connect();
        } catch (...) {
        }
    };
    if (greeted.PasswordRequired) {
        if (computer.password.isEmpty()) {
            leave();
            return ended(FleetState::PasswordNeeded);
        }
        if (!attempt([&] { return agent.PasTest_packworks(computer.password); })) {
            leave();
            return ended(FleetState::PasswordRefused);
        }
    }

    QString reply;
    const bool answered = attempt([&] { return agent.Status_pack(reply); });
    const std::optional<protocol::DeviceStates> states = answered ? parseStatusReply(reply) : std::nullopt;
    if (!states) {
        leave();
        return ended(FleetState::NoStatus);
    }
    status.devices = *states;
    attempt([&] { return agent.CloseConnect_Packwork(); });
    return ended(FleetState::Ok);
}

int FleetSweep::run(const QList<PackRow>& computers, const ComputerDone& done)
{
    if (!(m_stop.load()))
        m_sleeper.sleepMs(PackRun::StartPauseMs, &m_stop);
    const int total = static_cast<int>(computers.size());
    if (total == 0 || m_stop.load())
        return 0;

    // Each worker's rows are copies of their own, made before the threads start.
    std::vector<PackRow> rows;
    rows.reserve(static_cast<std::size_t>(total));
    for (const PackRow& r : computers)
        rows.push_back(
            PackRow{r.ticked, unshared(r.address), unshared(r.name), unshared(r.port), unshared(r.password)});

    const int workers = std::min(m_parallel, total);
    std::vector<std::unique_ptr<IPackAgent>> agents;
    for (int w = 0; w < workers; ++w) {
        std::unique_ptr<IPackAgent> agent;
        try {
            agent = m_factory ? m_factory() : nullptr;
        } catch (...) {
        }
        if (agent)
            agents.push_back(std::move(agent));
    }
    if (agents.empty())
        return 0;

    std::atomic<int> next{0};
    std::atomic<int> checked{0};
    auto work = [&](IPackAgent& agent) {
        for (;;) {
            if (m_stop.load())
                return;
            const int k = next.fetch_add(1);
            if (k >= total)
                return;
            const FleetStatus status = check(agent, rows[static_cast<std::size_t>(k)], m_sleeper, m_clock, &m_stop);
            checked.fetch_add(1);
            if (done) {
                try {
                    done(k, status);
                } catch (...) {
                    // A receiver that fails ends the sweep, never a worker.
                    m_stop.store(true);
                }
            }
        }
    };
    if (agents.size() == 1) {
        work(*agents.front());
    } else {
        std::vector<std::thread> threads;
        threads.reserve(agents.size());
        for (auto& agent : agents)
            threads.emplace_back(work, std::ref(*agent));
        for (auto& t : threads)
            t.join();
    }
    // Destroying the agents closes any connection a stopped check left.
    agents.clear();
    return checked.load();
}

} // namespace zelmora
