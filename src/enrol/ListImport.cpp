#include "enrol/ListImport.h"

namespace zelmora {

ImportOutcome importIntoList(ComputerFile& file, const QList<ImportRow>& rows, Duplicates duplicates, bool skipBad)
{
    ImportOutcome outcome;
    outcome.change = file.merge([&](const ListRecords& current) {
        outcome.plan = planImport(rows, ListToJudge::ofFile(current), duplicates);
        outcome.refused = outcome.plan.errors > 0 && !skipBad;
        return outcome.refused ? ListMerge{} : outcome.plan.merge;
    });
    outcome.audit.written = true;
    if (outcome.change.done) {
        AuditEntry entry;
        entry.action = AuditAction::ListImport;
        entry.count = outcome.plan.added + outcome.plan.updated;
        entry.outcome = AuditEntry::okText();
        outcome.audit = AuditTrail::programWide().record(std::move(entry));
    }
    return outcome;
}

} // namespace zelmora
