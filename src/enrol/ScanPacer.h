#pragma once
// When the next connection of a search may start: never more than `perSecond`
// new connections in any second: each start waits at least 1000/perSecond ms
// after the one before (a late start does not allow a burst to catch up), and
// never more than `atOnce` open together.

#include <cstdint>

namespace zelmora {

class ScanPacer {
public:
    ScanPacer(int atOnce, int perSecond);

    // The tick (ms) from which the next start is allowed; open: how many are open now.
    std::int64_t nextStart(int open) const;
    bool mayStart(std::int64_t nowMs, int open) const;
    void started(std::int64_t nowMs);

    static constexpr std::int64_t Never = INT64_MAX;

private:
    int m_atOnce;
    double m_intervalMs;
    double m_nextMs = -1; // none started yet
};

} // namespace zelmora
