#pragma once
// The kinds of action the audit journal records, in one table: the name each
// has in audit.log and the journal, and its caption in the Journal window.

#include <QString>

#include <optional>

namespace zelmora {

enum class AuditAction : int {
    Device,  // a device class switched on or off
    Restart, // the computer restarted
    TurnOff, // the computer turned off
    Clock,   // the computer's clock set from the console's
    ListAdd, // a computer added to the list
    ListEdit,
    ListDelete,
    ListImport,
};

struct AuditActionInfo {
    AuditAction action;
    const char* name; // in the file and the journal
    const char* english;
    const char* russian; // UTF-8
};

const AuditActionInfo& auditActionInfo(AuditAction action);
QString auditActionName(AuditAction action);
std::optional<AuditAction> auditActionFromName(const QString& name);
QString auditActionCaption(AuditAction action, bool russian);

} // namespace zelmora
