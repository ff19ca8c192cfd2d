#pragma once
// Who records: the login name and uid, the host, the program and its process.

#include <QString>

namespace zelmora {

struct AuditIdentity {
    QString user;
    qint64 uid = -1;
    QString host;
    QString program;
    qint64 pid = 0;

    // This process: the real uid and its login name (the uid's number when the
    // system has no name for it), the host name, the application's name (the
    // executable's when none is set) and the process id.
    static AuditIdentity ofThisProcess();
};

} // namespace zelmora
