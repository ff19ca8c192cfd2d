#include "fleet/WantedState.h"

namespace zelmora {

WantedState WantedState::fromOptions(const PackOptions& options)
{
    WantedState w;
    for (const DeviceClassInfo& c : kDeviceClasses) {
        const DeviceOption& o = options.device(c.id);
        if (o.ticked)
            w.m_enabled[deviceIndex(c.id)] = o.first;
    }
    return w;
}

bool WantedState::wantsAnything() const
{
    for (const auto& e : m_enabled) {
        if (e)
            return true;
    }
    return false;
}

QList<DeviceClass> WantedState::drift(const FleetStatus& status) const
{
    QList<DeviceClass> out;
    if (status.state != FleetState::Ok)
        return out;
    for (const DeviceClassInfo& c : kDeviceClasses) {
        const std::optional<bool> wanted = m_enabled[deviceIndex(c.id)];
        if (!wanted)
            continue;
        const protocol::DeviceState is = status.devices[c.id];
        const protocol::DeviceState want = *wanted ? protocol::DeviceState::Enabled : protocol::DeviceState::Blocked;
        if (is != want)
            out << c.id;
    }
    return out;
}

QStringList WantedState::driftKeys(const QList<DeviceClass>& classes)
{
    QStringList keys;
    for (DeviceClass c : classes)
        keys << QString::fromLatin1(deviceClass(c).key);
    return keys;
}

} // namespace zelmora
