#pragma once
// An import written into the computer list: one change under the folder's
// lock (ComputerFile::merge), so another console's change made since the
// preview is neither lost nor duplicated: the rows are judged again against
// the list as it is under the lock. A crash leaves the old list or the new.

#include "audit/AuditTrail.h"
#include "enrol/ImportPlan.h"

namespace zelmora {

struct ImportOutcome {
    ImportPlan plan;            // as judged under the lock
    ListMergeChange change;     // what was written
    bool refused = false;       // rows had errors and the import was not allowed to leave them out
    AuditTrail::Recorded audit; // the journal's entry of a written import (written when none was due)
};

// Without skipBad, a single row with an error writes nothing (refused). A
// written import is one ListImport entry of the program's audit journal, with
// the number of computers added or updated; the caller tells the user when
// the entry could not be written (audit.written false).
ImportOutcome importIntoList(ComputerFile& file, const QList<ImportRow>& rows, Duplicates duplicates, bool skipBad);

} // namespace zelmora
