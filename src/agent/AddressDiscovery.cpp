#include "agent/AddressDiscovery.h"

#include "base/AddressText.h"
#include "base/ProgramState.h"

#include <utility>

namespace zelmora {

namespace {
// Longest name the resolver is given; a longer one would have to be cut, and
// a cut name is some other computer's name.
constexpr qsizetype MaxHostNameLength = 255;
} // namespace

AddressDiscovery::AddressDiscovery(std::shared_ptr<INameResolver> resolver, std::shared_ptr<IMacLookup> macLookup)
    : m_resolver(std::move(resolver)), m_macLookup(std::move(macLookup))
{
}

bool AddressDiscovery::ResolveHostAddress(const QString& name, QString& address) const
{
    if (!m_resolver || name.isEmpty() || name.size() > MaxHostNameLength || name.contains(QChar(0)))
        return false;
    try {
        QString found;
        if (!m_resolver->resolveFirstIPv4(name, found) || found.isEmpty())
            return false;
        address = found;
        return true;
    } catch (...) {
        // The callers report an unreachable computer; nothing more to say here.
        return false;
    }
}

QString AddressDiscovery::LookupMacAddress(const QString& address) const
{
    if (!m_macLookup || address.isEmpty())
        return NoMacText;
    try {
        return formatMacText(m_macLookup->hardwareAddress(address));
    } catch (...) {
        return NoMacText;
    }
}

AddressDiscovery::Presence AddressDiscovery::LookupPresence(const QString& address) const
{
    Presence p;
    if (PresenceCheckMode() == PresenceCheck::RoutedByConnect && m_macLookup && !address.isEmpty()) {
        IMacLookup::Route route = IMacLookup::Route::OnLink;
        try {
            route = m_macLookup->routeTo(address);
        } catch (...) {
            route = IMacLookup::Route::OnLink;
        }
        if (route == IMacLookup::Route::ViaRouter) {
            p.present = true;
            p.provenByConnect = true;
            return p;
        }
    }
    p.mac = LookupMacAddress(address);
    p.present = p.mac != NoMacText;
    return p;
}

void AddressDiscovery::Opr_IP(QString& address, bool& resolved) const
{
    const QString name = ConnectionState::snapshot().CurrentName;
    QString found;
    resolved = ResolveHostAddress(name, found);
    if (!resolved)
        return;
    address = found;
    ConnectionState::update([&found](ConnectionValues& v) { v.CurrentIP = found; });
}

void AddressDiscovery::Opr_MAC(QString& mac, bool& found) const
{
    const Presence p = LookupPresence(ConnectionState::snapshot().CurrentIP);
    mac = p.mac;
    found = p.present;
}

} // namespace zelmora
