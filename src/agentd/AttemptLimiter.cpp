#include "agentd/AttemptLimiter.h"

namespace zelmora::agentd {

AttemptLimiter::AttemptLimiter(IClock& clock, int limit, std::int64_t lockoutMs)
    : m_clock(clock), m_limit(limit), m_lockoutMs(lockoutMs)
{
}

bool AttemptLimiter::mayTry(const QByteArray& address)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(address);
    if (it == m_entries.end()) {
        // A table full of lockouts still running: no room to count this
        // address's refusals, so it gets no attempt until some lockout ends.
        if (m_entries.size() >= kMaxAddresses)
            prune(m_clock.tickMs());
        return m_entries.size() < kMaxAddresses;
    }
    if (it->lockedUntil == 0)
        return true;
    if (m_clock.tickMs() < it->lockedUntil)
        return false;
    // The lockout is over: a fresh count.
    m_entries.erase(it);
    return true;
}

bool AttemptLimiter::refused(const QByteArray& address)
{
    std::lock_guard lock(m_mutex);
    const std::int64_t now = m_clock.tickMs();
    if (!m_entries.contains(address) && m_entries.size() >= kMaxAddresses) {
        prune(now);
        if (m_entries.size() >= kMaxAddresses)
            return false;
    }
    Entry& e = m_entries[address];
    e.lastSeen = now;
    if (e.lockedUntil != 0)
        return false;
    if (++e.refusals < m_limit)
        return false;
    e.lockedUntil = now + m_lockoutMs;
    return true;
}

void AttemptLimiter::accepted(const QByteArray& address)
{
    std::lock_guard lock(m_mutex);
    m_entries.remove(address);
}

void AttemptLimiter::prune(std::int64_t now)
{
    // First what no longer counts (lockouts over, counts older than a
    // lockout), then, if still full, the entries seen longest ago.
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool over = it->lockedUntil != 0 ? now >= it->lockedUntil : now - it->lastSeen >= m_lockoutMs;
        it = over ? m_entries.erase(it) : std::next(it);
    }
    // A running lockout is never dropped to make room.
    while (m_entries.size() >= kMaxAddresses) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->lockedUntil == 0 && (oldest == m_entries.end() || it->lastSeen < oldest->lastSeen))
                oldest = it;
        }
        if (oldest == m_entries.end())
            break;
        m_entries.erase(oldest);
    }
}

} // namespace zelmora::agentd
