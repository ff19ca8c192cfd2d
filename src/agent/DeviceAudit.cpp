#include "agent/DeviceAudit.h"

namespace zelmora::protocol {

AuditEntry auditEntryFor(AuditAction action, const ConnectionValues& connection)
{
    AuditEntry e;
    e.action = action;
    e.address = connection.CurrentIP;
    e.name = connection.AgentComputerName.isEmpty() ? connection.CurrentName : connection.AgentComputerName;
    e.port = connection.CurrentPort;
    return e;
}

AuditEntry deviceAuditEntry(DeviceClass device, bool enable, const ConnectionValues& connection)
{
    AuditEntry e = auditEntryFor(AuditAction::Device, connection);
    e.device = QString::fromLatin1(deviceClass(device).key);
    e.direction = enable ? QStringLiteral("enable") : QStringLiteral("disable");
    return e;
}

} // namespace zelmora::protocol
