#pragma once
// Name resolution and reverse lookup for the ping and trace tools, over the
// console's name resolver (the system's by default).

#include "platform/HostLookup.h"
#include "platform/INameResolver.h"

#include <memory>

namespace zelmora {

class IcmpHostLookup : public IHostLookup {
public:
    // Without a resolver handed in, names go to the system's resolver and a
    // failure carries the system's text for that failure; a resolver handed in
    // only tells found from not found, reported as an unknown name.
    explicit IcmpHostLookup(std::shared_ptr<INameResolver> resolver = nullptr);
    HostLookupResult resolve(const QString& host) override;
    std::optional<QString> reverse(std::uint32_t address) override;

private:
    std::shared_ptr<INameResolver> m_resolver;
};

} // namespace zelmora
