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
};

} // namespace zelmora
