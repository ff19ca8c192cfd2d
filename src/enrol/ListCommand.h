#pragma once
// The computer list without a window (zelmora-list), over the data folder and
// the settings the console uses:
//
//   zelmora-list import FILE [--dry-run] [--skip-bad] [--update]
//   zelmora-list export [FILE]
//   zelmora-list show [--json]
//   zelmora-list scan RANGE [--port P] [--json]
//
// Exit status: 0 done, 1 nothing found or only partly done, 2 bad input
// (bad arguments, an unreadable file, rows with errors and no --skip-bad);
// the reason goes to standard error.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelmora {

class ListCommand {
public:
    enum Exit { Done = 0, Partly = 1, BadInput = 2 };
    using Sink = std::function<void(const QByteArray&)>;

    // The largest import file read: far beyond the most records a list holds.
    static constexpr qint64 MaxImportBytes = qint64{256} * 1024 * 1024;

    // `args` without the program's name. The settings come from the store in
    // use (settingsStore()): DirAdmin, LangAdmin, CodePage, CipherPassPhrase.
    static int run(const QStringList& args, const Sink& out, const Sink& err);
};

} // namespace zelmora
