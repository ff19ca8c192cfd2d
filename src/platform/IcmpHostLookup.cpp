#include "platform/IcmpHostLookup.h"

#include "platform/Resolver.h"
#include "tools/HostText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zelmora {

namespace {

QString unknownNameText() { return QString::fromLocal8Bit(::gai_strerror(EAI_NONAME)); }

// The first IPv4 address in the resolver's order, or the system's own text for
// why there is none: "Temporary failure in name resolution" when no name server
// answers is not the same news as an unknown name.
HostLookupResult resolveWithSystem(const QString& host)
{
    HostLookupResult result;
    const QByteArray node = host.toUtf8();
    if (node.isEmpty() || node.contains('\0')) {
        result.error = unknownNameText();
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address
    addrinfo* list = nullptr;
    errno = 0;
    const int rc = ::getaddrinfo(node.constData(), nullptr, &hints, &list);
    const int err = errno;
    if (rc != 0) {
        result.error = rc == EAI_SYSTEM && err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                                                    : QString::fromLocal8Bit(::gai_strerror(rc));
        return result;
    }
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr && ai->ai_addrlen >= sizeof(sockaddr_in)) {
            result.address = ntohl(reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(list);
    if (!result.address)
        result.error = unknownNameText();
    return result;
}

} // namespace

IcmpHostLookup::IcmpHostLookup(std::shared_ptr<INameResolver> resolver) : m_resolver(std::move(resolver)) {}

HostLookupResult IcmpHostLookup::resolve(const QString& host)
{
    if (!m_resolver)
        return resolveWithSystem(host);
    // A resolver handed in says only whether a name was found.
    HostLookupResult result;
    QString dotted;
    in_addr a{};
    if (!host.isEmpty() && m_resolver->resolveFirstIPv4(host, dotted) &&
        ::inet_pton(AF_INET, dotted.toLatin1().constData(), &a) == 1) {
        result.address = ntohl(a.s_addr);
        return result;
    }
    result.error = unknownNameText();
    return result;
}

std::optional<QString> IcmpHostLookup::reverse(std::uint32_t address)
{
    const QString name = (m_resolver ? m_resolver : systemNameResolver())->reverseLookup(dottedAddress(address));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace zelmora
