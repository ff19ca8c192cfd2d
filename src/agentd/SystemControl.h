#pragma once
// What the agent asks of the computer beyond its devices: restart, turn off,
// set the clock. The Linux implementation goes through the system's login
// and time services; the one in memory (MemorySystemControl) only records.

#include <QDateTime>
#include <QString>

namespace zelmora::agentd {

class ISystemControl {
public:
    virtual ~ISystemControl() = default;

    // False with error set when the service refused or could not be reached.
    virtual bool restart(QString& error) = 0;
    virtual bool turnOff(QString& error) = 0;

    enum class ClockResult {
        Set,
        AutomaticSync, // the computer syncs its clock itself and refuses a manual time
        Failed,
    };
    // Sets the clock to utc (a UTC time).
    virtual ClockResult setClock(const QDateTime& utc, QString& error) = 0;
};

} // namespace zelmora::agentd
