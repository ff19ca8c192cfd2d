#pragma once
// The run logic of the ping tool: the lines a run writes, in order, from an
// echo probe and a name lookup that are handed in. One engine serves every run
// of the window; its sequence numbers go on from one run to the next.

#include "platform/INameResolver.h"
#include "platform/IcmpProbe.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace zelmora {

class PingEngine {
public:
    using LineSink = std::function<void(const QString&)>;

    static constexpr int ReceiveTimeoutMs = 1000;
    static constexpr int PayloadBytes = 32;
    static constexpr int RequestTtl = 128;
    static constexpr std::uint16_t FirstSequence = 1;

    PingEngine(std::shared_ptr<IIcmpProbe> probe, std::shared_ptr<INameResolver> lookup);

    // One run over `count` echoes to the host typed by the user. Every line
    // goes to sink, in order. `stop` is read before each echo; once it is set
    // no further line is written. A run waits for one still in progress (the
    // probe serves one run at a time). Thread-safe.
    void run(const QString& typedHost, int count, const std::atomic<bool>& stop, const LineSink& sink);

    // "%d bytes from %s: icmp_seq=%d ttl=%d time%s%d ms" of one echo; a
    // request without a reply gives byte count 0 and "0.0.0.0".
    static QString replyLine(const EchoResult& result, std::uint16_t sequence);

    std::uint16_t nextSequence() const { return m_nextSequence.load(); }

private:
    std::shared_ptr<IIcmpProbe> m_probe;
    std::shared_ptr<INameResolver> m_lookup;
    std::mutex m_runMutex;
    std::atomic<std::uint16_t> m_nextSequence{FirstSequence};
};

} // namespace zelmora
