#pragma once
// ICMP echo packets: building a request and reading what a raw socket
// receives. Pure functions over bytes, so they are tested and fuzzed without a
// socket.

#include "platform/IcmpProbe.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelmora::icmp {

inline constexpr std::uint8_t TypeEchoReply = 0;
inline constexpr std::uint8_t TypeUnreachable = 3;
inline constexpr std::uint8_t TypeEchoRequest = 8;
inline constexpr std::uint8_t TypeTimeExceeded = 11;
inline constexpr int MaxPayload = 1024;

// RFC 1071 checksum of a byte range.
std::uint16_t checksum(const std::uint8_t* data, std::size_t size);

// An echo request: 8-byte header and `payload` bytes of a fixed pattern, with
// its checksum filled in (a ping socket overwrites identifier and checksum).
std::vector<std::uint8_t> buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, int payload);

// What a raw ICMP socket received (IP header included) means for the echo
// (identifier, sequence) sent to destination: a reply, a router's time
// exceeded report, an unreachable report (kind NoAnswer), or nothing of ours.
// rttMs is left 0; the caller measures it.
std::optional<EchoResult> readRawPacket(const std::uint8_t* data, std::size_t size, std::uint16_t identifier,
                                        std::uint16_t sequence, std::uint32_t destination);

} // namespace zelmora::icmp
