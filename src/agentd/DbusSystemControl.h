#pragma once
// Restart and turn off through systemd-logind (org.freedesktop.login1), the
// clock through systemd-timedated (org.freedesktop.timedate1), on the system
// bus, whose address, as for every D-Bus client, DBUS_SYSTEM_BUS_ADDRESS may
// name. Non-interactive calls: the agent runs as root and asks no one.

#include "agentd/SystemControl.h"

namespace zelmora::agentd {

class DbusSystemControl : public ISystemControl {
public:
    bool restart(QString& error) override;
    bool turnOff(QString& error) override;
    ClockResult setClock(const QDateTime& utc, QString& error) override;

    // The error name timedated answers with when automatic time sync is on.
    static constexpr const char* kAutomaticSyncError = "org.freedesktop.timedate1.AutomaticTimeSyncEnabled";

private:
    bool power(const char* method, QString& error);
};

} // namespace zelmora::agentd
