#include "agentd/MemorySystemControl.h"

namespace zelmora::agentd {

bool MemorySystemControl::restart(QString& error)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("restart");
    if (m_refuse)
        error = QStringLiteral("refused");
    return !m_refuse;
}

bool MemorySystemControl::turnOff(QString& error)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("turn off");
    if (m_refuse)
        error = QStringLiteral("refused");
    return !m_refuse;
}

ISystemControl::ClockResult MemorySystemControl::setClock(const QDateTime& utc, QString& error)
{
    std::lock_guard lock(m_mutex);
    m_calls << QStringLiteral("clock ") + utc.toUTC().toString(Qt::ISODate);
    if (m_refuse) {
        error = QStringLiteral("automatic time synchronization is enabled");
        return ClockResult::AutomaticSync;
    }
    return ClockResult::Set;
}

QStringList MemorySystemControl::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void MemorySystemControl::setRefuse(bool refuse)
{
    std::lock_guard lock(m_mutex);
    m_refuse = refuse;
}

} // namespace zelmora::agentd
