#pragma once
// MAC lookup through the kernel's neighbour table (rtnetlink); no privilege
// needed.
//
// 1. The address must be strict dotted IPv4 (inet_pton): "10.1", "010.0.0.1"
//    or a trailing blank give nothing, rather than some other computer.
// 2. The kernel's route decides: an own address gives its interface's MAC
//    (127.0.0.1 sits on lo, all zeros); a route through a gateway, a
//    broadcast, multicast or unreachable destination gives nothing at once,
//    because no neighbour entry for it would ever appear.
// 3. On-link: listen for neighbour events, send one UDP byte to port 9 (the
//    discard service) to make the kernel ask by ARP, and read the single
//    neighbour entry until it has a link-layer address or FAILED, or the cap:
//    mcast_solicit x retrans_time_ms of the interface + 500 ms, 1..10 s.
//    A cached entry (STALE, DELAY, PROBE) counts as an answer; the TCP connect
//    that follows is the final check.

#include "platform/IMacLookup.h"

#include <memory>

namespace zelmora {

class NetlinkMacLookup : public IMacLookup {
public:
    QByteArray hardwareAddress(const QString& address) override;
    // One RTM_GETROUTE: a gateway in the answer means ViaRouter; an own
    // address or a direct unicast route means OnLink.
    Route routeTo(const QString& address) override;
};

std::shared_ptr<IMacLookup> systemMacLookup();

} // namespace zelmora
