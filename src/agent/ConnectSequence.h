#pragma once
// The connect worker's part of the connection sequence, without threads or
// windows: wait, resolve the name, test presence by MAC, connect with the
// greeting, wait, hand the result over.
//
// Each attempt has a generation number. Cancel moves the generation on, so an
// abandoned worker can never publish anything afterwards: its results, its
// address and its window effects are checked against the generation under one
// lock, the same lock cancel takes. A connection an abandoned worker opened is
// closed by that worker, and the next attempt's worker only takes the client
// once every abandoned worker has let go of it, so the next Connect works at
// once and the two never share the client.

#include "platform/Clock.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelmora {

// Outcome codes of ConnectResult.
enum ConnectCode : int {
    ConnectNone = 0,
    ConnectComputerUnavailable = 1,
    ConnectServerUnavailable = 2,
    ConnectConnected = 3,
};

// What the worker needs from the outside: the address operations and the
// shared client. Called on the worker thread.
class IConnectSteps {
public:
    virtual ~IConnectSteps() = default;
    // The first IPv4 address of a name; false when it cannot be resolved.
    virtual bool resolve(const QString& name, QString& address) = 0;
    // The MAC text of an address, or NoMacText.
    virtual QString lookupMac(const QString& address) = 0;
    // For an address without a MAC answer: true when it may still be tried
    // because it lies behind a router (the routed presence check); the connect
    // is then the proof.
    virtual bool provenByConnect(const QString& address)
    {
        (void)address;
        return false;
    }
    // Connects to CurrentIP:CurrentPort with the greeting inside.
    virtual bool connect() = 0;
    // Why the last connect() failed when TLS was the reason (see
    // AgentSession::lastTlsRefusal); empty otherwise.
    virtual QString tlsRefusal() { return {}; }
    // "QUIT" and disconnect, errors ignored.
    virtual void close() = 0;
    // Any thread: makes a blocked connect or read fail at once.
    virtual void abort() = 0;
};

struct ConnectOutcome {
    int result = ConnectNone;
    QString address;
    QString mac;
    // A pinned computer that could not be trusted: the message to show
    // instead of the unavailable server's.
    QString tlsRefusal;
};

class ConnectSequence {
public:
    static constexpr int kFirstWaitMs = 100;
    static constexpr int kFinalWaitMs = 2000;
    // How long a new worker waits for an abandoned one to let go of the
    // client; aborting wakes it at once, so this is only a safety cap.
    static constexpr int kClientHandOverMs = 5000;

    ConnectSequence() = default;
    ConnectSequence(const ConnectSequence&) = delete;
    ConnectSequence& operator=(const ConnectSequence&) = delete;

    struct Attempt {
        std::uint64_t generation = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };

    // UI thread: opens a new attempt (an earlier one still running counts as
    // abandoned from here on).
    Attempt begin();

    // UI thread: abandons the current attempt. Returns the worker's outcome
    // when it had already handed it over (the caller then owns the connection
    // it may have opened), nullopt when the worker was still at work.
    std::optional<ConnectOutcome> abandon();

    bool isCurrent(std::uint64_t generation) const;

    // The worker's body. `finished` runs on the worker thread, only for the
    // current attempt, after ConnectResult and ConnectPending are published.
    void runWorker(const Attempt& attempt, IConnectSteps& steps, ISleeper& sleeper,
                   const std::function<void(std::uint64_t, const ConnectOutcome&)>& finished);

    // The generation of the attempt whose worker runs on the calling thread,
    // 0 on any other thread. Lets callbacks of the shared client drop effects
    // of an abandoned attempt.
    static std::uint64_t threadGeneration();

    // Waits until no worker runs (at exit). False on timeout.
    bool waitIdle(int timeoutMs);
    int runningWorkers() const;

private:
    bool acquireClient(std::uint64_t generation, IConnectSteps& steps);
    void releaseClient(std::uint64_t generation);
    void setConnecting(bool connecting);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::optional<ConnectOutcome> m_handedOver; // outcome of the current attempt once published
    std::uint64_t m_clientOwner = 0;            // generation of the worker using the client
    IConnectSteps* m_ownerSteps = nullptr;
    bool m_ownerConnecting = false; // the owner is inside connect and the greeting
    int m_running = 0;
};

} // namespace zelmora
