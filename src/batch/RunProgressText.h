#pragma once
// The texts of the batch log window's progress panel, in the language asked
// for (the words come from the extra message table).

#include <QDateTime>
#include <QString>

namespace zelmora {

// "3 of 250" / "3 из 250".
QString progressText(int done, int total, bool russian);
// How long a run has taken, "0:01:05" (the same in both languages).
QString elapsedText(qint64 ms);
// The result after a run: computers without and with an error, one a line,
// and those a Stop left out when there are any.
QString summaryText(int ok, int failed, int notStarted, bool russian);
// The file name offered for a saved log, from the run's start:
// "zelmora-batch-2026-12-21-1405.log".
QString logFileName(const QDateTime& when);

} // namespace zelmora
