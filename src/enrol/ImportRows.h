#pragma once
// The rows of an import file as computer entries. A first row whose every
// field is a column name (address, name, port, comment, password; letter
// case and surrounding spaces ignored) says which column is which; without
// one the columns are address, port, comment, password.
//
// The address is an IP address (digits and dots only: then it must pass the
// dialog's IP test) or a computer name; a name column may give the name
// instead. An empty port is the dialog's 2046; an empty password stores none.

#include "enrol/CsvReader.h"
#include "records/ComputerDialogRules.h"

#include <QList>
#include <QString>

namespace zelmora {

struct ImportRow {
    int line = 0;
    ComputerEntry entry;
    QString error; // a fault of the file's row itself; the entry's rules are judged later
};

struct ImportRows {
    bool header = false;
    QList<ImportRow> rows;
};

ImportRows importRows(const QList<CsvRecord>& records);
// Reads a file's bytes (readCsv, then importRows).
ImportRows importRowsOf(QByteArrayView csv);

} // namespace zelmora
