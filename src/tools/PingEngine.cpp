#include "tools/PingEngine.h"

#include "base/AddressText.h"
#include "tools/HostText.h"

#include <utility>

namespace zelmora {

PingEngine::PingEngine(std::shared_ptr<IIcmpProbe> probe, std::shared_ptr<INameResolver> lookup)
    : m_probe(std::move(probe)), m_lookup(std::move(lookup))
{
}

QString PingEngine::replyLine(const EchoResult& result, std::uint16_t sequence)
{
    const bool replied = result.kind == EchoResult::Kind::Reply && result.bytes > 0;
    const int bytes = replied ? result.bytes : 0;
    const QString from = replied ? dottedAddress(result.source) : QStringLiteral("0.0.0.0");
    const int ttl = replied ? result.ttl : 0;
    const int rtt = replied && result.rttMs > 0 ? result.rttMs : 0;
    // A time under one millisecond is written "<1" with no number after it.
    const QString time = rtt == 0 ? QStringLiteral("<1") : QStringLiteral("=%1").arg(rtt);
    return QStringLiteral("%1 bytes from %2: icmp_seq=%3 ttl=%4 time%5 ms")
        .arg(bytes)
        .arg(from)
        .arg(sequence)
        .arg(ttl)
        .arg(time);
}

namespace {

// Ends a run with the three lines the tool writes for every failure.
struct RunFailed {
    bool notPermitted = false;
    QString detail;
};

} // namespace

void PingEngine::run(const QString& typedHost, int count, const std::atomic<bool>& stop, const LineSink& sink)
{
    std::lock_guard<std::mutex> serialise(m_runMutex);
    const QString host = toolHostText(typedHost);
    auto emitLine = [&](const QString& line) {
        if (!stop.load())
            sink(line);
    };

    emitLine(QStringLiteral("Pinging: ") + host + QStringLiteral(".      Please wait !"));
    emitLine(QString());

    bool opened = false;
    std::uint32_t destination = 0;
    int lost = 0;
    try {
        for (int i = 0; i < count; ++i) {
            if (stop.load())
                break;
            if (!opened) {
                // Resolved once, at the first echo, as the echo client would.
                HostLookupResult found = m_lookup ? m_lookup->resolve(host) : HostLookupResult{};
                if (!found.address)
                    throw RunFailed{false, found.error};
                destination = *found.address;
                bool notPermitted = false;
                const QString why = m_probe->open(&notPermitted);
                if (!why.isEmpty())
                    throw RunFailed{notPermitted, why};
                opened = true;
            }
            EchoRequest request;
            request.destination = destination;
            request.ttl = RequestTtl;
            request.timeoutMs = ReceiveTimeoutMs;
            request.payloadBytes = PayloadBytes;
            request.sequence = m_nextSequence.fetch_add(1);
            const EchoResult result = m_probe->echo(request);
            if (result.kind == EchoResult::Kind::Error)
                throw RunFailed{false, result.error};
            if (stop.load())
                break; // the echo in progress ends the run without a line
            const QString line = replyLine(result, request.sequence);
            if (result.kind != EchoResult::Kind::Reply || result.bytes <= 0)
                ++lost;
            emitLine(line);
        }
        if (!stop.load()) {
            emitLine(QString());
            emitLine(QStringLiteral("Ping statistics: "));
            emitLine(QStringLiteral("   Packets: Sent = %1, Received = %2, Lost = %3")
                         .arg(count)
                         .arg(count - lost)
                         .arg(lost));
            emitLine(QString());
        }
    } catch (const RunFailed& failed) {
        if (failed.notPermitted) {
            // Not a name problem: say what is really missing.
            emitLine(QStringLiteral("ICMP echo is not permitted for this user: ") + failed.detail);
            emitLine(QString());
        } else {
            emitLine(QStringLiteral("Ping reguest could not find host ") + host + QStringLiteral("."));
            emitLine(QStringLiteral("Please check the name and try again."));
            emitLine(QString());
        }
    }
    if (opened)
        m_probe->close();
}

} // namespace zelmora
