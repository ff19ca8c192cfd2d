#include "platform/MacLookup.h"

#include <QFile>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

namespace zelmora {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How long one netlink request may take before it counts as no answer.
constexpr int NetlinkReplyTimeoutMs = 1000;
// Re-read the entry at least this often, in case an event was missed.
constexpr int RecheckIntervalMs = 200;
constexpr int MinCapMs = 1000;
constexpr int MaxCapMs = 10000;

std::atomic<std::uint32_t> nextSequence{1};

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openNetlink(std::uint32_t groups)
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A netlink request: header, family message, then attributes.
class Request {
public:
    Request(std::uint16_t type, const void* body, std::size_t bodyLen) : m_buf(NLMSG_SPACE(bodyLen), 0)
    {
        auto* nh = header();
        nh->nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(bodyLen));
        nh->nlmsg_type = type;
        nh->nlmsg_flags = NLM_F_REQUEST;
        nh->nlmsg_seq = nextSequence.fetch_add(1);
        std::memcpy(NLMSG_DATA(nh), body, bodyLen);
    }
    void addAttribute(std::uint16_t type, const void* data, std::size_t len)
    {
        const std::size_t at = NLMSG_ALIGN(header()->nlmsg_len);
        m_buf.resize(at + RTA_SPACE(len), 0);
        auto* rta = reinterpret_cast<rtattr*>(m_buf.data() + at);
        rta->rta_type = type;
        rta->rta_len = static_cast<std::uint16_t>(RTA_LENGTH(len));
        std::memcpy(RTA_DATA(rta), data, len);
        header()->nlmsg_len = static_cast<std::uint32_t>(at + RTA_SPACE(len));
    }
    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(m_buf.data()); }
    std::uint32_t sequence() { return header()->nlmsg_seq; }

private:
    std::vector<char> m_buf;
};

// Sends a request and returns the copy of the first reply message with its
// sequence number: the answer, or an NLMSG_ERROR. Nothing on timeout.
std::optional<std::vector<char>> exchange(int fd, Request& req)
{
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, req.header(), req.header()->nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return std::nullopt;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(NetlinkReplyTimeoutMs);
    alignas(nlmsghdr) char buf[16384];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        int len = static_cast<int>(n);
        for (auto* nh = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(nh, len); nh = NLMSG_NEXT(nh, len)) {
            if (nh->nlmsg_seq != req.sequence())
                continue;
            const auto* start = reinterpret_cast<const char*>(nh);
            return std::vector<char>(start, start + nh->nlmsg_len);
        }
    }
}

// The negative errno of an NLMSG_ERROR reply, 0 for any other message.
int replyError(const std::vector<char>& msg)
{
    const auto* nh = reinterpret_cast<const nlmsghdr*>(msg.data());
    if (nh->nlmsg_type != NLMSG_ERROR)
        return 0;
    if (nh->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
        return -EPROTO;
    const auto* err = reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(nh));
    return err->error != 0 ? err->error : -ENOENT;
}

struct RouteInfo {
    unsigned char type = RTN_UNSPEC;
    int outInterface = 0;
    bool viaGateway = false;
};

std::optional<RouteInfo> kernelRoute(int fd, const in_addr& dst)
{
    rtmsg rt{};
    rt.rtm_family = AF_INET;
    rt.rtm_dst_len = 32;
    Request req(RTM_GETROUTE, &rt, sizeof rt);
    req.addAttribute(RTA_DST, &dst, sizeof dst);
    const auto reply = exchange(fd, req);
    if (!reply || replyError(*reply) != 0)
        return std::nullopt;
    const auto* nh = reinterpret_cast<const nlmsghdr*>(reply->data());
    if (nh->nlmsg_type != RTM_NEWROUTE || nh->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return std::nullopt;
    const auto* msg = reinterpret_cast<const rtmsg*>(NLMSG_DATA(nh));
    RouteInfo info;
    info.type = msg->rtm_type;
    int len = static_cast<int>(RTM_PAYLOAD(nh));
    for (auto* a = RTM_RTA(msg); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
            std::memcpy(&info.outInterface, RTA_DATA(a), sizeof(int));
        else if (a->rta_type == RTA_GATEWAY)
            info.viaGateway = true;
    }
    return info;
}

enum class NeighbourAnswer { Found, Gone, Pending };

// Reads the one neighbour entry of dst on the interface.
NeighbourAnswer readNeighbour(int fd, const in_addr& dst, int ifindex, QByteArray& lladdr)
{
    ndmsg nd{};
    nd.ndm_family = AF_INET;
    nd.ndm_ifindex = ifindex;
    Request req(RTM_GETNEIGH, &nd, sizeof nd);
    req.addAttribute(NDA_DST, &dst, sizeof dst);
    const auto reply = exchange(fd, req);
    if (!reply)
        return NeighbourAnswer::Pending;
    const int err = replyError(*reply);
    if (err == -ENOENT)
        return NeighbourAnswer::Pending; // not made yet
    if (err != 0)
        return NeighbourAnswer::Gone;
    const auto* nh = reinterpret_cast<const nlmsghdr*>(reply->data());
    if (nh->nlmsg_type != RTM_NEWNEIGH || nh->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg)))
        return NeighbourAnswer::Pending;
    const auto* msg = reinterpret_cast<const ndmsg*>(NLMSG_DATA(nh));
    QByteArray found;
    int len = static_cast<int>(nh->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
    for (auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(NLMSG_DATA(nh)) + NLMSG_ALIGN(sizeof(ndmsg)));
         RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        if (a->rta_type == NDA_LLADDR)
            found = QByteArray(static_cast<const char*>(RTA_DATA(a)), static_cast<qsizetype>(RTA_PAYLOAD(a)));
    }
    const auto state = msg->ndm_state;
    if (state & (NUD_FAILED | NUD_NOARP))
        return NeighbourAnswer::Gone;
    if ((state & (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT)) && !found.isEmpty()) {
        lladdr = found;
        return NeighbourAnswer::Found;
    }
    return NeighbourAnswer::Pending; // INCOMPLETE: the kernel is still asking
}

