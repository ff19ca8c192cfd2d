#pragma once
// One kind of USB storage (flash, optical drive, floppy) blocked by
// deauthorising its storage interfaces through sysfs `authorized`: the kernel
// unbinds the interface's driver and its disk goes, while the device's other
// interfaces (the keyboard of a composite device) keep working. Interfaces of
// the other kinds are never touched.

#include "agentd/DeviceClassControl.h"
#include "agentd/LinuxDevices.h"

namespace zelmora::agentd {

class UsbStorageControl : public IDeviceClassControl {
public:
    UsbStorageControl(LinuxDevices& devices, StorageKind kind);

    bool blocked() override;
    bool block(QString& error) override;
    // Authorises this kind's interfaces again, and any deauthorised one whose
    // kind this run never saw (deauthorised before the agent started): it is
    // classified once its driver is back, and blocked again by the device
    // monitor when its class is wanted blocked.
    bool enable(QString& error) override;

private:
    LinuxDevices& m_devices;
    const StorageKind m_kind;
};

} // namespace zelmora::agentd
