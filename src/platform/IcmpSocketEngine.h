#pragma once
// ICMP echo over a socket this process opens itself: an unprivileged ping
// socket (SOCK_DGRAM, IPPROTO_ICMP) or a raw socket (SOCK_RAW, needs
// CAP_NET_RAW). Also used by the privileged helper.

#include "platform/IcmpEngine.h"

#include <netinet/in.h>

#include <cstdint>
#include <vector>

namespace zelmora {

class IcmpSocketEngine : public IIcmpEngine {
public:
    enum class Mode { PingSocket, Raw };
    explicit IcmpSocketEngine(Mode mode);
    ~IcmpSocketEngine() override;
    IcmpSocketEngine(const IcmpSocketEngine&) = delete;
    IcmpSocketEngine& operator=(const IcmpSocketEngine&) = delete;

    QString open(bool* notPermitted) override;
    EchoResult echo(const EchoRequest& request) override;
    void close() override;
    QString method() const override;

private:
    EchoResult echoPingSocket(const EchoRequest& request);
    EchoResult echoRaw(const EchoRequest& request);
    void drainErrors();
    // Sends one request; false, with *failed made an error, when it cannot.
    bool sendEcho(const std::vector<std::uint8_t>& packet, const sockaddr_in& to, EchoResult* failed);

    Mode m_mode;
    int m_fd = -1;
    std::uint16_t m_identifier = 0;
};

} // namespace zelmora
