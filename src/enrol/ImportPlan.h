#pragma once
// What an import would do with each row, judged against a list: add it, skip
// or update the computer it repeats (one in the list, or an earlier row of
// the file), or refuse it with the reason the computer dialog would give.
// Nothing here touches a file: ListImport writes a plan, judged again under
// the folder's lock against the list as it is then.

#include "enrol/ImportRows.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"

#include <QList>
#include <QString>
#include <functional>

namespace zelmora {

enum class ImportVerdict { Add, Skip, Update, Error };
enum class Duplicates { Skip, Update };

struct ImportJudgement {
    int line = 0;
    ImportVerdict verdict = ImportVerdict::Error;
    QString reason;        // empty for Add; why a row repeats or is refused, in the current language
    ComputerRecord shown;  // the computer as it would be stored, without its password
    bool password = false; // the row gives a password
    int listRow = -1;      // the list's row it repeats (counting from 0), or -1
    int sameAsLine = 0;    // the earlier line it repeats, or 0
};

struct ImportPlan {
    QList<ImportJudgement> rows;
    ListMerge merge; // what to write
    int added = 0;
    int updated = 0;
    int skipped = 0;
    int errors = 0;
};

// The computer a record names, as duplicates are told apart: the address (its
// value, so 010.001.000.001 is 10.1.0.1) or else the name ignoring letter
// case, and the port's value (empty counts as the dialog's 2046). Made of the
// stored bytes, so a record and its fields straight from the file agree.
QByteArray computerKey(const ComputerRecord& record);
QByteArray computerKey(const ComputerRecord::KeyFields& stored);

// The list a plan judges against: its records as the file holds them (read
// piece by piece, field by field), or as a window holds them.
class ListToJudge {
public:
    static ListToJudge ofFile(const ListRecords& list) { return ListToJudge(&list, nullptr); }
    static ListToJudge ofRecords(const QList<ComputerRecord>& records) { return ListToJudge(nullptr, &records); }
    // Every record's computerKey in order, with its index (the key's room is
    // reused along the walk).
    void walkKeys(const std::function<void(int index, const QByteArray& key)>& each) const;
    ComputerRecord record(int index) const;

private:
    ListToJudge(const ListRecords* file, const QList<ComputerRecord>* records) : m_file(file), m_records(records) {}
    const ListRecords* m_file;
    const QList<ComputerRecord>* m_records;
};

// An update keeps the listed computer's address or name and port, takes the
// row's comment, and its password when the row gives one.
ImportPlan planImport(const QList<ImportRow>& rows, const ListToJudge& list, Duplicates duplicates);
inline ImportPlan planImport(const QList<ImportRow>& rows, const QList<ComputerRecord>& list, Duplicates duplicates)
{
    return planImport(rows, ListToJudge::ofRecords(list), duplicates);
}

QString verdictText(ImportVerdict verdict);

} // namespace zelmora
