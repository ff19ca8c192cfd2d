#pragma once
// Reads comma-separated text as RFC 4180 writes it: fields separated by
// commas, records by CR LF (a bare LF or CR is taken as well), a field in
// double quotes may hold commas, quotes (doubled) and line breaks. The bytes
// are UTF-8; a byte order mark in front is dropped.
//
// A fault spoils only its own record, which comes back with the reason and is
// read no further; reading goes on at the next line. Records whose fields are
// all empty (blank lines, a row of commas) are left out.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace zelmora {

struct CsvRecord {
    int line = 0; // where the record begins, counting from 1
    QStringList fields;
    QString error; // empty when the record could be read
};

QList<CsvRecord> readCsv(QByteArrayView bytes);

} // namespace zelmora
