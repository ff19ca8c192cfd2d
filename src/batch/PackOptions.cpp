#include "batch/PackOptions.h"

namespace zelmora {
namespace {

// The five options with radios, in file order, with the offset of their
// ticked byte; the choice bytes follow it.
struct Slot {
    DeviceOption PackOptions::*member;
    int offset;
};
constexpr Slot kSlots[] = {
    {&PackOptions::cdrom, 0},     {&PackOptions::fdd, 3},       {&PackOptions::flash, 6},
    {&PackOptions::flashRead, 9}, {&PackOptions::computer, 12},
};
constexpr int kSyncTimeByte = 15;

} // namespace

OptionBytes PackOptions::toBytes() const
{
    OptionBytes bytes{};
    for (const Slot& slot : kSlots) {
        const DeviceOption& option = this->*slot.member;
        const bool first = option.ticked ? option.first : true;
        bytes[slot.offset] = option.ticked ? 1 : 0;
        bytes[slot.offset + 1] = first ? 1 : 0;
        bytes[slot.offset + 2] = first ? 0 : 1;
    }
    bytes[kSyncTimeByte] = syncTime ? 1 : 0;
    return bytes;
}

PackOptions PackOptions::fromBytes(const OptionBytes& bytes)
{
    PackOptions options;
    for (const Slot& slot : kSlots) {
        DeviceOption& option = options.*slot.member;
        option.ticked = bytes[slot.offset] == 1;
        option.first = option.ticked ? bytes[slot.offset + 1] == 1 : true;
    }
    options.syncTime = bytes[kSyncTimeByte] == 1;
    return options;
}

} // namespace zelmora
