// zelmora-list: the console's computer list from the command line, for
// scripts and for enrolling many computers at once. What it does and its exit
// status: enrol/ListCommand.h.

#include "audit/AuditTrail.h"
#include "enrol/ListCommand.h"
#include "platform/Resolver.h"
#include "platform/SettingsStore.h"
#include "platform/SystemJournal.h"
#include "platform/UserStateFolder.h"

#include <QCoreApplication>

#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto write = [](std::FILE* to) {
        return [to](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
            std::fflush(to);
        };
    };
    try {
        zelmora::setSettingsStore(std::make_shared<zelmora::FileSettingsStore>());
        // The audit journal's copy goes to the system journal where one runs.
        zelmora::AuditTrail::programWide().setJournal(zelmora::systemJournal());
        zelmora::AuditTrail::programWide().setSpoolFolder(zelmora::userStateFolder());
        zelmora::ListCommand::Io io;
        io.resolver = zelmora::systemNameResolver();
        io.readLine = []() -> std::optional<QString> {
            QTextStream in(stdin);
            QString answer;
            if (!in.readLineInto(&answer))
                return std::nullopt;
            return answer;
        };
        return zelmora::ListCommand::run(app.arguments().mid(1), write(stdout), write(stderr), io);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelmora-list: %s\n", e.what());
        return zelmora::ListCommand::BadInput;
    }
}
