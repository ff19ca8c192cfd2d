#include "tools/TraceEngine.h"

#include "base/AddressText.h"
#include "tools/HostText.h"

#include <optional>
#include <utility>

namespace zelmora {

namespace {
const QString crlf = QStringLiteral("\r\n");
const QString unknownName = QStringLiteral("Unknown");
} // namespace

TraceEngine::TraceEngine(std::shared_ptr<IIcmpProbe> probe, std::shared_ptr<INameResolver> lookup,
                         std::shared_ptr<IClock> clock)
    : m_probe(std::move(probe)), m_lookup(std::move(lookup)), m_clock(std::move(clock))
{
}

QString TraceEngine::reverseName(std::uint32_t address)
{
    const std::optional<QString> name = m_lookup ? m_lookup->reverse(address) : std::nullopt;
    if (!name || name->isEmpty())
        return unknownName;
    return *name;
}

TraceEngine::Outcome TraceEngine::run(const QString& typedHost, int hopLimit, const PieceSink& sink,
                                      const std::atomic<bool>* abandon)
{
    const QString host = toolHostText(typedHost);
    const HostLookupResult found = m_lookup ? m_lookup->resolve(host) : HostLookupResult{};
    if (!found.address) {
        sink(found.error + crlf);
        return Outcome::ResolveFailed;
    }
    const std::uint32_t destination = *found.address;

    bool notPermitted = false;
    const QString why = m_probe->open(&notPermitted);
    if (!why.isEmpty()) {
        sink((notPermitted ? QStringLiteral("ICMP echo is not permitted for this user: ") : QString()) + why + crlf);
        return Outcome::OpenFailed;
    }

    sink(QStringLiteral("Tracing rout to ") + host + QStringLiteral(" [") + dottedAddress(destination) +
         QStringLiteral("]") + crlf);
    sink(QStringLiteral("over maximum of hops: %1:").arg(hopLimit) + crlf);

    int hop = 0;
    // Whether the last probe was answered by the destination. A plain flag: with
    // an optional here GCC's optimiser warns of a read of the empty value.
    bool reached = false;
    while (!reached && hop < hopLimit) {
        ++hop;
        std::optional<std::uint32_t> remembered;
        for (int probe = 0; probe < ProbesPerHop; ++probe) {
            if (abandon && abandon->load()) {
                m_probe->close();
                return Outcome::Complete;
            }
            EchoRequest request;
            request.destination = destination;
            request.ttl = hop;
            request.timeoutMs = ProbeTimeoutMs;
            request.payloadBytes = 0;
            request.sequence = m_nextSequence++;
            const std::int64_t before = m_clock->tickMs();
            const EchoResult result = m_probe->echo(request);
            if (result.kind == EchoResult::Kind::Error) {
                // Not a silent hop: the trace cannot go on. The hop line begun
                // is ended before the system's text.
                m_probe->close();
                sink((probe > 0 ? crlf : QString()) + result.error + crlf);
                return Outcome::SendFailed;
            }
            QString text;
            if (result.answered()) {
                reached = result.source == destination;
                remembered = result.source;
                text = QStringLiteral("%1 ms").arg(m_clock->tickMs() - before, 6);
            } else {
                reached = false;
                text = QStringLiteral("    *    ");
            }
            if (probe == 0)
                text = QStringLiteral("%1: %2").arg(hop, 3).arg(text);
            sink(text);
        }
        QString node;
        if (remembered) {
            const QString dotted = dottedAddress(*remembered);
            const QString name = reverseName(*remembered);
            node = name != unknownName ? name + QStringLiteral("[") + dotted + QStringLiteral("]") : dotted;
        } else {
            node = QStringLiteral("Request timed out.");
        }
        sink(QStringLiteral("  ") + node + crlf);
    }
    m_probe->close();
    sink(QStringLiteral("Trace complete.") + crlf);
    return Outcome::Complete;
}

} // namespace zelmora
