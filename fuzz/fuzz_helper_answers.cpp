// The console's reader of the ICMP helper's answers on any input: the bytes
// arrive on the socket the console holds to its helper. Checked against a
// plain split at LF: each complete line up to the limit comes back as it is;
// the first overlong line (or the end of input) ends the reading, since the
// console then gives the helper up. Every line also goes through the answer
// parser, whose output must read back.

#include "FuzzSupport.h"

#include "platform/IcmpHelperProcess.h"
#include "platform/IcmpHelperProtocol.h"

#include <QByteArrayList>

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace zelmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size < 65536 ? size : 65536));
    const int readEnd = fuzz::socketHolding(input);

    IcmpHelperProcess console;
    console.adopt(readEnd);
    QByteArrayList lines = input.split('\n');
    lines.removeLast();
    for (const QByteArray& expected : lines) {
        QByteArray line;
        const bool got = console.readLine(&line, 1000);
        if (expected.size() > icmphelper::MaxLine) {
            FUZZ_CHECK(!got);
            return 0;
        }
        FUZZ_CHECK(got && line == expected);
        if (const auto result = icmphelper::parseResult(line))
            FUZZ_CHECK(icmphelper::parseResult(icmphelper::formatResult(*result)).has_value());
    }
    QByteArray line;
    FUZZ_CHECK(!console.readLine(&line, 1000));
    return 0; // the console closes its end
}
