#pragma once
// The system's name resolver, seen from the rest of the console: the connect
// sequence and the batch run turn a computer's name into its address, the
// ping and trace tools also want the system's reason when there is none and
// the name of each hop. The platform library implements it over getaddrinfo
// and getnameinfo (platform/Resolver.h); tests put a scripted one in its place.

#include <QString>

#include <cstdint>
#include <optional>

namespace zelmora {

struct HostLookupResult {
    std::optional<std::uint32_t> address; // first IPv4 address, host byte order
    QString error;                        // the system's text when not found
};

class INameResolver {
public:
    virtual ~INameResolver() = default;

    // The first IPv4 address of `name` in the resolver's order (a hosts file
    // keeps its own order), or the system's text for why there is none. A
    // dotted address resolves to itself.
    virtual HostLookupResult resolve(const QString& name) = 0;
    // The node's registered name, or nothing when no name is registered.
    virtual std::optional<QString> reverse(std::uint32_t address) = 0;

    // resolve() as "%d.%d.%d.%d": false when there is no address (address
    // then untouched).
    bool resolveFirstIPv4(const QString& name, QString& address);
    // reverse() of a dotted IPv4 address; empty when there is no name or the
    // text is not a full dotted address.
    QString reverseLookup(const QString& dotted);
};

} // namespace zelmora
