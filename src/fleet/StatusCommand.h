#pragma once
// The status sweep without a window (zelmora-batch --status):
//
//   zelmora-batch --status [--json] [--parallel N]
//                 [--wanted FILE | --wanted-macro NAME] (FILE | --macro NAME | --all)
//
// Checks every computer of a selection file, a macro or (--all) the whole
// computer list, changing nothing on them. Standard output gets one aligned
// line per computer in list order; with --json one object per line with the
// keys name, address, port, state, cdrom, floppy, flash, flash_write,
// agent_name, mac, checked and, with a wanted state, drift. Exit status: 0
// every computer ok and none drifted, 1 otherwise, 2 bad input (nothing
// contacted).

#include "batch/BatchCommand.h"
#include "fleet/FleetRow.h"
#include "fleet/WantedState.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelmora {

class ISettingsStore;

class StatusCommand {
public:
    enum Exit { AllOk = 0, SomeNotOk = 1, BadInput = 2 };

    struct Arguments {
        QString file;
        QString macro;
        bool all = false;
        QString wantedFile;
        QString wantedMacro;
        std::optional<int> parallel;
        bool json = false;
    };
    static void addOptions(QCommandLineParser& parser);
    // The parsed arguments judged, or nothing with `error`.
    static std::optional<Arguments> arguments(const QCommandLineParser& parser, QString& error);
    // True when the arguments ask for the status sweep.
    static bool wanted(const QStringList& args);

    // One JSON object (one line) for a computer; `drift` only with a wanted state.
    static QByteArray json(const FleetRow& row, bool withDrift);
    // The aligned text lines, one per computer.
    static QList<QByteArray> text(const QList<FleetRow>& rows, bool withDrift);

    // The resolver and MAC lookup, chosen by the program's main.
    using Services = BatchCommand::Services;
    static int run(const QStringList& args, ISettingsStore& store, const Services& services,
                   const std::function<void(const QByteArray&)>& out,
                   const std::function<void(const QByteArray&)>& err);
};

} // namespace zelmora
