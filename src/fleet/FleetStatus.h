#pragma once
// What one status check found on one computer.

#include "agent/Protocol.h"
#include "fleet/FleetStates.h"

#include <QDateTime>
#include <QString>

namespace zelmora {

struct FleetStatus {
    FleetState state = FleetState::Unavailable;
    // For Ok, each class Enabled or Blocked; Unknown otherwise.
    protocol::DeviceStates devices;
    QString address;   // as listed, or as the name resolved; empty when it did not
    QString agentName; // the name the agent reported in its greeting (empty when none)
    QString mac;       // empty when not known (no answer, or a computer behind a router)
    QDateTime checked; // UTC, when the check ended

    bool operator==(const FleetStatus&) const = default;
};

} // namespace zelmora
