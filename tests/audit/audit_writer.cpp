// A console of its own for the several-writers test: appends COUNT entries
// tagged TAG to the journal in FOLDER, as the user UID (and group GID) when
// given. Exit 0 when every entry was written, 1 otherwise.
//   audit_writer FOLDER TAG COUNT [UID GID]

#include "audit/AuditTrail.h"

#include <QCoreApplication>

#include <cstdio>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: audit_writer FOLDER TAG COUNT [UID GID]\n");
        return 2;
    }
    if (argc == 6) {
        const auto uid = static_cast<uid_t>(std::atol(argv[4]));
        const auto gid = static_cast<gid_t>(std::atol(argv[5]));
        if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
            std::perror("audit_writer: dropping to the user");
            return 2;
        }
    }
    QCoreApplication app(argc, argv);
    zelmora::AuditTrail trail(QString::fromLocal8Bit(argv[1]));
    trail.setLockWaitMs(60000);
    const int count = std::atoi(argv[3]);
    for (int n = 0; n < count; ++n) {
        zelmora::AuditEntry e;
        e.action = zelmora::AuditAction::Device;
        e.address = QStringLiteral("10.1.0.%1").arg(n % 250 + 1);
        e.name = QString::fromLocal8Bit(argv[2]) + QLatin1Char('-') + QString::number(n);
        e.device = QStringLiteral("cdrom");
        e.direction = QStringLiteral("disable");
        e.outcome = zelmora::AuditEntry::okText();
        const zelmora::AuditTrail::Recorded r = trail.record(e);
        if (!r.written) {
            std::fprintf(stderr, "audit_writer: %s\n", qPrintable(r.error));
            return 1;
        }
    }
    return 0;
}
