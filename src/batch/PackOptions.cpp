#include "batch/PackOptions.h"

namespace zelmora {
namespace {

// The offset of the Computer option's ticked byte; its choice bytes follow,
// as they follow each device class's (DeviceClassInfo::optionByte).
constexpr int kComputerByte = 12;
constexpr int kSyncTimeByte = 15;

void storeOption(OptionBytes& bytes, int offset, const DeviceOption& option)
{
    const bool first = option.ticked ? option.first : true;
    bytes[offset] = option.ticked ? 1 : 0;
    bytes[offset + 1] = first ? 1 : 0;
    bytes[offset + 2] = first ? 0 : 1;
}

DeviceOption loadOption(const OptionBytes& bytes, int offset)
{
    DeviceOption option;
    option.ticked = bytes[offset] == 1;
    option.first = option.ticked ? bytes[offset + 1] == 1 : true;
    return option;
}

} // namespace

OptionBytes PackOptions::toBytes() const
{
    OptionBytes bytes{};
    for (const DeviceClassInfo& c : kDeviceClasses)
        storeOption(bytes, c.optionByte, device(c.id));
    storeOption(bytes, kComputerByte, computer);
    bytes[kSyncTimeByte] = syncTime ? 1 : 0;
    return bytes;
}

PackOptions PackOptions::fromBytes(const OptionBytes& bytes)
{
    PackOptions options;
    for (const DeviceClassInfo& c : kDeviceClasses)
        options.device(c.id) = loadOption(bytes, c.optionByte);
    options.computer = loadOption(bytes, kComputerByte);
    options.syncTime = bytes[kSyncTimeByte] == 1;
    return options;
}

} // namespace zelmora
