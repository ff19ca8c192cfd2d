#include "agentd/DeviceMonitor.h"

#include <libudev.h>

#include <cstring>

namespace zelmora::agentd {

DeviceMonitor::DeviceMonitor(LinuxDevices& devices) : m_devices(devices) {}

DeviceMonitor::~DeviceMonitor()
{
    m_devices.setArmed(false);
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool DeviceMonitor::start(QString& error)
{
    m_udev = udev_new();
    if (!m_udev) {
        error = QStringLiteral("udev is not available");
        return false;
    }
    // The kernel's events, not udev's: they come before udev has run its
    // rules, so a disk is blocked before anything mounts it, and they work
    // where no udev daemon runs.
    m_monitor = udev_monitor_new_from_netlink(m_udev, "kernel");
    if (!m_monitor) {
        error = QStringLiteral("cannot receive device events");
        return false;
    }
    for (const char* subsystem : {"usb", "scsi", "block", "scsi_generic", "platform"})
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, subsystem, nullptr);
    if (udev_monitor_enable_receiving(m_monitor) < 0) {
        error = QStringLiteral("cannot receive device events");
        udev_monitor_unref(m_monitor);
        m_monitor = nullptr;
        return false;
    }
    m_devices.setArmed(true);
    return true;
}

int DeviceMonitor::fd() const { return m_monitor ? udev_monitor_get_fd(m_monitor) : -1; }

bool DeviceMonitor::drain(QStringList* seen)
{
    bool relevant = false;
    if (!m_monitor)
        return false;
    while (udev_device* dev = udev_monitor_receive_device(m_monitor)) {
        const char* action = udev_device_get_action(dev);
        const char* path = udev_device_get_syspath(dev);
        if (seen)
            *seen << QString::fromLatin1(action ? action : "?") + u' ' + QString::fromLocal8Bit(path ? path : "?");
        if (action && std::strcmp(action, "remove") != 0 && std::strcmp(action, "unbind") != 0)
            relevant = true;
        udev_device_unref(dev);
    }
    return relevant;
}

} // namespace zelmora::agentd
