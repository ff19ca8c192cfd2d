#pragma once
// The status sweep: for each computer of a list, the batch run's connection
// path (the name resolved when no address is listed, presence under the
// PresenceCheck setting, connect and greeting, the stored password, then
// "4#status" and "QUIT"), with the batch run's pauses and the agent
// connection's deadlines. Nothing is changed on a computer: no device
// command, no clock. Each computer ends in exactly one FleetState.
//
// Several computers at once (1 to BatchParallelMax), each worker over an
// agent of its own made by the factory, as a parallel batch run does, so the
// sweep goes wherever the batch run's connections go.

#include "batch/IPackAgent.h"
#include "batch/PackInput.h"
#include "fleet/FleetStatus.h"
#include "platform/Clock.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace zelmora {

class FleetSweep {
public:
    using AgentFactory = std::function<std::unique_ptr<IPackAgent>()>;
    // Told as each computer ends, on the worker that checked it: its index in
    // the list handed to run() and what was found.
    using ComputerDone = std::function<void(int index, const FleetStatus& status)>;

    FleetSweep(AgentFactory factory, ISleeper& sleeper, IClock& clock);

    // How many computers at once (clamped to 1..BatchParallelMax).
    void setParallel(int count);

    // Checks every computer of `computers` (the tick of a row is not looked
    // at) and returns when all have ended or a stop came. `done` may be
    // called from several threads at once. Returns how many were checked.
    int run(const QList<PackRow>& computers, const ComputerDone& done);

    // Any thread: no further computer starts and pauses end at once; the
    // computers under way finish (each exchange within its deadline) and
    // their connections are closed before run() returns.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

    // One computer over one agent; never throws.
    static FleetStatus check(IPackAgent& agent, const PackRow& computer, ISleeper& sleeper, IClock& clock,
                             const std::atomic<bool>* stop = nullptr);

    // The status reply judged: four digits at least, '0' enabled and any
    // other digit blocked; nothing for a reply too short or not digits.
    static std::optional<protocol::DeviceStates> parseStatusReply(const QString& reply);

private:
    AgentFactory m_factory;
    ISleeper& m_sleeper;
    IClock& m_clock;
    int m_parallel = 1;
    std::atomic<bool> m_stop{false};
};

} // namespace zelmora
