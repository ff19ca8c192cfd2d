#include "audit/AuditIdentity.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zelmora {

AuditIdentity AuditIdentity::ofThisProcess()
{
    AuditIdentity id;
    const uid_t uid = ::getuid();
    id.uid = static_cast<qint64>(uid);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        id.user = QString::fromLocal8Bit(found->pw_name);
    else
        id.user = QString::number(id.uid);
    id.host = QSysInfo::machineHostName();
    id.program = QCoreApplication::applicationName();
    if (id.program.isEmpty())
        id.program = QString::fromLocal8Bit(program_invocation_short_name);
    id.pid = static_cast<qint64>(::getpid());
    return id;
}

} // namespace zelmora
