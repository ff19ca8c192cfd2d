#include "batch/BatchStep.h"

#include "agent/DeviceClasses.h"

#include <array>

namespace zelmora {
namespace {

// The steps that are no device class; the class steps come from the table of
// the device classes (agent/DeviceClasses.h).
const std::array<BatchStepKind, 7> kOtherSteps = {{
    {"resolve", "resolve", ""},
    {"presence", "presence", ""},
    {"connect", "connect", ""},
    {"password", "password", ""},
    {"Synchronize TIME", "clock", "set"},
    {"computer restart", "restart", ""},
    {"computer Turn off", "turn_off", ""},
}};

} // namespace

std::optional<BatchStepKind> batchStepKind(const QString& text)
{
    for (const DeviceClassInfo& c : kDeviceClasses) {
        if (text == QLatin1String(c.stepEnable))
            return BatchStepKind{c.stepEnable, c.key, "enable"};
        if (text == QLatin1String(c.stepDisable))
            return BatchStepKind{c.stepDisable, c.key, "disable"};
    }
    for (const BatchStepKind& kind : kOtherSteps) {
        if (text == QLatin1String(kind.text))
            return kind;
    }
    return std::nullopt;
}

} // namespace zelmora
