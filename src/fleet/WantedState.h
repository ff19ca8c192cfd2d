#pragma once
// The state each device class should be in, taken from the ticked options of
// a selection file or a macro, and the classes in which a computer differs.

#include "batch/PackOptions.h"
#include "fleet/FleetStatus.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zelmora {

class WantedState {
public:
    WantedState() = default;
    // Ticked options give their class's wanted state (Enable: enabled,
    // Disable: blocked); unticked ones want nothing.
    static WantedState fromOptions(const PackOptions& options);

    std::optional<bool> wantsEnabled(DeviceClass c) const { return m_enabled[deviceIndex(c)]; }
    bool wantsAnything() const;

    // The classes of an Ok computer that differ from what is wanted, in the
    // table's order; none for a computer whose state was not read.
    QList<DeviceClass> drift(const FleetStatus& status) const;
    // Their keys ("cdrom", ...).
    static QStringList driftKeys(const QList<DeviceClass>& classes);

private:
    std::array<std::optional<bool>, kDeviceClassCount> m_enabled{};
};

} // namespace zelmora
