#pragma once
// One computer of the fleet table: the list's own fields and, once checked,
// what its check found and how it differs from the wanted state.

#include "batch/PackInput.h"
#include "fleet/FleetStatus.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelmora {

struct FleetRow {
    PackRow computer; // address, name, port, plain password (never shown or written)
    QString comment;
    std::optional<FleetStatus> status; // none until its first check
    QList<DeviceClass> drift;          // the classes that differ from the wanted state
};

} // namespace zelmora
