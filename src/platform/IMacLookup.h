#pragma once
// Asks the network for the hardware address of an IPv4 address (the presence
// test before connecting). The platform library implements it with the
// kernel's neighbour table (platform/MacLookup.h); tests script it.

#include <QByteArray>
#include <QString>

namespace zelmora {

class IMacLookup {
public:
    virtual ~IMacLookup() = default;
    // The link-layer address bytes answered for `address` (dotted text), in
    // the order the network gives them; empty when nothing answered or the
    // text is not a usable address. Blocks until an answer or the kernel's
    // give-up time (a few seconds).
    virtual QByteArray hardwareAddress(const QString& address) = 0;

    // How the kernel's route table reaches `address`: on the local link (ARP
    // can answer), through a router (no ARP answer can ever come), or not at
    // all (no route, a malformed text, broadcast and the like). A lookup that
    // cannot tell says OnLink, which leaves the ARP proof to decide.
    enum class Route { OnLink, ViaRouter, None };
    virtual Route routeTo(const QString& address)
    {
        (void)address;
        return Route::OnLink;
    }
};

} // namespace zelmora
