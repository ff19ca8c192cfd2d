// The ICMP helper's request reader on any input: the bytes arrive on a socket
// as on the helper's standard input, and what the reader gives is checked
// against a plain split at LF: one result per complete line, an overlong line
// refused as such, every other line parsed as the protocol's parser would.

#include "FuzzSupport.h"

#include "platform/IcmpHelperProtocol.h"
#include "platform/IcmpRequestReader.h"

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

    icmphelper::RequestReader reader(readEnd);
    QByteArrayList lines = input.split('\n');
    lines.removeLast(); // the part after the last LF is no line
    for (const QByteArray& line : lines) {
        EchoRequest request;
        QString why;
        const auto read = reader.next(&request, &why);
        FUZZ_CHECK(read != icmphelper::RequestReader::Read::End);
        if (line.size() > icmphelper::MaxLine) {
            FUZZ_CHECK(read == icmphelper::RequestReader::Read::Invalid && why == QLatin1String("line too long"));
            continue;
        }
        const auto expected = icmphelper::parseRequest(line);
        FUZZ_CHECK(expected.has_value() == (read == icmphelper::RequestReader::Read::Request));
        if (expected) {
            FUZZ_CHECK(icmphelper::formatRequest(request) == line);
        } else {
            // The helper's answer to it is one line the console can read.
            EchoResult error;
            error.kind = EchoResult::Kind::Error;
            error.error = why;
            const QByteArray answer = icmphelper::formatResult(error);
            FUZZ_CHECK(!answer.contains('\n') && answer.size() <= icmphelper::MaxLine);
            FUZZ_CHECK(icmphelper::parseResult(answer).has_value());
        }
    }
    EchoRequest request;
    QString why;
    FUZZ_CHECK(reader.next(&request, &why) == icmphelper::RequestReader::Read::End);
    ::close(readEnd);
    return 0;
}
