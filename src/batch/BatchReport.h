#pragma once
// What zelmora-batch tells machines and people about a run, beside the log:
// one JSON object per computer and a closing summary object (JSON Lines,
// docs/batch-json.md), the one-line summary for standard error, a JUnit XML
// report (one test case per computer), and the computers an earlier JSON
// output says failed (--only-failed).

#include "batch/PackInput.h"
#include "batch/PackRun.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zelmora {

class BatchReport {
public:
    // The version of the JSON output; every object carries it as "version".
    // A change that takes a field away or changes its meaning raises it.
    static constexpr int JsonVersion = 1;

    // What a computer came to, for reports: unavailable when it failed only
    // because it, or its agent, could not be reached.
    enum class Outcome { Ok, Failed, Unavailable, NotRun };
    static Outcome outcome(const PackComputerResult& computer);
    static QString outcomeKey(Outcome outcome); // "ok", "failed", "unavailable", "not_run"

    struct Counts {
        int computers = 0;
        int ok = 0;
        int failed = 0;
        int unavailable = 0;
        int notRun = 0;
    };
    static Counts count(const PackRunResult& result);
    // 0 every computer ok, 4 some could not be reached and nothing else
    // failed, 1 anything else failed (or the run was stopped).
    static int exitStatus(const PackRunResult& result);

    // One line each, ended by a newline.
    static QByteArray computerJson(const PackComputerResult& computer, const PackRow& row);
    static QByteArray summaryJson(const Counts& counts, int exitStatus);
    // "250 computers: 240 ok, 7 failed, 3 unavailable" (and ", 2 not run" when some were not).
    static QString summaryLine(const Counts& counts);

    // The JUnit XML report of a run: one test suite named suiteName, one test
    // case per computer with its log block; a failed computer is a failure,
    // an unavailable one an error.
    static QByteArray junit(const PackRunResult& result, const QList<PackRow>& rows, const QString& suiteName,
                            double seconds);

    // A computer as the JSON output names it, to find its row again.
    struct RowKey {
        QString address; // the row's address as in the file, empty for a row by name
        QString name;    // the row's name as in the file
        std::optional<int> port;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    static RowKey keyOf(const PackRow& row);
    // The computers that did not end ok in an earlier JSON output, or nothing
    // with `error` saying why the text cannot be used.
    static std::optional<QList<RowKey>> notOkIn(const QByteArray& jsonLines, QString& error);
};

} // namespace zelmora
