#pragma once
// One device class as the computer enforces it. The kernel's state is the
// truth: blocked() reads it back every time, so a status reply never reports a
// remembered flag that a replugged device or a partition re-read has made
// false.

#include <QString>

namespace zelmora::agentd {

class IDeviceClassControl {
public:
    virtual ~IDeviceClassControl() = default;
    // True when the blocking is in force: every present device of the class is
    // blocked and the rule for devices still to come is armed. False otherwise,
    // also with no device present.
    virtual bool blocked() = 0;
    // Blocks every present device and arms the rule for new ones. False with
    // error set when the kernel refused part of it; what could be blocked is.
    virtual bool block(QString& error) = 0;
    // Lifts the blocking from every present device and disarms the rule.
    virtual bool enable(QString& error) = 0;
};

} // namespace zelmora::agentd
