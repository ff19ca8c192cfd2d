#include "enrol/ScanPacer.h"

#include <algorithm>
#include <cmath>

namespace zelmora {

ScanPacer::ScanPacer(int atOnce, int perSecond)
    : m_atOnce(std::max(1, atOnce)), m_intervalMs(1000.0 / std::max(1, perSecond))
{
}

std::int64_t ScanPacer::nextStart(int open) const
{
    if (open >= m_atOnce)
        return Never;
    return m_nextMs < 0 ? 0 : static_cast<std::int64_t>(std::ceil(m_nextMs));
}

bool ScanPacer::mayStart(std::int64_t nowMs, int open) const
{
    const std::int64_t at = nextStart(open);
    return at != Never && nowMs >= at;
}

void ScanPacer::started(std::int64_t nowMs)
{
    m_nextMs = std::max(static_cast<double>(nowMs), m_nextMs) + m_intervalMs;
}

} // namespace zelmora
