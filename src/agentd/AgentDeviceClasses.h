#pragma once
// The four device classes as the agent holds them: where each stands in the
// status reply and under which key its wanted state is stored.

#include "agent/Protocol.h"

#include <array>

namespace zelmora::agentd {

struct AgentDeviceClass {
    protocol::DeviceClass device;
    int statusPosition;   // in the "4#status" reply: FDD, CD-ROM, flash, flash writing
    const char* stateKey; // in the wanted-state file
    const char* name;     // in the journal
};

// In the order of protocol::DeviceClass.
inline constexpr std::array<AgentDeviceClass, 4> kAgentDeviceClasses{{
    {protocol::DeviceClass::CdRom, 1, "cdrom", "CD-ROM"},
    {protocol::DeviceClass::Fdd, 0, "floppy", "floppy"},
    {protocol::DeviceClass::Flash, 2, "usb-storage", "USB flash"},
    {protocol::DeviceClass::FlashWrite, 3, "usb-write", "USB write"},
}};

inline constexpr int classIndex(protocol::DeviceClass device) { return static_cast<int>(device); }

} // namespace zelmora::agentd
