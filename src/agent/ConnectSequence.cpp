#include "agent/ConnectSequence.h"

#include "base/AddressText.h"
#include "base/ProgramState.h"

#include <chrono>

namespace zelmora {
namespace {
thread_local std::uint64_t t_generation = 0;

// Marks the calling thread as the worker of one attempt for its lifetime.
struct WorkerMark {
    explicit WorkerMark(std::uint64_t generation) { t_generation = generation; }
    ~WorkerMark() { t_generation = 0; }
};
} // namespace

std::uint64_t ConnectSequence::threadGeneration() { return t_generation; }

ConnectSequence::Attempt ConnectSequence::begin()
{
    std::lock_guard lock(m_mutex);
    if (m_cancel) {
        m_cancel->store(true);
        wakeSleepers();
    }
    ++m_generation;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_handedOver.reset();
    return Attempt{m_generation, m_cancel};
}

std::optional<ConnectOutcome> ConnectSequence::abandon()
{
    std::lock_guard lock(m_mutex);
    std::optional<ConnectOutcome> handed = std::move(m_handedOver);
    m_handedOver.reset();
    if (m_cancel) {
        m_cancel->store(true);
        wakeSleepers();
    }
    // A worker still inside the connect or the greeting is woken at once.
    if (!handed && m_clientOwner == m_generation && m_ownerSteps && m_ownerConnecting)
        m_ownerSteps->abort();
    ++m_generation;
    m_cancel.reset();
    m_changed.notify_all();
    return handed;
}

bool ConnectSequence::isCurrent(std::uint64_t generation) const
{
    std::lock_guard lock(m_mutex);
    return generation != 0 && generation == m_generation;
}

bool ConnectSequence::acquireClient(std::uint64_t generation, IConnectSteps& steps)
{
    std::unique_lock lock(m_mutex);
    const bool free = m_changed.wait_for(lock, std::chrono::milliseconds(kClientHandOverMs),
                                         [&] { return m_clientOwner == 0 || generation != m_generation; });
    if (!free || generation != m_generation)
        return false;
    m_clientOwner = generation;
    m_ownerSteps = &steps;
    m_ownerConnecting = true;
    // Whatever an earlier attempt's greeting left is stale: this attempt's
    // greeting decides, and a failed one leaves "no password wanted".
    ConnectionState::update([](ConnectionValues& v) { v.PasswordRequired = false; });
    return true;
}

void ConnectSequence::releaseClient(std::uint64_t generation)
{
    std::lock_guard lock(m_mutex);
    if (m_clientOwner == generation) {
        m_clientOwner = 0;
        m_ownerSteps = nullptr;
    }
    m_changed.notify_all();
}

void ConnectSequence::runWorker(const Attempt& attempt, IConnectSteps& steps, ISleeper& sleeper,
                                const std::function<void(std::uint64_t, const ConnectOutcome&)>& finished)
{
    const WorkerMark mark(attempt.generation);
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    struct Done {
        ConnectSequence* self;
        ~Done()
        {
            std::lock_guard lock(self->m_mutex);
            --self->m_running;
            self->m_changed.notify_all();
        }
    } done{this};

    const std::uint64_t gen = attempt.generation;
    const std::atomic<bool>* cancel = attempt.cancelled.get();

    sleeper.sleepMs(kFirstWaitMs, cancel);
    if (!isCurrent(gen))
        return;

    const ConnectionValues start = ConnectionState::snapshot();
    if (!isCurrent(gen))
        return;
    ConnectOutcome outcome;
    outcome.address = start.CurrentIP;

    if (outcome.address.isEmpty()) {
        QString resolved;
        if (steps.resolve(start.CurrentName, resolved)) {
            std::lock_guard lock(m_mutex);
            if (gen != m_generation)
                return;
            outcome.address = resolved;
            ConnectionState::update([&](ConnectionValues& v) { v.CurrentIP = resolved; });
        }
    }
    if (!isCurrent(gen))
        return;

    outcome.mac = outcome.address.isEmpty() ? NoMacText : steps.lookupMac(outcome.address);
    // A computer behind a router has no MAC answer; with the routed presence
    // check its connect is the proof, so a failed one means it is unavailable.
    const bool byConnect =
        outcome.mac == NoMacText && !outcome.address.isEmpty() && steps.provenByConnect(outcome.address);
    if (outcome.mac != NoMacText || byConnect) {
        const int failed = byConnect ? ConnectComputerUnavailable : ConnectServerUnavailable;
        if (acquireClient(gen, steps)) {
            const bool connected = steps.connect();
            setConnecting(false);
            outcome.result = connected ? ConnectConnected : failed;
            if (!connected)
                outcome.tlsRefusal = steps.tlsRefusal();
        } else {
            if (!isCurrent(gen))
                return;
            outcome.result = failed;
        }
    } else {
        outcome.result = ConnectComputerUnavailable;
    }

    sleeper.sleepMs(kFinalWaitMs, cancel);

    bool published = false;
    {
        std::lock_guard lock(m_mutex);
        if (gen == m_generation) {
            ConnectionState::update([&](ConnectionValues& v) {
                v.ConnectResult = outcome.result;
                v.ConnectPending = false;
            });
            m_handedOver = outcome;
            // The connection now belongs to the UI thread's sequence.
            if (m_clientOwner == gen) {
                m_clientOwner = 0;
                m_ownerSteps = nullptr;
            }
            m_changed.notify_all();
            published = true;
        }
    }
    if (published) {
        if (finished)
            finished(gen, outcome);
        return;
    }
    // Abandoned: close what this attempt opened before anyone else may use
    // the client.
    bool owner = false;
    {
        std::lock_guard lock(m_mutex);
        owner = (m_clientOwner == gen);
    }
    if (owner) {
        // Also when the connect failed: one woken by abort may leave the
        // socket half set up, and closing an idle client is harmless.
        steps.close();
        releaseClient(gen);
    }
}

void ConnectSequence::setConnecting(bool connecting)
{
    std::lock_guard lock(m_mutex);
    m_ownerConnecting = connecting;
}

bool ConnectSequence::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_running == 0; });
}

int ConnectSequence::runningWorkers() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

} // namespace zelmora
