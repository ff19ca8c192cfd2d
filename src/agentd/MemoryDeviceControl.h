#pragma once
// A device class held in memory: for a dry run of the agent, where nothing of
// the computer is changed, and for tests of everything above the kernel.

#include "agentd/DeviceClassControl.h"

#include <atomic>

namespace zelmora::agentd {

class MemoryDeviceControl : public IDeviceClassControl {
public:
    bool blocked() override { return m_blocked.load(); }
    bool block(QString& error) override;
    bool enable(QString& error) override;

    // The next block or enable fails with this text (empty: they succeed).
    void failWith(const QString& error);
    // How many times block() was asked for (re-applying counts).
    int blockCalls() const { return m_blockCalls.load(); }

private:
    std::atomic<bool> m_blocked{false};
    std::atomic<int> m_blockCalls{0};
    std::atomic<bool> m_fail{false};
    QString m_error; // written before m_fail is set
};

} // namespace zelmora::agentd
