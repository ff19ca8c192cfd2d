#include "platform/IcmpSocketEngine.h"

#include "platform/IcmpPacket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace zelmora {

namespace {

using SteadyClock = std::chrono::steady_clock;

int elapsedMs(SteadyClock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

std::uint16_t nextIdentifier()
{
    // Unique per engine of this process, mixed with the process id so two
    // consoles (or a console and its helper) do not take each other's replies.
    static std::atomic<std::uint16_t> counter{0};
    return static_cast<std::uint16_t>(::getpid() * 31 + counter.fetch_add(1) * 7919);
}

} // namespace

IcmpSocketEngine::IcmpSocketEngine(Mode mode) : m_mode(mode) {}

IcmpSocketEngine::~IcmpSocketEngine() { close(); }

QString IcmpSocketEngine::method() const
{
    if (m_fd < 0)
        return {};
    return m_mode == Mode::PingSocket ? QStringLiteral("ping socket") : QStringLiteral("raw socket");
}

QString IcmpSocketEngine::open(bool* notPermitted)
{
    if (notPermitted)
        *notPermitted = false;
    close();
    const int type = m_mode == Mode::PingSocket ? SOCK_DGRAM : SOCK_RAW;
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        const int err = errno;
        if (notPermitted)
            *notPermitted = err == EACCES || err == EPERM;
        return errnoText(err);
    }
    const int on = 1;
    if (m_mode == Mode::PingSocket) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            const int err = errno;
            ::close(fd);
            return errnoText(err);
        }
        ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(fd, IPPROTO_IP, IP_RECVOPTS, &on, sizeof on);
    } else {
        // Only what can answer an echo reaches us; the host's other ICMP does not.
        icmp_filter filter{};
        filter.data = ~((1U << icmp::TypeEchoReply) | (1U << icmp::TypeUnreachable) | (1U << icmp::TypeTimeExceeded));
        ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
    m_fd = fd;
    m_identifier = nextIdentifier();
    return {};
}

void IcmpSocketEngine::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

EchoResult IcmpSocketEngine::echo(const EchoRequest& request)
{
    if (m_fd < 0) {
        EchoResult r;
        r.kind = EchoResult::Kind::Error;
        r.error = QStringLiteral("the ICMP socket is not open");
        return r;
    }
    return m_mode == Mode::PingSocket ? echoPingSocket(request) : echoRaw(request);
}

void IcmpSocketEngine::drainErrors()
{
    // An unread error from an earlier probe would make the next send fail.
    char buffer[512];
    char control[512];
    for (int i = 0; i < 64; ++i) {
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (::recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            break;
    }
}

bool IcmpSocketEngine::sendEcho(const std::vector<std::uint8_t>& packet, const sockaddr_in& to, EchoResult* failed)
{
    // The kernel may hand an earlier probe's pending error to this send and
    // clear it in doing so; a second try tells that apart from a send that
    // cannot be made at all.
    int attempts = 0;
    for (;;) {
        if (::sendto(m_fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            return true;
        const int err = errno;
        if (err == EINTR || ++attempts < 2)
            continue;
        // A request that never left this machine (no route, a prohibiting
        // route, no buffer) is a failure of the run, not a silent host.
        failed->kind = EchoResult::Kind::Error;
        failed->error = errnoText(err);
        return false;
    }
}

EchoResult IcmpSocketEngine::echoPingSocket(const EchoRequest& request)
{
    EchoResult none;
    none.kind = EchoResult::Kind::NoAnswer;
    none.sequence = request.sequence;

    drainErrors();
    const int ttl = request.ttl;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    const std::vector<std::uint8_t> packet = icmp::buildEchoRequest(0, request.sequence, request.payloadBytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(request.destination);
    const auto sent = SteadyClock::now();
    if (!sendEcho(packet, to, &none))
        return none;

    std::uint8_t buffer[2048];
    char control[1024];
    for (;;) {
        const int left = request.timeoutMs - elapsedMs(sent);
        if (left <= 0)
            return none;
        pollfd p{m_fd, POLLIN | POLLERR, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return none;

        const bool errorQueue = (p.revents & POLLERR) != 0;
        iovec iov{buffer, sizeof buffer};
        sockaddr_in from{};
        msghdr msg{};
        msg.msg_name = &from;
        msg.msg_namelen = sizeof from;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(m_fd, &msg, errorQueue ? MSG_ERRQUEUE | MSG_DONTWAIT : MSG_DONTWAIT);
        if (got < 0)
            continue;
        const int rtt = elapsedMs(sent);

        if (errorQueue) {
            // The kernel hands back our own echo with the report attached.
            if (got < 8 || buffer[0] != icmp::TypeEchoRequest || ((buffer[6] << 8) | buffer[7]) != request.sequence)
                continue;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                    continue;
                sock_extended_err ee;
                std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
                if (ee.ee_origin != SO_EE_ORIGIN_ICMP)
                    continue;
                if (ee.ee_type == ICMP_TIME_EXCEEDED) {
                    sockaddr_in offender;
                    std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))),
                                sizeof offender);
                    EchoResult r;
                    r.kind = EchoResult::Kind::TimeExceeded;
                    r.source = ntohl(offender.sin_addr.s_addr);
                    r.sequence = request.sequence;
                    r.rttMs = rtt;
                    return r;
                }
                return none; // unreachable: no answer to count
            }
            continue;
        }

        if (got < 8 || buffer[0] != icmp::TypeEchoReply || ((buffer[6] << 8) | buffer[7]) != request.sequence)
            continue; // a late reply to an earlier probe
        EchoResult r;
        r.kind = EchoResult::Kind::Reply;
        r.source = ntohl(from.sin_addr.s_addr);
        r.sequence = request.sequence;
        r.rttMs = rtt;
        int options = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP)
                continue;
            if (c->cmsg_type == IP_TTL) {
                int value = 0;
                std::memcpy(&value, CMSG_DATA(c), sizeof value);
                r.ttl = value;
            } else if (c->cmsg_type == IP_RECVOPTS || c->cmsg_type == IP_OPTIONS) {
                options = static_cast<int>(c->cmsg_len - CMSG_LEN(0));
            }
        }
        // The ping socket strips the IP header; count it back in.
        r.bytes = 20 + options + static_cast<int>(got);
        return r;
    }
}

EchoResult IcmpSocketEngine::echoRaw(const EchoRequest& request)
{
    EchoResult none;
    none.kind = EchoResult::Kind::NoAnswer;
    none.sequence = request.sequence;

    const int ttl = request.ttl;
    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    const std::vector<std::uint8_t> packet =
        icmp::buildEchoRequest(m_identifier, request.sequence, request.payloadBytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(request.destination);
    const auto sent = SteadyClock::now();
    if (!sendEcho(packet, to, &none))
        return none;

    std::uint8_t buffer[2048];
    for (;;) {
        const int left = request.timeoutMs - elapsedMs(sent);
        if (left <= 0)
            return none;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return none;
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            continue;
        std::optional<EchoResult> r =
            icmp::readRawPacket(buffer, std::size_t(got), m_identifier, request.sequence, request.destination);
        if (!r)
            continue; // someone else's ICMP
        r->rttMs = elapsedMs(sent);
        return *r;
    }
}

} // namespace zelmora
