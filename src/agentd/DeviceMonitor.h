#pragma once
// The kernel's device events (through udev) that can bring a device the
// wanted state does not yet cover: USB interfaces, SCSI devices and block
// devices added, changed or bound. While it runs, LinuxDevices counts as
// armed; the caller polls fd() and, when readable, calls drain() and applies
// the wanted state again when it says so.

#include "agentd/LinuxDevices.h"

struct udev;
struct udev_monitor;

namespace zelmora::agentd {

class DeviceMonitor {
public:
    explicit DeviceMonitor(LinuxDevices& devices);
    ~DeviceMonitor();
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Starts receiving events. False with error set when udev refused.
    bool start(QString& error);
    int fd() const;
    // Reads every pending event; true when one of them may need the wanted
    // state applied again. `seen` gets "action syspath" of each.
    bool drain(QStringList* seen = nullptr);

private:
    LinuxDevices& m_devices;
    // A udev context of its own: libudev's are not shared between threads,
    // and the controls use theirs from the connections' threads.
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
};

} // namespace zelmora::agentd
