#include "platform/Resolver.h"

#include "base/AddressText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace zelmora {

bool SystemNameResolver::resolveFirstIPv4(const QString& name, QString& address)
{
    const QByteArray node = name.toUtf8();
    if (node.isEmpty() || node.contains('\0'))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One entry per address instead of one per socket type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(node.constData(), nullptr, &hints, &list) != 0 || !list)
        return false;
    bool ok = false;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr || ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        std::uint8_t bytes[4];
        std::memcpy(bytes, &sin->sin_addr.s_addr, 4); // network order
        address = formatAddressText(bytes);
        ok = true;
        break;
    }
    ::freeaddrinfo(list);
    return ok;
}

QString SystemNameResolver::reverseLookup(const QString& dotted)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    const QByteArray text = dotted.toLatin1();
    if (dotted.isEmpty() || ::inet_pton(AF_INET, text.constData(), &sin.sin_addr) != 1)
        return {};
    char host[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&sin), sizeof sin, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return {};
    return QString::fromUtf8(host);
}

std::shared_ptr<INameResolver> systemNameResolver()
{
    static const auto resolver = std::make_shared<SystemNameResolver>();
    return resolver;
}

} // namespace zelmora
