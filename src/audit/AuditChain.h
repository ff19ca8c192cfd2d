#pragma once
// The hash chain of the audit journal and its files. Each line's `prev` is the
// SHA-256 (lower-case hex) of the bytes of the line before it, without its
// line end; the first line of a file chains to the last line of the file
// before it, and the first line of the first file to 64 zeros. A changed,
// inserted or removed line, a cut-off line and a rotated file whose link to
// the next one is broken all show as the first line whose `prev` does not
// follow, or that is no entry.
//
// The files, oldest first: every rotated "audit-YYYYMMDD-HHMMSS[-N].log" of
// the folder, then "audit.log".

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelmora {

namespace AuditChain {

inline constexpr const char* FileName = "audit.log";

QByteArray zeroHash();
QByteArray lineHash(const QByteArray& lineWithoutEnd);

// The name a rotated file gets ("audit-20261221-175520.log"); n > 1 adds "-n".
QString rotatedName(const QDateTime& utc, int n = 1);
// Whether name is one a rotated file has.
bool isRotatedName(const QString& name);
// The journal's file names in folder, oldest first (audit.log last when it
// exists). Throws IoError when the folder cannot be read.
QStringList files(const QString& folder);

// The last line of bytes (the end of a file), without its line end; empty
// when there is none.
QByteArray lastLine(const QByteArray& bytes);

// Hands on every line of every file, oldest first: the file's name, the
// line's number in it (from 1), the line without its end, and whether it had
// one. Stops when visit returns false. Throws IoError when a file cannot be read.
using LineVisit = std::function<bool(const QString& file, qint64 number, const QByteArray& line, bool ended)>;
void forEachLine(const QString& folder, const LineVisit& visit);

struct Verdict {
    bool ok = true;
    QString file;     // the file of the first bad line
    qint64 line = 0;  // its number in that file, from 1
    QString problem;  // what is wrong with it
    qint64 lines = 0; // lines checked
    int fileCount = 0;
};
// Walks every file of the journal in folder. Throws IoError when one cannot be read.
Verdict verify(const QString& folder);

} // namespace AuditChain

} // namespace zelmora
