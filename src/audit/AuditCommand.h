#pragma once
// zelmora-audit without its main: reading and checking the audit journal of
// the data folder (DirAdmin of the console's settings, or --folder).
//
//   zelmora-audit show [--computer X] [--user U] [--since T] [--until T] [--json]
//   zelmora-audit verify
//
// show prints the entries that match, oldest first: one readable line each, or
// with --json each entry's line exactly as stored. verify walks the chain over
// every file. Exit status: 0 done (verify: the chain holds); 1 verify found a
// bad line (named on standard output with its file and number), or show could
// not read the journal; 2 bad input (arguments, no data folder).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelmora {

class ISettingsStore;

class AuditCommand {
public:
    enum Exit { Done = 0, Failed = 1, BadInput = 2 };
    using Output = std::function<void(const QByteArray&)>;
    // args with the program's name first, as QCoreApplication::arguments() gives them.
    static int run(const QStringList& args, ISettingsStore& store, const Output& out, const Output& err);
};

} // namespace zelmora
