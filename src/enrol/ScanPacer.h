#pragma once
// When the next connection of a search may start: never more than `perSecond`
// new connections in any second and never more than `atOnce` open together.
// Starts keep to an even schedule (one each 1000/perSecond ms from the first);
// one that came late (a busy machine) is caught up at no more than twice that
// pace, so a search keeps its rate without ever bursting past the limit.
//
// Times are microseconds of a monotonic clock: a search paced in milliseconds
// would lose up to one at every start to rounding, a fifth of the rate at one
// start each 5 ms.

#include <cstdint>
#include <deque>

namespace zelmora {

class ScanPacer {
public:
    ScanPacer(int atOnce, int perSecond);

    // The time from which the next start is allowed; open: how many are open now.
    std::int64_t nextStart(int open) const;
    bool mayStart(std::int64_t nowUs, int open) const;
    void started(std::int64_t nowUs);

    static constexpr std::int64_t Never = INT64_MAX;

private:
    int m_atOnce;
    int m_perSecond;
    double m_intervalUs;
    std::int64_t m_firstUs = -1;
    std::int64_t m_count = 0;
    std::deque<std::int64_t> m_lastSecond; // the latest starts, at most perSecond of them
};

} // namespace zelmora
