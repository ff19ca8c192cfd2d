#pragma once
// An echo probe, a name lookup and a clock that tests script, so the tools'
// output can be checked line for line without a network.

#include "platform/Clock.h"
#include "platform/INameResolver.h"
#include "platform/IcmpProbe.h"

#include <QMap>
#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace zelmora::test {

inline std::uint32_t ip(int a, int b, int c, int d)
{
    return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

class FakeClock : public IClock {
public:
    std::int64_t tickMs() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    QDateTime nowUtc() override { return QDateTime::fromMSecsSinceEpoch(tickMs(), Qt::UTC); }
    void advance(std::int64_t ms)
    {
        std::lock_guard lock(m_mutex);
        m_now += ms;
    }

private:
    std::mutex m_mutex;
    std::int64_t m_now = 100000;
};

inline EchoResult reply(std::uint32_t from, int bytes, int ttl, int rtt)
{
    EchoResult r;
    r.kind = EchoResult::Kind::Reply;
    r.source = from;
    r.bytes = bytes;
    r.ttl = ttl;
    r.rttMs = rtt;
    return r;
}
inline EchoResult exceeded(std::uint32_t router, int rtt)
{
    EchoResult r;
    r.kind = EchoResult::Kind::TimeExceeded;
    r.source = router;
    r.rttMs = rtt;
    return r;
}
inline EchoResult silence()
{
    EchoResult r;
    r.kind = EchoResult::Kind::NoAnswer;
    return r;
}
inline EchoResult failure(const QString& text)
{
    EchoResult r;
    r.kind = EchoResult::Kind::Error;
    r.error = text;
    return r;
}

// Answers echoes from a script; once the script is used up, from `fallback`.
// Each answer advances the clock (when given) by its round-trip time, or by
// the request's timeout when nothing answered.
class ScriptedProbe : public IIcmpProbe {
public:
    explicit ScriptedProbe(FakeClock* clock = nullptr) : m_clock(clock) {}

    QString openError;
    bool openDenied = false;
    std::deque<EchoResult> script;
    std::function<EchoResult(const EchoRequest&)> fallback;
    std::vector<EchoRequest> requests;
    int opens = 0;
    int closes = 0;
    std::function<void(const EchoRequest&)> onEcho; // runs inside echo()

    QString open(bool* notPermitted) override
    {
        ++opens;
        if (notPermitted)
            *notPermitted = openDenied;
        return openError;
    }
    EchoResult echo(const EchoRequest& request) override
    {
        requests.push_back(request);
        if (onEcho)
            onEcho(request);
        EchoResult r;
        if (!script.empty()) {
            r = script.front();
            script.pop_front();
        } else if (fallback) {
            r = fallback(request);
        } else {
            r = silence();
        }
        r.sequence = request.sequence;
        if (m_clock)
            m_clock->advance(r.answered() ? r.rttMs : request.timeoutMs);
        return r;
    }
    void close() override { ++closes; }

private:
    FakeClock* m_clock;
};

class ScriptedLookup : public INameResolver {
public:
    QMap<QString, std::uint32_t> names;
    QMap<std::uint32_t, QString> reverseNames;
    QStringList asked;

    HostLookupResult resolve(const QString& host) override
    {
        asked << host;
        HostLookupResult r;
        if (names.contains(host))
            r.address = names.value(host);
        else
            r.error = QStringLiteral("Name or service not known");
        return r;
    }
    std::optional<QString> reverse(std::uint32_t address) override
    {
        if (reverseNames.contains(address))
            return reverseNames.value(address);
        return std::nullopt;
    }
};

} // namespace zelmora::test
