#pragma once
// Keeps the computer at the wanted state of its four device classes: a
// command changes the wanted state (stored first, so a crash cannot lose it)
// and applies it; start() and every device event apply it again, so a new or
// replugged device, or a partition table read again, never drifts from it.
// The status is read back from the controls, that is from the kernel.
// Safe to use from several connections at once.

#include "agent/Protocol.h"
#include "agentd/DeviceClassControl.h"
#include "agentd/WantedState.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <mutex>

namespace zelmora::agentd {

class DeviceEnforcer {
public:
    // controls in the order of the device class table, none null, all outliving
    // this. An empty stateFile keeps the wanted state in memory only.
    DeviceEnforcer(std::array<IDeviceClassControl*, 4> controls, QString stateFile);

    // Loads the wanted state and applies it. Returns the problems met, one
    // text each (an unreadable state file, a device the kernel refused).
    QStringList start();

    // Wants device blocked or enabled, stores that, and applies it. False with
    // error set when it could not be stored or the kernel refused it.
    bool set(DeviceClass device, bool block, QString& error);

    // Applies the wanted state again (after a device event). Returns problems.
    QStringList reapply();

    // The "4#status" reply: FDD, CD-ROM, flash, flash writing; '0' enabled,
    // '1' blocked, as read back now.
    QByteArray statusText();

    WantedState wanted() const;

private:
    QStringList applyLocked();

    const std::array<IDeviceClassControl*, 4> m_controls;
    const QString m_stateFile;
    mutable std::mutex m_mutex;
    WantedState m_wanted;
};

} // namespace zelmora::agentd
