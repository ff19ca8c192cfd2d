#pragma once
// Turning a computer's name into its address and testing that it is on the
// network (its MAC address answers), on the program-wide connection state.
// Used from the connect worker and the batch runner, one at a time. None of
// the operations throws: a failure is a false flag or NoMacText.

#include "base/AddressText.h"
#include "platform/IMacLookup.h"
#include "platform/INameResolver.h"

#include <QString>

#include <memory>

namespace zelmora {

class AddressDiscovery {
public:
    AddressDiscovery(std::shared_ptr<INameResolver> resolver, std::shared_ptr<IMacLookup> macLookup);

    // True and the first IPv4 address of `name`; false (address untouched)
    // when it cannot be resolved. A dotted address resolves to itself.
    bool ResolveHostAddress(const QString& name, QString& address) const;

    // The MAC text of the computer answering at `address`, or NoMacText.
    QString LookupMacAddress(const QString& address) const;

    // The presence test of one address under the PresenceCheck setting.
    struct Presence {
        QString mac = NoMacText; // NoMacText also for a computer behind a router
        bool present = false;
        // Present only by the route: the TCP connect that follows is the proof,
        // and a failed connect means the computer is unavailable.
        bool provenByConnect = false;
    };
    Presence LookupPresence(const QString& address) const;

    // Resolves CurrentName. On success the address goes to `address` and to
    // CurrentIP; on failure CurrentIP and `address` stay as they were.
    void Opr_IP(QString& address, bool& resolved) const;

    // Looks up the MAC text of CurrentIP: `mac` receives it whatever it is;
    // found tells whether it differs from NoMacText (or, with the routed
    // presence check, whether the address lies behind a router).
    void Opr_MAC(QString& mac, bool& found) const;

private:
    std::shared_ptr<INameResolver> m_resolver;
    std::shared_ptr<IMacLookup> m_macLookup;
};

} // namespace zelmora
