#pragma once
// The batch command without a window (zelmora-batch): one run of a selection
// file or a macro, over the data folder and the settings the console uses,
// with the options stored in the file.
//
//   zelmora-batch [--parallel N] [--json] [--junit FILE] [--only-failed FILE] FILE
//   zelmora-batch [--parallel N] [--json] [--junit FILE] [--only-failed FILE] --macro NAME
//
// Standard output gets the run's log, exactly as the log window shows it, one
// line each; with --json, one JSON object per ticked computer instead, in list
// order, and a closing summary object (batch/BatchReport.h, docs/batch-json.md).
// Standard error gets the one-line summary at the end of every run.
// --parallel sets how many computers are worked on at once (default: the
// BatchParallel setting); --junit also writes a JUnit XML report;
// --only-failed runs only the rows that failed in an earlier --json output.
// -h/--help and --version as every program here (base/CommandLine.h).
// Exit status: 0 when every step of every computer succeeded, 4 when some
// computers could not be reached (or their agent did not answer) and nothing
// else failed, 1 when anything else failed, 2 for bad input (bad arguments, a
// file that cannot be read or is damaged, an unknown macro), with a message
// on standard error and nothing run.

#include "base/CommandLine.h"
#include "batch/PackInput.h"
#include "batch/PackRun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelmora {

class ISettingsStore;
class IMacLookup;
class INameResolver;

class BatchCommand {
public:
    enum Exit { AllSucceeded = 0, SomeFailed = 1, BadInput = 2, OnlyUnreachable = 4 };
    // The largest earlier --json output --only-failed reads.
    static constexpr qint64 MaxJsonBytes = 64 * 1024 * 1024;

    struct Arguments {
        QString file;  // a selection file, or empty
        QString macro; // a macro name, or empty
        std::optional<int> parallel;
        bool json = false;
        QString junit;      // a JUnit XML report to write, or empty
        QString onlyFailed; // an earlier --json output whose failed computers are run, or empty
    };
    // The program's options and usage (base/CommandLine: --help, --version,
    // exit 2 on an unknown option).
    static void addOptions(QCommandLineParser& parser);
    // The arguments a parsed command line gives, or nothing with `error`
    // saying what is wrong.
    static std::optional<Arguments> arguments(const QCommandLineParser& parser, QString& error);

    // Why a selection or macro file's bytes cannot be run (empty when they
    // can): no records, a partial record, a text longer than its field, an
    // option byte that is neither 0 nor 1.
    static QString damage(const QByteArray& bytes);

    // The name resolver and MAC lookup the command works with, chosen by the
    // program's main.
    struct Services {
        std::shared_ptr<INameResolver> resolver;
        std::shared_ptr<IMacLookup> macLookup;
    };

    // The whole command: reads the settings (DirAdmin, LangAdmin, CodePage,
    // CipherPassPhrase, PresenceCheck, BatchParallel), loads the input, runs
    // it; `out` and `err` get whole lines as they come. Returns the exit
    // status. store must be the store in use (settingsStore()).
    static int run(const QStringList& args, ISettingsStore& store, const Services& services,
                   const std::function<void(const QByteArray&)>& out,
                   const std::function<void(const QByteArray&)>& err);
};

} // namespace zelmora
