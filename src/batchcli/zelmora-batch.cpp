// zelmora-batch: a selection file or a macro run without a window, for scripts
// and timers, or (--status) the state of every computer of one. What each
// does and its exit status: batch/BatchCommand.h, fleet/StatusCommand.h.

#include "audit/AuditTrail.h"
#include "batch/BatchCommand.h"
#include "fleet/StatusCommand.h"
#include "platform/MacLookup.h"
#include "platform/Resolver.h"
#include "platform/SettingsStore.h"
#include "platform/SystemJournal.h"
#include "platform/UserStateFolder.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto write = [](std::FILE* to) {
        return [to](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
            // A reader (a pipe, the journal) sees every line as it is written.
            std::fflush(to);
        };
    };
    // The audit journal's copy goes to the system journal where one runs.
    zelmora::AuditTrail::programWide().setJournal(zelmora::systemJournal());
    zelmora::AuditTrail::programWide().setSpoolFolder(zelmora::userStateFolder());
    try {
        // The one store of the program: the code page and the cipher's pass
        // phrase are read through settingsStore() as well.
        const auto shared = std::make_shared<zelmora::FileSettingsStore>();
        zelmora::setSettingsStore(shared);
        zelmora::FileSettingsStore& store = *shared;
        // The program picks the system's resolver and MAC lookup.
        const zelmora::BatchCommand::Services services{zelmora::systemNameResolver(), zelmora::systemMacLookup()};
        const QStringList args = app.arguments().mid(1);
        if (zelmora::StatusCommand::wanted(args))
            return zelmora::StatusCommand::run(args, store, services, write(stdout), write(stderr));
        return zelmora::BatchCommand::run(args, store, services, write(stdout), write(stderr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelmora-batch: %s\n", e.what());
        return zelmora::BatchCommand::BadInput;
    }
}
