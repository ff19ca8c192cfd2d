#pragma once
// The six device options of a batch run, and their sixteen-byte form in the
// first record of a selection or macro file.

#include "agent/DeviceClasses.h"

#include <array>
#include <cstdint>

namespace zelmora {

// One option with a radio pair: ticked or not, and which of the two radios is
// selected (first = Enable, or Restart for the Computer option).
struct DeviceOption {
    bool ticked = false;
    bool first = true;

    friend bool operator==(const DeviceOption&, const DeviceOption&) = default;
};

using OptionBytes = std::array<std::uint8_t, 16>;

struct PackOptions {
    // One option per device class, in the order of kDeviceClasses
    // (sCheckBox1..4, sRadioButton1..8).
    std::array<DeviceOption, kDeviceClassCount> devices{};
    DeviceOption computer; // sCheckBox5, sRadioButton9 (Restart) / 10 (Turn off)
    bool syncTime = false; // sCheckBox6

    DeviceOption& device(DeviceClass c) { return devices[deviceIndex(c)]; }
    const DeviceOption& device(DeviceClass c) const { return devices[deviceIndex(c)]; }

    friend bool operator==(const PackOptions&, const PackOptions&) = default;

    // Writer's rule: an unticked option is stored as 0, 1, 0 whatever radio is
    // selected; a ticked one as 1 and its radio pair (exactly one choice byte 1).
    OptionBytes toBytes() const;
    // Reader's rule: only the ticked bytes (0, 3, 6, 9, 12, 15) and the first
    // choice bytes (1, 4, 7, 10, 13) are looked at. An option whose ticked byte
    // is not 1 comes back unticked with its first radio selected.
    static PackOptions fromBytes(const OptionBytes& bytes);
};

} // namespace zelmora
