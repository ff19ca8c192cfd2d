#include "agentd/DeviceEnforcer.h"

#include "agent/DeviceClasses.h"
#include "base/Errors.h"

namespace zelmora::agentd {

DeviceEnforcer::DeviceEnforcer(std::array<IDeviceClassControl*, 4> controls, QString stateFile)
    : m_controls(controls), m_stateFile(std::move(stateFile))
{
}

QStringList DeviceEnforcer::start()
{
    std::lock_guard lock(m_mutex);
    QStringList problems;
    if (!m_stateFile.isEmpty()) {
        try {
            m_wanted = WantedState::load(m_stateFile);
        } catch (const Error& e) {
            problems << QStringLiteral("cannot read the wanted state: ") + e.text();
        }
    }
    // At start the classes wanted enabled are enabled too: a block left by an
    // earlier run whose wanted state was then lifted must not linger.
    for (const DeviceClassInfo& c : kDeviceClasses) {
        QString error;
        IDeviceClassControl* control = m_controls[deviceIndex(c.id)];
        const bool want = m_wanted.blocked[deviceIndex(c.id)];
        if (!(want ? control->block(error) : control->enable(error)))
            problems << QString::fromUtf8(c.columnEnglish) + QStringLiteral(": ") + error;
    }
    return problems;
}

bool DeviceEnforcer::set(DeviceClass device, bool block, QString& error)
{
    std::lock_guard lock(m_mutex);
    WantedState next = m_wanted;
    next.blocked[deviceIndex(device)] = block;
    // A command that repeats what is wanted already costs no write.
    if (!m_stateFile.isEmpty() && next.blocked != m_wanted.blocked) {
        try {
            next.save(m_stateFile);
        } catch (const Error& e) {
            error = QStringLiteral("cannot store the wanted state: ") + e.text();
            return false;
        }
    }
    m_wanted = next;
    IDeviceClassControl* control = m_controls[deviceIndex(device)];
    return block ? control->block(error) : control->enable(error);
}

QStringList DeviceEnforcer::reapply()
{
    std::lock_guard lock(m_mutex);
    return applyLocked();
}

QStringList DeviceEnforcer::applyLocked()
{
    // Only what is wanted blocked is applied again: an enabled class has
    // nothing to keep, and enabling on every event would undo what another
    // tool of the administrator's did.
    QStringList problems;
    for (const DeviceClassInfo& c : kDeviceClasses) {
        if (!m_wanted.blocked[deviceIndex(c.id)])
            continue;
        QString error;
        if (!m_controls[deviceIndex(c.id)]->block(error))
            problems << QString::fromUtf8(c.columnEnglish) + QStringLiteral(": ") + error;
    }
    return problems;
}

QByteArray DeviceEnforcer::statusText()
{
    std::lock_guard lock(m_mutex);
    QByteArray status(4, '0');
    for (const DeviceClassInfo& c : kDeviceClasses)
        status[c.statusPosition] = m_controls[deviceIndex(c.id)]->blocked() ? '1' : '0';
    return status;
}

WantedState DeviceEnforcer::wanted() const
{
    std::lock_guard lock(m_mutex);
    return m_wanted;
}

} // namespace zelmora::agentd
