// What reaches the ICMP engine from outside: request lines (read by the
// privileged helper), answer lines (read by the console from the helper) and
// raw packets (read from the network). The first byte picks which.

#include "FuzzSupport.h"

#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpPacket.h"

#include <cstddef>
#include <cstdint>

using namespace zelmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t which = data[0] % 3;
    const std::uint8_t* body = data + 1;
    const std::size_t length = size - 1;
    const QByteArray line(reinterpret_cast<const char*>(body), static_cast<qsizetype>(length));
    if (which == 0) {
        if (const auto request = icmphelper::parseRequest(line)) {
            FUZZ_CHECK(request->ttl >= 1 && request->ttl <= 255);
            FUZZ_CHECK(request->payloadBytes >= 0 && request->payloadBytes <= 1024);
            FUZZ_CHECK(icmphelper::formatRequest(*request) == line); // only the one spelling is accepted
        }
    } else if (which == 1) {
        if (const auto result = icmphelper::parseResult(line))
            FUZZ_CHECK(icmphelper::parseResult(icmphelper::formatResult(*result)).has_value());
    } else {
        if (const auto result = icmp::readRawPacket(body, length, 0x1234, 7, 0x0A4D0201)) {
            if (result->kind == EchoResult::Kind::Reply)
                FUZZ_CHECK(result->bytes == static_cast<int>(length) && result->source == 0x0A4D0201);
        }
    }
    return 0;
}
