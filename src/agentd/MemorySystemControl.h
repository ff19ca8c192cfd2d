#pragma once
// Restart, turn off and the clock, recorded and never carried out: the dry
// run of the agent, and tests.

#include "agentd/SystemControl.h"

#include <QStringList>

#include <mutex>

namespace zelmora::agentd {

class MemorySystemControl : public ISystemControl {
public:
    bool restart(QString& error) override;
    bool turnOff(QString& error) override;
    ClockResult setClock(const QDateTime& utc, QString& error) override;

    // What was asked, one text each: "restart", "turn off", "clock <ISO time>".
    QStringList calls() const;
    // Refuse every request from now on (clock: as automatic sync does).
    void setRefuse(bool refuse);

private:
    mutable std::mutex m_mutex;
    QStringList m_calls;
    bool m_refuse = false;
};

} // namespace zelmora::agentd
