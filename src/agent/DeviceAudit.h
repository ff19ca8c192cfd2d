#pragma once
// The audit entries of the actions the agent carries out, in one place for the
// device window and a batch run: which computer (the connection's values),
// which device class (its key in the class table: "cdrom", "floppy", ...) and
// direction, and the outcome.

#include "agent/DeviceClasses.h"
#include "audit/AuditEntry.h"
#include "base/ProgramState.h"

namespace zelmora::protocol {

// An entry for the computer of these connection values: its address, the
// agent's name for it (the list's when the greeting gave none) and its port.
AuditEntry auditEntryFor(AuditAction action, const ConnectionValues& connection);
AuditEntry deviceAuditEntry(DeviceClass device, bool enable, const ConnectionValues& connection);

} // namespace zelmora::protocol
