#include "audit/ListAudit.h"

#include "base/SecureClear.h"
#include "records/ComputerFile.h"

namespace zelmora {

QStringList changedListFields(const ComputerRecord& before, const ComputerRecord& after)
{
    QStringList fields;
    if (before.IpAddress != after.IpAddress)
        fields << QStringLiteral("address");
    if (before.ComputerName != after.ComputerName)
        fields << QStringLiteral("name");
    if (before.PortText != after.PortText)
        fields << QStringLiteral("port");
    if (before.Comment != after.Comment)
        fields << QStringLiteral("comment");
    // Every enciphering differs, so the plain texts are compared, then wiped.
    if (before.Password != after.Password) {
        QString old = passwordOf(before);
        QString now = passwordOf(after);
        WipeOnExit wipeOld(old);
        WipeOnExit wipeNow(now);
        if (old != now)
            fields << QStringLiteral("password");
    }
    return fields;
}

AuditEntry listAuditEntry(AuditAction action, const ComputerRecord& record, const std::optional<ComputerRecord>& before)
{
    AuditEntry e;
    e.action = action;
    e.address = record.IpAddress;
    e.name = record.ComputerName;
    bool ok = false;
    const int port = record.PortText.trimmed().toInt(&ok);
    e.port = ok && port > 0 && port <= 65535 ? port : 0;
    e.outcome = AuditEntry::okText();
    if (action == AuditAction::ListAdd || (action == AuditAction::ListEdit && !before))
        e.fields = changedListFields(ComputerRecord{}, record);
    else if (action == AuditAction::ListEdit)
        e.fields = changedListFields(*before, record);
    return e;
}

AuditEntry listImportAuditEntry(int count, const QString& source)
{
    AuditEntry e;
    e.action = AuditAction::ListImport;
    e.name = source;
    e.count = count;
    e.outcome = AuditEntry::okText();
    return e;
}

} // namespace zelmora
