#pragma once
// Writing to USB disks blocked: every block device (disk and partition) under
// a USB device made read-only with BLKROSET. The kernel's flag is read back
// from sysfs `ro`. A partition table read again or a replugged disk clears
// it, so the device monitor applies it again on every add and change event.
// Optical drives (sr) are left to the CD-ROM class.

#include "agentd/DeviceClassControl.h"
#include "agentd/LinuxDevices.h"

namespace zelmora::agentd {

// The read-only flag of one block device node.
class IBlockReadOnly {
public:
    virtual ~IBlockReadOnly() = default;
    // BLKROSET on devnode; false with error set.
    virtual bool setReadOnly(const QByteArray& syspath, const QByteArray& devnode, bool readOnly, QString& error) = 0;
};

// The kernel's: open the node and BLKROSET.
class KernelBlockReadOnly : public IBlockReadOnly {
public:
    bool setReadOnly(const QByteArray& syspath, const QByteArray& devnode, bool readOnly, QString& error) override;
    // BLKROGET on devnode: 1 read-only, 0 writable, -1 when it cannot be asked.
    static int readOnly(const QByteArray& devnode);
};

class UsbWriteControl : public IDeviceClassControl {
public:
    UsbWriteControl(LinuxDevices& devices, IBlockReadOnly& ops);

    bool blocked() override;
    bool block(QString& error) override;
    bool enable(QString& error) override;

    struct Disk {
        QByteArray syspath;
        QByteArray devnode;
        bool readOnly;
    };
    // Every USB disk and partition but optical drives.
    QList<Disk> usbDisks();

private:
    bool setAll(bool readOnly, QString& error);

    LinuxDevices& m_devices;
    IBlockReadOnly& m_ops;
};

} // namespace zelmora::agentd
