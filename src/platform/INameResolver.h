#pragma once
// The system's name resolver, seen from the core. The platform library
// implements it (platform/Resolver.h); tests put a scripted one in its place.

#include <QString>

namespace zelmora {

class INameResolver {
public:
    virtual ~INameResolver() = default;
    // The first IPv4 address of `name` as "%d.%d.%d.%d", or false when the
    // name cannot be resolved or has no IPv4 address (address then untouched).
    // A dotted address resolves to itself.
    virtual bool resolveFirstIPv4(const QString& name, QString& address) = 0;
    // The registered name of a dotted IPv4 address; empty when there is none
    // or the text is not an address.
    virtual QString reverseLookup(const QString& dotted) = 0;
};

} // namespace zelmora
