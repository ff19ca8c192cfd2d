// Agent replies on any input: bytes through the line channel in chunks (the
// first byte picks their size), every line through every reply parser.

#include "FuzzSupport.h"

#include "agent/LineChannel.h"
#include "agent/Protocol.h"
#include "base/AnsiCodec.h"
#include "base/Errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace zelmora;
using namespace zelmora::protocol;

namespace {

void parseAll(const QByteArray& bytes)
{
    const QString line = ansi::decode(bytes);
    const Greeting g = parseGreeting(line);
    // The name is the reply from its third character on; only an empty reply
    // leaves the password flag alone.
    FUZZ_CHECK(line.size() < 3 ? g.name.isEmpty() : g.name == line.mid(2));
    FUZZ_CHECK(line.isEmpty() == !g.passwordRequired.has_value());
    FUZZ_CHECK(windowCaption(g.name).startsWith(kCaptionPrefix));
    const DeviceStates s = parseStatus(line);
    FUZZ_CHECK((line.size() >= 4) == (s[DeviceClass::FlashWrite] != DeviceState::Unknown));
    // The exact check never accepts what the case-blind one refuses.
    FUZZ_CHECK(!isRestartAccepted(line) || isDeviceCommandOk(line));
    FUZZ_CHECK(!isPasswordAccepted(line) || line == kPasswordOk);
    (void)isTimeError(line);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 16;
    LineChannel channel;
    for (std::size_t at = 1; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        channel.feed(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
        // An over-long line fails once and is dropped to its LF; the lines after
        // it are read as they are, so reading goes on after the error. Every
        // call consumes bytes or returns nothing, so this loop ends.
        for (;;) {
            const qsizetype before = channel.pending();
            try {
                const auto line = channel.takeLine();
                if (!line)
                    break;
                FUZZ_CHECK(line->size() <= LineChannel::kMaxLineLength);
                FUZZ_CHECK(!line->contains('\n'));
                parseAll(*line);
            } catch (const TransportError&) {
                FUZZ_CHECK(channel.pending() < before);
            }
        }
        // All lines taken, the stream is between two lines exactly when the
        // last byte was an LF: what the client relies on to tell a line under
        // way from a clean stream before it sends a command.
        FUZZ_CHECK(channel.inLine() == (data[at + n - 1] != '\n'));
        // Bytes waiting for their LF stay bounded.
        FUZZ_CHECK(channel.pending() <= LineChannel::kMaxLineLength + 1 + static_cast<qsizetype>(chunk));
    }
    parseAll(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
