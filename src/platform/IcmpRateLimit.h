#pragma once
// The helper's own limit on how fast it sends: a token bucket. Each echo
// request takes one token; the bucket holds Burst tokens and refills at
// PerSecond. A request that finds the bucket empty waits for its token, so a
// flood is slowed to the refill rate instead of answered with errors.
//
// Why these numbers: one helper serves one Ping or Tracert run and ends with
// it. A Ping run sends at most 12 echoes; the longest trace sends three probes
// for each of 255 hops, 765 in all, and they go out back to back when every
// router on the path answers at once. A burst of 1,000 holds either run whole,
// so the console never waits on the limit. Past the burst, 20 requests a
// second (about 21 kB/s at the largest payload) is far below a flood yet still
// more than a person at a console asks for.

#include <cstdint>

namespace zelmora::icmphelper {

class RateLimit {
public:
    static constexpr int Burst = 1000;
    static constexpr int PerSecond = 20;

    explicit RateLimit(std::int64_t nowMs, int burst = Burst, int perSecond = PerSecond);

    // The bucket as it stands, to be kept between helpers (IcmpUserBudget):
    // its level in thousandths of a token (below zero: in debt) and the time
    // of its last refill.
    struct State {
        std::int64_t level;
        std::int64_t lastMs;
    };
    RateLimit(State state, int burst, int perSecond);
    State state() const { return State{m_level, m_lastMs}; }

    // Takes one token and says how many milliseconds to wait before sending
    // (0 when a token was there). Times are of a steady clock, in ms.
    std::int64_t take(std::int64_t nowMs);

private:
    void refill(std::int64_t nowMs);

    // In thousandths of a token, so the refill is exact at any rate.
    std::int64_t m_capacity;
    std::int64_t m_perSecond;
    std::int64_t m_level;
    std::int64_t m_lastMs;
};

} // namespace zelmora::icmphelper
