#include "enrol/ScanPacer.h"

#include <algorithm>
#include <cmath>

namespace zelmora {

ScanPacer::ScanPacer(int atOnce, int perSecond)
    : m_atOnce(std::max(1, atOnce)), m_perSecond(std::max(1, perSecond)), m_intervalUs(1e6 / m_perSecond)
{
}

std::int64_t ScanPacer::nextStart(int open) const
{
    if (open >= m_atOnce)
        return Never;
    if (m_firstUs < 0)
        return 0;
    // The even schedule, no sooner than half an interval after the last
    // start, and never a start within a second of the perSecond-th before it.
    std::int64_t at = m_firstUs + static_cast<std::int64_t>(std::ceil(static_cast<double>(m_count) * m_intervalUs));
    at = std::max(at, m_lastSecond.back() + static_cast<std::int64_t>(std::ceil(m_intervalUs / 2)));
    if (static_cast<int>(m_lastSecond.size()) >= m_perSecond)
        at = std::max(at, m_lastSecond.front() + 1000000);
    return at;
}

bool ScanPacer::mayStart(std::int64_t nowUs, int open) const
{
    const std::int64_t at = nextStart(open);
    return at != Never && nowUs >= at;
}

void ScanPacer::started(std::int64_t nowUs)
{
    if (m_firstUs < 0)
        m_firstUs = nowUs;
    ++m_count;
    m_lastSecond.push_back(nowUs);
    while (static_cast<int>(m_lastSecond.size()) > m_perSecond)
        m_lastSecond.pop_front();
}

} // namespace zelmora
