#include "agentd/MemoryDeviceControl.h"

namespace zelmora::agentd {

void MemoryDeviceControl::failWith(const QString& error)
{
    m_error = error;
    m_fail.store(!error.isEmpty());
}

bool MemoryDeviceControl::block(QString& error)
{
    ++m_blockCalls;
    if (m_fail.exchange(false)) {
        error = m_error;
        return false;
    }
    m_blocked.store(true);
    return true;
}

bool MemoryDeviceControl::enable(QString& error)
{
    if (m_fail.exchange(false)) {
        error = m_error;
        return false;
    }
    m_blocked.store(false);
    return true;
}

} // namespace zelmora::agentd
