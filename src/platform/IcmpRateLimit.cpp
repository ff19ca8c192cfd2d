#include "platform/IcmpRateLimit.h"

#include <algorithm>

namespace zelmora::icmphelper {

namespace {
constexpr std::int64_t Unit = 1000; // thousandths of a token
}

RateLimit::RateLimit(std::int64_t nowMs, int burst, int perSecond)
    : m_capacity(std::int64_t(std::max(burst, 1)) * Unit), m_perSecond(std::max(perSecond, 1)), m_level(m_capacity),
      m_lastMs(nowMs)
{
}

RateLimit::RateLimit(State state, int burst, int perSecond) : RateLimit(state.lastMs, burst, perSecond)
{
    m_level = std::min(m_capacity, state.level);
}

void RateLimit::refill(std::int64_t nowMs)
{
    if (nowMs <= m_lastMs)
        return; // a clock that stands still (or steps back) gives nothing
    const std::int64_t gained = (nowMs - m_lastMs) * m_perSecond; // ms * tokens/s = thousandths
    m_level = std::min(m_capacity, m_level + gained);
    m_lastMs = nowMs;
}

std::int64_t RateLimit::take(std::int64_t nowMs)
{
    refill(nowMs);
    m_level -= Unit;
    if (m_level >= 0)
        return 0;
    // In debt: wait until the refill has paid it back. Rounded up.
    return (-m_level + m_perSecond - 1) / m_perSecond;
}

} // namespace zelmora::icmphelper
