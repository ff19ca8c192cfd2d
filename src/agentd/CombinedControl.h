#pragma once
// One device class made of several controls (the CD-ROM class: optical drives
// on USB and the others): blocked when all of them are, blocked and enabled
// through all of them.

#include "agentd/DeviceClassControl.h"

#include <QList>

namespace zelmora::agentd {

class CombinedControl : public IDeviceClassControl {
public:
    explicit CombinedControl(QList<IDeviceClassControl*> parts) : m_parts(std::move(parts)) {}

    bool blocked() override
    {
        for (IDeviceClassControl* p : m_parts) {
            if (!p->blocked())
                return false;
        }
        return true;
    }
    bool block(QString& error) override
    {
        bool ok = true;
        for (IDeviceClassControl* p : m_parts)
            ok = p->block(error) && ok;
        return ok;
    }
    bool enable(QString& error) override
    {
        bool ok = true;
        for (IDeviceClassControl* p : m_parts)
            ok = p->enable(error) && ok;
        return ok;
    }

private:
    QList<IDeviceClassControl*> m_parts;
};

} // namespace zelmora::agentd
