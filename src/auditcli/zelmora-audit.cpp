// zelmora-audit: shows and checks the audit journal. What it does and its exit
// status: audit/AuditCommand.h.

#include "audit/AuditCommand.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmora-audit"));
    auto write = [](std::FILE* to) {
        return [to](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
        };
    };
    try {
        zelmora::FileSettingsStore store;
        return zelmora::AuditCommand::run(app.arguments(), store, write(stdout), write(stderr));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelmora-audit: %s\n", e.what());
        return zelmora::AuditCommand::BadInput;
    }
}
