#pragma once
// The system's name resolver (getaddrinfo / getnameinfo, IPv4 only).

#include "platform/INameResolver.h"

#include <memory>

namespace zelmora {

class SystemNameResolver : public INameResolver {
public:
    // getaddrinfo, IPv4. Dotted text resolves to itself, including the short
    // and octal forms the C library accepts ("10.1" is 10.0.0.1). A failure
    // carries the system's text: "Temporary failure in name resolution" when
    // no name server answers is not the same news as an unknown name.
    HostLookupResult resolve(const QString& name) override;
    // getnameinfo with NI_NAMEREQD. Each call may wait the resolver's full
    // timeout when a DNS server is silent.
    std::optional<QString> reverse(std::uint32_t address) override;
};

std::shared_ptr<INameResolver> systemNameResolver();

} // namespace zelmora
