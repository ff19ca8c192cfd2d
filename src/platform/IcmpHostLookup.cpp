#include "platform/IcmpHostLookup.h"

#include "platform/Resolver.h"
#include "tools/HostText.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <utility>

namespace zelmora {

IcmpHostLookup::IcmpHostLookup(std::shared_ptr<INameResolver> resolver)
    : m_resolver(resolver ? std::move(resolver) : systemNameResolver())
{
}

HostLookupResult IcmpHostLookup::resolve(const QString& host)
{
    HostLookupResult result;
    QString dotted;
    in_addr a{};
    if (!host.isEmpty() && m_resolver->resolveFirstIPv4(host, dotted) &&
        ::inet_pton(AF_INET, dotted.toLatin1().constData(), &a) == 1) {
        result.address = ntohl(a.s_addr);
        return result;
    }
    result.error = QString::fromLocal8Bit(::gai_strerror(EAI_NONAME));
    return result;
}

std::optional<QString> IcmpHostLookup::reverse(std::uint32_t address)
{
    const QString name = m_resolver->reverseLookup(dottedAddress(address));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace zelmora
