#include "platform/IcmpDestinationRule.h"

namespace zelmora::icmphelper {

bool refusesDestination(std::uint32_t destination)
{
    const std::uint32_t first = destination >> 24;
    return first == 0                     // 0.0.0.0/8: "this network", delivered locally
           || first == 127                // 127.0.0.0/8: loopback
           || (first & 0xF0) == 0xE0      // 224.0.0.0/4: multicast
           || destination == 0xFFFFFFFFu; // the limited broadcast, whatever the socket's options
}

} // namespace zelmora::icmphelper
