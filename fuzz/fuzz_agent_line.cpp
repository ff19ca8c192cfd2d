// The agent's line reader on any input, as a hostile console would send it:
// bytes in chunks (the first byte picks their size) through the connection
// session with its line cap, every command carried out on device classes in
// memory. Every reply is whole lines; once the session has ended nothing more
// comes out; nothing grows past the cap.

#include "FuzzSupport.h"

#include "agentd/AgentConversation.h"
#include "agentd/AgentJournal.h"
#include "agentd/AttemptLimiter.h"
#include "agentd/ConnectionSession.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/MemoryDeviceControl.h"
#include "agentd/MemorySystemControl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace zelmora;
using namespace zelmora::agentd;

namespace {

class NoJournal : public IAgentJournal {
public:
    void write(JournalPriority, const QByteArray&, const QString&) override {}
};

class FixedClock : public IClock {
public:
    std::int64_t tickMs() override { return 0; }
    QDateTime nowUtc() override { return {}; }
};

constexpr int kCap = 128;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::array<MemoryDeviceControl, 4> memory;
    DeviceEnforcer devices({&memory[0], &memory[1], &memory[2], &memory[3]}, {});
    MemorySystemControl system;
    FixedClock clock;
    AttemptLimiter limiter(clock, 5, 60000);
    NoJournal journal;
    // No password: every command is carried out (a hash check per line would
    // only slow the fuzzer down; the password path is the same reader).
    AgentContext context{"FUZZ", {}, devices, system, limiter, journal};
    ConnectionSession session(context, "10.0.0.9", kCap);
    const std::size_t chunk = 1 + data[0] % 32;
    for (std::size_t at = 1; at < size; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        const bool endedBefore = session.ended();
        const QByteArray out = session.receive(reinterpret_cast<const char*>(data + at), qsizetype(n));
        if (endedBefore)
            FUZZ_CHECK(out.isEmpty());
        FUZZ_CHECK(out.isEmpty() || out.endsWith("\r\n"));
        for (const QByteArray& line : out.split('\n')) {
            // A reply is one line: no LF inside, and what it echoes is capped.
            FUZZ_CHECK(line.size() <= kCap + 64);
        }
    }
    const QByteArray status = devices.statusText();
    FUZZ_CHECK(status.size() == 4);
    return 0;
}
