#pragma once
// Name resolution and reverse lookup for the ping and trace tools, over the
// console's name resolver (the system's by default).

#include "agent/INameResolver.h"
#include "tools/HostLookup.h"

#include <memory>

namespace zelmora {

class IcmpHostLookup : public IHostLookup {
public:
    explicit IcmpHostLookup(std::shared_ptr<INameResolver> resolver = nullptr);
    // On failure the error is the system's text for an unknown name.
    HostLookupResult resolve(const QString& host) override;
    std::optional<QString> reverse(std::uint32_t address) override;

private:
    std::shared_ptr<INameResolver> m_resolver;
};

} // namespace zelmora
