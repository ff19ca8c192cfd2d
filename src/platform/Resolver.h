#pragma once
// The system's name resolver (getaddrinfo / getnameinfo, IPv4 only).

#include "platform/INameResolver.h"

#include <memory>

namespace zelmora {

class SystemNameResolver : public INameResolver {
public:
    // The first IPv4 address in the resolver's order (a hosts file keeps its
    // own order). Dotted text resolves to itself, including the short and
    // octal forms the C library accepts ("10.1" is 10.0.0.1).
    bool resolveFirstIPv4(const QString& name, QString& address) override;
    // getnameinfo with NI_NAMEREQD: empty when no name is registered. Each
    // call may wait the resolver's full timeout when a DNS server is silent.
    QString reverseLookup(const QString& dotted) override;
};

std::shared_ptr<INameResolver> systemNameResolver();

} // namespace zelmora
