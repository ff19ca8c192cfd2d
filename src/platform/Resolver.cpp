#include "platform/Resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace zelmora {

namespace {

QString unknownNameText() { return QString::fromLocal8Bit(::gai_strerror(EAI_NONAME)); }

} // namespace

HostLookupResult SystemNameResolver::resolve(const QString& name)
{
    HostLookupResult result;
    const QByteArray node = name.toUtf8();
    if (node.isEmpty() || node.contains('\0')) {
        result.error = unknownNameText();
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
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

std::optional<QString> SystemNameResolver::reverse(std::uint32_t address)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(address);
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return std::nullopt;
    return QString::fromUtf8(host);
}

std::shared_ptr<INameResolver> systemNameResolver()
{
    static const auto resolver = std::make_shared<SystemNameResolver>();
    return resolver;
}

} // namespace zelmora
