#pragma once
// The logic of one route trace: the pieces of log text it writes, in order,
// from an echo probe, a name lookup and a tick clock that are handed in.

#include "platform/Clock.h"
#include "platform/INameResolver.h"
#include "platform/IcmpProbe.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace zelmora {

class TraceEngine {
public:
    // Each piece is appended to the log unchanged; line ends are CRLF.
    using PieceSink = std::function<void(const QString&)>;

    static constexpr int ProbesPerHop = 3;
    static constexpr int ProbeTimeoutMs = 5000;

    enum class Outcome {
        Complete,      // "Trace complete." was written
        ResolveFailed, // the host was not found; the window goes back to idle
        OpenFailed,    // ICMP could not be used at all
        SendFailed,    // a probe could not be sent; the window goes back to idle
    };

    TraceEngine(std::shared_ptr<IIcmpProbe> probe, std::shared_ptr<INameResolver> lookup,
                std::shared_ptr<IClock> clock);

    // One trace to the host typed by the user (a leading "http://" dropped),
    // at most hopLimit hops. `abandon`, when given and set, ends the trace
    // before its next probe without further output (used only at exit).
    Outcome run(const QString& typedHost, int hopLimit, const PieceSink& sink,
                const std::atomic<bool>* abandon = nullptr);

    // The name of a node for the hop line: its registered name, or "Unknown".
    QString reverseName(std::uint32_t address);

private:
    std::shared_ptr<IIcmpProbe> m_probe;
    std::shared_ptr<INameResolver> m_lookup;
    std::shared_ptr<IClock> m_clock;
    std::uint16_t m_nextSequence = 1;
};

} // namespace zelmora
