#include "platform/IcmpPacket.h"

namespace zelmora::icmp {

namespace {

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Length of a well-formed IPv4 header at data, or 0.
std::size_t ipHeaderLength(const std::uint8_t* data, std::size_t size)
{
    if (size < 20 || (data[0] >> 4) != 4)
        return 0;
    const std::size_t ihl = std::size_t(data[0] & 0x0F) * 4;
    if (ihl < 20 || ihl > size)
        return 0;
    return ihl;
}

} // namespace

std::uint16_t checksum(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < size; i += 2)
        sum += be16(data + i);
    if (i < size)
        sum += std::uint32_t(data[i]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::vector<std::uint8_t> buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, int payload)
{
    if (payload < 0)
        payload = 0;
    if (payload > MaxPayload)
        payload = MaxPayload;
    std::vector<std::uint8_t> packet(8 + std::size_t(payload), 0);
    packet[0] = TypeEchoRequest;
    packet[4] = std::uint8_t(identifier >> 8);
    packet[5] = std::uint8_t(identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    for (int i = 0; i < payload; ++i)
        packet[8 + std::size_t(i)] = std::uint8_t('a' + i % 23);
    const std::uint16_t sum = checksum(packet.data(), packet.size());
    packet[2] = std::uint8_t(sum >> 8);
    packet[3] = std::uint8_t(sum);
    return packet;
}

std::optional<EchoResult> readRawPacket(const std::uint8_t* data, std::size_t size, std::uint16_t identifier,
                                        std::uint16_t sequence, std::uint32_t destination)
{
    const std::size_t ihl = ipHeaderLength(data, size);
    if (ihl == 0 || data[9] != 1 /* ICMP */ || size < ihl + 8)
        return std::nullopt;
    const std::uint8_t* icmpHeader = data + ihl;
    const std::uint32_t source = be32(data + 12);
    const std::uint8_t type = icmpHeader[0];

    if (type == TypeEchoReply) {
        if (be16(icmpHeader + 4) != identifier || be16(icmpHeader + 6) != sequence || source != destination)
            return std::nullopt;
        EchoResult r;
        r.kind = EchoResult::Kind::Reply;
        r.source = source;
        r.bytes = static_cast<int>(size);
        r.ttl = data[8];
        r.sequence = sequence;
        return r;
    }
    if (type != TypeTimeExceeded && type != TypeUnreachable)
        return std::nullopt;

    // An error report quotes the IP header and the first 8 bytes of our echo.
    const std::uint8_t* inner = icmpHeader + 8;
    const std::size_t innerSize = size - ihl - 8;
    const std::size_t innerIhl = ipHeaderLength(inner, innerSize);
    if (innerIhl == 0 || innerSize < innerIhl + 8 || inner[9] != 1 || be32(inner + 16) != destination)
        return std::nullopt;
    const std::uint8_t* quoted = inner + innerIhl;
    if (quoted[0] != TypeEchoRequest || be16(quoted + 4) != identifier || be16(quoted + 6) != sequence)
        return std::nullopt;
    EchoResult r;
    r.kind = type == TypeTimeExceeded ? EchoResult::Kind::TimeExceeded : EchoResult::Kind::NoAnswer;
    r.source = type == TypeTimeExceeded ? source : 0;
    r.sequence = sequence;
    return r;
}

} // namespace zelmora::icmp
