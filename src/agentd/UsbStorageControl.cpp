#include "agentd/UsbStorageControl.h"

namespace zelmora::agentd {

UsbStorageControl::UsbStorageControl(LinuxDevices& devices, StorageKind kind) : m_devices(devices), m_kind(kind) {}

bool UsbStorageControl::blocked()
{
    if (!m_devices.armed())
        return false;
    for (const auto& s : m_devices.storageInterfaces()) {
        if (s.kind == m_kind && s.authorized)
            return false;
    }
    return true;
}

bool UsbStorageControl::block(QString& error)
{
    bool ok = true;
    for (const auto& s : m_devices.storageInterfaces()) {
        if (s.kind != m_kind || !s.authorized)
            continue;
        QString why;
        if (!LinuxDevices::writeAttribute(s.syspath, "authorized", "0", why)) {
            ok = false;
            error = why;
        }
    }
    return ok;
}

bool UsbStorageControl::enable(QString& error)
{
    bool ok = true;
    for (const auto& s : m_devices.storageInterfaces()) {
        if (s.authorized || (s.kind != m_kind && s.kind != StorageKind::Unknown))
            continue;
        QString why;
        if (!LinuxDevices::writeAttribute(s.syspath, "authorized", "1", why)) {
            ok = false;
            error = why;
        }
    }
    return ok;
}

} // namespace zelmora::agentd
