#pragma once
// The input of one batch run: the rows of the batch list and the options. The
// run gets its own copy, made on the UI thread when it starts, so later changes
// in the batch window (or the list emptied after a macro) never reach it.

#include "batch/PackOptions.h"

#include <QList>
#include <QString>

namespace zelmora {

struct PackRow {
    bool ticked = false;
    QString address; // dotted IPv4 text, or empty when known by name only
    QString name;
    QString port;     // decimal text as stored; may be anything in a hand-edited file
    QString password; // plain (deciphered); never logged or shown

    friend bool operator==(const PackRow&, const PackRow&) = default;
};

struct PackInput {
    QList<PackRow> rows;
    PackOptions options;
};

} // namespace zelmora
