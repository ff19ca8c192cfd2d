#pragma once
// The computer list without a window (zelmora-list), over the data folder and
// the settings the console uses:
//
//   zelmora-list import FILE [--dry-run] [--skip-bad] [--update]
//   zelmora-list export [FILE]
//   zelmora-list show [--json]
//   zelmora-list scan RANGE [--port P] [--json]
//   zelmora-list trust HOST[:PORT] [--yes]
//   zelmora-list untrust HOST[:PORT]
//
// Exit status: 0 done, 1 nothing found or only partly done, 2 bad input
// (bad arguments, an unreadable file, rows with errors and no --skip-bad);
// the reason goes to standard error.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zelmora {

class INameResolver;

class ListCommand {
public:
    enum Exit { Done = 0, Partly = 1, BadInput = 2 };
    using Sink = std::function<void(const QByteArray&)>;

    // The largest import file read: far beyond the most records a list holds.
    static constexpr qint64 MaxImportBytes = qint64{256} * 1024 * 1024;

    // `args` without the program's name. The settings come from the store in
    // use (settingsStore()): DirAdmin, LangAdmin, CodePage, CipherPassPhrase.
    static int run(const QStringList& args, const Sink& out, const Sink& err);

    // What trust needs beyond the sinks: the name resolver chosen by the
    // program's main, and the answer to its question (none at the end of
    // the input).
    struct Io {
        std::shared_ptr<INameResolver> resolver;
        std::function<std::optional<QString>()> readLine;
    };
    static int run(const QStringList& args, const Sink& out, const Sink& err, const Io& io);
};

} // namespace zelmora
