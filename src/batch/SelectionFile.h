#pragma once
// Batch selection files and macro files: SelectionRecords back to back, no
// header. Saving writes the ticked rows only, the options in the first record;
// opening reads every whole record (a partial tail is left unread) and ticks
// every row loaded.

#include "batch/PackInput.h"
#include "records/ComputerFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zelmora {

struct LoadedSelection {
    QList<PackRow> rows;                // all ticked
    std::optional<PackOptions> options; // from the first record; none for a file without records
};

class SelectionFile {
public:
    // A selection holds at most the rows of one computer list.
    static constexpr qint64 MaxBytes = qint64{ComputerFile::MaxRecords} * 355 + 354;

    // The file's bytes: one record per ticked row in list order.
    static QByteArray encode(const QList<PackRow>& rows, const PackOptions& options);
    static LoadedSelection decode(const QByteArray& bytes);

    // Writes beside the old file and puts it in place, so a crash leaves the
    // old or the new content. Throws IoError with the system's text.
    static void save(const QString& path, const QList<PackRow>& rows, const PackOptions& options);
    // Nothing when there is no such file; throws RefusedFileError for a file
    // that is no plain file of ours or too large, IoError when a read fails.
    static std::optional<LoadedSelection> open(const QString& path);
};

} // namespace zelmora
