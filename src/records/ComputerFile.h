#pragma once
// The computer list file: a plain sequence of ComputerRecords. Every operation
// opens and closes the file itself; any input/output failure throws IoError
// with the system's text and leaves the file as it was. Changes are written
// beside the old file, flushed, and then put in its place, so a crash leaves
// the old or the new content, never a torn one.

#include "records/ComputerRecord.h"

#include <QList>
#include <QString>

namespace zelmora {

class ComputerFile {
public:
    explicit ComputerFile(QString path);

    const QString& path() const { return m_path; }
    bool exists() const;
    // Whole records only: file size / 1116, a partial tail ignored.
    int count() const;
    QList<ComputerRecord> readAll() const;
    ComputerRecord read(int index) const;
    // Writes at the position after the last whole record (over a partial tail).
    void append(const ComputerRecord& record);
    void rewrite(int index, const ComputerRecord& record);
    // Removes one record; the others keep their order.
    void remove(int index);

private:
    QString m_path;
};

// The stored password of a record in plain text (deciphered), or empty.
QString passwordOf(const ComputerRecord& record);
// The enciphered form of a plain password, cut to the field's 255 bytes.
QByteArray encipherPassword(const QString& plain);

} // namespace zelmora
