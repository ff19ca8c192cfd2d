// The import's reader of comma-separated files on any input: every record
// keeps its line (rising, within the input), a record read without a fault
// reads back the same when written again as the export writes fields, and
// every row gets exactly one verdict against an empty list.

#include "FuzzSupport.h"

#include "base/Messages.h"
#include "enrol/CsvReader.h"
#include "enrol/CsvWriter.h"
#include "enrol/ImportPlan.h"
#include "enrol/ImportRows.h"

#include <cstddef>
#include <cstdint>

using namespace zelmora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::useEmptySettings();
    MessageTable::fill(MessageLanguage::English); // the reasons of refused rows
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<CsvRecord> records = readCsv(bytes);
    const int lines = static_cast<int>(bytes.count('\n') + bytes.count('\r')) + 1;
    int previous = 0;
    for (const CsvRecord& r : records) {
        FUZZ_CHECK(r.line > previous && r.line <= lines);
        previous = r.line;
        if (!r.error.isEmpty())
            continue;
        bool blank = true;
        for (const QString& field : r.fields)
            blank = blank && field.isEmpty();
        FUZZ_CHECK(!blank);
        // Behind a first line, so a field that begins with U+FEFF is not
        // taken for a byte order mark.
        QByteArray again("x\r\n");
        for (qsizetype i = 0; i < r.fields.size(); ++i)
            again += (i ? "," : "") + csvField(r.fields.at(i));
        again += "\r\n";
        const QList<CsvRecord> back = readCsv(again);
        FUZZ_CHECK(back.size() == 2 && back.at(1).error.isEmpty() && back.at(1).fields == r.fields);
    }

    const ImportRows rows = importRows(records);
    FUZZ_CHECK(rows.rows.size() + (rows.header ? 1 : 0) <= records.size());
    const ImportPlan plan = planImport(rows.rows, QList<ComputerRecord>{}, Duplicates::Skip);
    FUZZ_CHECK(plan.rows.size() == rows.rows.size());
    FUZZ_CHECK(plan.added + plan.skipped + plan.errors == rows.rows.size() && plan.updated == 0);
    FUZZ_CHECK(plan.merge.appends.size() == plan.added && plan.merge.rewrites.isEmpty());
    for (qsizetype i = 0; i < plan.rows.size(); ++i) {
        const ImportJudgement& j = plan.rows.at(i);
        FUZZ_CHECK(j.line == rows.rows.at(i).line);
        FUZZ_CHECK((j.verdict == ImportVerdict::Add) == j.reason.isEmpty());
    }
    return 0;
}
