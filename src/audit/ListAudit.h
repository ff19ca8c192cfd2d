#pragma once
// The audit entries of changes to the computer list, for the console's main
// window and the list command alike: the computer and the names of the fields
// that changed. A password is compared deciphered and named "password" when it
// changed; its value, old or new, typed, stored or enciphered, is never kept.

#include "audit/AuditEntry.h"
#include "records/ComputerRecord.h"

#include <optional>

namespace zelmora {

// The field names: "address", "name", "port", "comment", "password".
QStringList changedListFields(const ComputerRecord& before, const ComputerRecord& after);

// ListAdd: the new record, every field it holds. ListEdit: the record after,
// the fields that differ from before (every field when before is unknown).
// ListDelete: the record removed. The outcome is "ok".
AuditEntry listAuditEntry(AuditAction action, const ComputerRecord& record,
                          const std::optional<ComputerRecord>& before = std::nullopt);

// ListImport: how many computers came in, from where (the name field holds the
// source's file name).
AuditEntry listImportAuditEntry(int count, const QString& source);

} // namespace zelmora