// The hardware address of the interface that owns a local address.
QByteArray ownInterfaceAddress(const in_addr& addr)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QByteArray owner;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == addr.s_addr) {
            owner = i->ifa_name;
            break;
        }
    }
    QByteArray mac;
    for (const ifaddrs* i = list; i && !owner.isEmpty(); i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_PACKET && owner == i->ifa_name) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            const int n = std::min<int>(ll->sll_halen, sizeof ll->sll_addr);
            mac = QByteArray(reinterpret_cast<const char*>(ll->sll_addr), n);
            break;
        }
    }
    ::freeifaddrs(list);
    return mac;
}

int readNeighbourSetting(const QByteArray& ifname, const char* setting, int fallback)
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/neigh/%1/%2").arg(QString::fromLatin1(ifname), QLatin1String(setting)));
    if (!f.open(QIODevice::ReadOnly))
        return fallback;
    bool ok = false;
    const int v = f.readAll().trimmed().toInt(&ok);
    return ok && v >= 0 ? v : fallback;
}

int giveUpAfterMs(int ifindex)
{
    char name[IF_NAMESIZE] = {};
    if (!::if_indextoname(static_cast<unsigned>(ifindex), name))
        return MaxCapMs;
    const QByteArray ifname(name);
    const long long solicit = readNeighbourSetting(ifname, "mcast_solicit", 3);
    const long long retrans = readNeighbourSetting(ifname, "retrans_time_ms", 1000);
    return static_cast<int>(std::clamp<long long>(solicit * retrans + 500, MinCapMs, MaxCapMs));
}

// One byte to the discard port: an unconnected UDP send makes the kernel
// resolve the neighbour (a connect() alone does not).
void triggerResolution(const in_addr& dst)
{
    Fd udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!udp.valid())
        return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr = dst;
    const char byte = 0;
    // A failure here (an entry that just failed) changes nothing: the entry
    // tells the outcome.
    (void)::sendto(udp.get(), &byte, 1, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Drains pending neighbour events; true when there were any.
bool drainEvents(int fd)
{
    alignas(nlmsghdr) char buf[8192];
    bool any = false;
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0)
        any = true;
    return any;
}

} // namespace

QByteArray NetlinkMacLookup::hardwareAddress(const QString& address)
{
    in_addr dst{};
    const QByteArray text = address.toLatin1();
    if (address.isEmpty() || address.size() > 15 || ::inet_pton(AF_INET, text.constData(), &dst) != 1)
        return {};

    Fd requests(openNetlink(0));
    if (!requests.valid())
        return {};
    const auto route = kernelRoute(requests.get(), dst);
    if (!route)
        return {};
    if (route->type == RTN_LOCAL)
        return ownInterfaceAddress(dst);
    if (route->type != RTN_UNICAST || route->viaGateway || route->outInterface <= 0)
        return {};

    // Subscribe before triggering so no change of the entry goes unseen.
    Fd events(openNetlink(RTMGRP_NEIGH));
    QByteArray mac;
    switch (readNeighbour(requests.get(), dst, route->outInterface, mac)) {
    case NeighbourAnswer::Found:
        return mac;
    case NeighbourAnswer::Gone:
    case NeighbourAnswer::Pending:
        break;
    }

    triggerResolution(dst);
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(giveUpAfterMs(route->outInterface));
    for (;;) {
        const auto answer = readNeighbour(requests.get(), dst, route->outInterface, mac);
        if (answer == NeighbourAnswer::Found)
            return mac;
        if (answer == NeighbourAnswer::Gone)
            return {};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return {};
        const int wait = static_cast<int>(std::min<long long>(left, RecheckIntervalMs));
        if (events.valid()) {
            pollfd p{events.get(), POLLIN, 0};
            if (::poll(&p, 1, wait) > 0)
                drainEvents(events.get());
        } else {
            ::usleep(static_cast<useconds_t>(wait) * 1000);
        }
    }
}

IMacLookup::Route NetlinkMacLookup::routeTo(const QString& address)
{
    in_addr dst{};
    const QByteArray text = address.toLatin1();
    if (address.isEmpty() || address.size() > 15 || ::inet_pton(AF_INET, text.constData(), &dst) != 1)
        return Route::None;
    Fd requests(openNetlink(0));
    if (!requests.valid())
        return Route::OnLink;
    const auto route = kernelRoute(requests.get(), dst);
    if (!route)
        return Route::None;
    if (route->type == RTN_LOCAL)
        return Route::OnLink;
    if (route->type != RTN_UNICAST || route->outInterface <= 0)
        return Route::None;
    return route->viaGateway ? Route::ViaRouter : Route::OnLink;
}

std::shared_ptr<IMacLookup> systemMacLookup()
{
    static const auto lookup = std::make_shared<NetlinkMacLookup>();
    return lookup;
}

} // namespace zelmora
