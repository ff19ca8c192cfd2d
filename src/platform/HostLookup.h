#pragma once
// Name resolution and reverse lookup as the diagnostic tools use them. The
// system implementation lives in the platform library; tests script it.

#include <QString>

#include <cstdint>
#include <optional>

namespace zelmora {

struct HostLookupResult {
    std::optional<std::uint32_t> address; // first IPv4 address, host byte order
    QString error;                        // the system's text when not found
};

class IHostLookup {
public:
    virtual ~IHostLookup() = default;
    virtual HostLookupResult resolve(const QString& host) = 0;
    // The node's name, or nothing when no name is registered.
    virtual std::optional<QString> reverse(std::uint32_t address) = 0;
};

} // namespace zelmora
