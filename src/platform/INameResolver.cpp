#include "platform/INameResolver.h"

#include "base/AddressText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace zelmora {

bool INameResolver::resolveFirstIPv4(const QString& name, QString& address)
{
    const HostLookupResult found = resolve(name);
    if (!found.address)
        return false;
    address = dottedAddress(*found.address);
    return true;
}

QString INameResolver::reverseLookup(const QString& dotted)
{
    in_addr a{};
    if (dotted.isEmpty() || ::inet_pton(AF_INET, dotted.toLatin1().constData(), &a) != 1)
        return {};
    return reverse(ntohl(a.s_addr)).value_or(QString());
}

} // namespace zelmora
