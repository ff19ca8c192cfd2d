#include "agent/DeviceClasses.h"

#include <algorithm>

namespace zelmora {
namespace {

constexpr bool rowsInOrder()
{
    for (int i = 0; i < kDeviceClassCount; ++i) {
        if (deviceIndex(kDeviceClasses[i].id) != i)
            return false;
    }
    return true;
}
static_assert(rowsInOrder(), "each class's row is at the index of its DeviceClass value");

} // namespace

std::optional<DeviceClass> deviceClassOfKey(QStringView key)
{
    for (const DeviceClassInfo& c : kDeviceClasses) {
        if (key == QLatin1String(c.key))
            return c.id;
    }
    return std::nullopt;
}

std::array<DeviceClass, kDeviceClassCount> deviceRunOrder()
{
    std::array<DeviceClass, kDeviceClassCount> order{};
    for (int i = 0; i < kDeviceClassCount; ++i)
        order[i] = kDeviceClasses[i].id;
    std::sort(order.begin(), order.end(),
              [](DeviceClass a, DeviceClass b) { return deviceClass(a).runOrder < deviceClass(b).runOrder; });
    return order;
}

} // namespace zelmora
