#pragma once
// One ICMP echo, as the ping and trace logic needs it. The operating-system side
// (ping socket, raw socket or the privileged helper) implements this in the
// platform library; tests script it.

#include <QString>

#include <cstdint>

namespace zelmora {

struct EchoRequest {
    std::uint32_t destination = 0; // IPv4 address, host byte order
    int ttl = 64;                  // 1..255
    int timeoutMs = 1000;
    std::uint16_t sequence = 0;
    int payloadBytes = 32; // data after the 8-byte ICMP header
};

struct EchoResult {
    enum class Kind {
        Reply,        // echo reply from the destination
        TimeExceeded, // a router on the way reported the time to live ran out
        NoAnswer,     // nothing usable within the timeout
        Error,        // the echo could not be attempted
    };
    Kind kind = Kind::NoAnswer;
    std::uint32_t source = 0; // replying node, host byte order (0 when none)
    int bytes = 0;            // whole datagram received, IP header included
    int ttl = 0;              // time to live of the reply
    std::uint16_t sequence = 0;
    int rttMs = 0;
    QString error; // for Kind::Error

    bool answered() const { return kind == Kind::Reply || kind == Kind::TimeExceeded; }
};

class IIcmpProbe {
public:
    virtual ~IIcmpProbe() = default;
    // Prepares the engine (opens the socket or starts the helper). Returns an
    // empty text on success, otherwise why ICMP cannot be used. *notPermitted
    // is set when the reason is that this user may not send ICMP at all.
    virtual QString open(bool* notPermitted) = 0;
    // One echo; blocks at most about request.timeoutMs.
    virtual EchoResult echo(const EchoRequest& request) = 0;
    virtual void close() = 0;
};

} // namespace zelmora
