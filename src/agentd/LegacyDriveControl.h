#pragma once
// Drives not on USB: optical drives on SATA or SCSI (a SCSI device of type 5
// with the sr driver) and the floppy controller's drives (platform device
// floppy.N with the floppy driver). Blocked by unbinding their driver, so their
// /dev/sr* or /dev/fd* nodes go; an optical drive's SCSI generic node
// (/dev/sg*), which stays, is closed to everyone but root. Enabling binds the
// driver again and gives the node back its group's access.

#include "agentd/DeviceClassControl.h"
#include "agentd/LinuxDevices.h"

namespace zelmora::agentd {

class LegacyDriveControl : public IDeviceClassControl {
public:
    enum class Kind { Optical, Floppy };
    LegacyDriveControl(LinuxDevices& devices, Kind kind);

    bool blocked() override;
    bool block(QString& error) override;
    bool enable(QString& error) override;

    struct Drive {
        QByteArray syspath;
        QByteArray sysname;
        bool bound; // its driver is bound
        QList<QByteArray> genericNodes;
    };
    QList<Drive> drives();

private:
    LinuxDevices& m_devices;
    const Kind m_kind;
};

} // namespace zelmora::agentd
