#pragma once
// Refused passwords per console address: after `limit` refusals in a row from
// one address, that address gets no further attempt for `lockoutMs`, whatever
// it sends (the greeting still answers). Shared by all connections, so a
// console cannot start over by reconnecting. Holds a bounded number of
// addresses, so a flood of addresses cannot grow it without end; a running
// lockout is never forgotten to make room: while the table is full of them,
// an address it does not hold gets no attempt.

#include "platform/Clock.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <mutex>

namespace zelmora::agentd {

class AttemptLimiter {
public:
    AttemptLimiter(IClock& clock, int limit, std::int64_t lockoutMs);

    // True when address may try a password now.
    bool mayTry(const QByteArray& address);
    // A refused password; true when it started the address's lockout.
    bool refused(const QByteArray& address);
    // An accepted password clears the address's count.
    void accepted(const QByteArray& address);

    static constexpr int kMaxAddresses = 4096;

private:
    struct Entry {
        int refusals = 0;
        std::int64_t lockedUntil = 0; // tick; 0: not locked
        std::int64_t lastSeen = 0;
    };
    void prune(std::int64_t now);

    IClock& m_clock;
    const int m_limit;
    const std::int64_t m_lockoutMs;
    std::mutex m_mutex;
    QHash<QByteArray, Entry> m_entries;
};

} // namespace zelmora::agentd
