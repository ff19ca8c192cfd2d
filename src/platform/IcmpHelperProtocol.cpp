#include "platform/IcmpHelperProtocol.h"

#include <arpa/inet.h>

#include <QList>

namespace zelmora::icmphelper {

namespace {

// A plain decimal: digits only, no sign, no leading zero, within [low, high].
std::optional<long> number(const QByteArray& field, long low, long high)
{
    if (field.isEmpty() || field.size() > 6)
        return std::nullopt;
    for (char c : field)
        if (c < '0' || c > '9')
            return std::nullopt;
    if (field.size() > 1 && field[0] == '0')
        return std::nullopt;
    const long value = field.toLong();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> dotted(const QByteArray& field)
{
    if (field.size() > 15)
        return std::nullopt;
    in_addr a{};
    if (::inet_pton(AF_INET, field.constData(), &a) != 1)
        return std::nullopt;
    return ntohl(a.s_addr);
}

QByteArray dottedText(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text);
}

QList<QByteArray> fields(const QByteArray& line)
{
    if (line.size() > MaxLine)
        return {};
    for (char c : line)
        if (c < 0x20 || c > 0x7E)
            return {};
    return line.split(' ');
}

} // namespace

QByteArray sanitizeText(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += (u >= 0x20 && u <= 0x7E) ? char(u) : '?';
        if (out.size() >= MaxLine - 10)
            break;
    }
    return out;
}

QByteArray formatRequest(const EchoRequest& r)
{
    return "ECHO " + dottedText(r.destination) + ' ' + QByteArray::number(r.ttl) + ' ' +
           QByteArray::number(r.timeoutMs) + ' ' + QByteArray::number(r.sequence) + ' ' +
           QByteArray::number(r.payloadBytes);
}

std::optional<EchoRequest> parseRequest(const QByteArray& line, QString* why)
{
    auto fail = [&](const char* text) -> std::optional<EchoRequest> {
        if (why)
            *why = QString::fromLatin1(text);
        return std::nullopt;
    };
    const QList<QByteArray> f = fields(line);
    if (f.size() != 6 || f[0] != "ECHO")
        return fail("malformed request");
    const auto destination = dotted(f[1]);
    if (!destination)
        return fail("bad address");
    const auto ttl = number(f[2], 1, 255);
    const auto timeout = number(f[3], 1, MaxTimeoutMs);
    const auto seq = number(f[4], 0, 65535);
    const auto payload = number(f[5], 0, 1024);
    if (!ttl || !timeout || !seq || !payload)
        return fail("field out of range");
    EchoRequest r;
    r.destination = *destination;
    r.ttl = int(*ttl);
    r.timeoutMs = int(*timeout);
    r.sequence = std::uint16_t(*seq);
    r.payloadBytes = int(*payload);
    return r;
}

QByteArray formatResult(const EchoResult& r)
{
    switch (r.kind) {
    case EchoResult::Kind::Reply:
        return "REPLY " + dottedText(r.source) + ' ' + QByteArray::number(r.bytes) + ' ' + QByteArray::number(r.ttl) +
               ' ' + QByteArray::number(r.sequence) + ' ' + QByteArray::number(r.rttMs);
    case EchoResult::Kind::TimeExceeded:
        return "EXCEEDED " + dottedText(r.source) + ' ' + QByteArray::number(r.rttMs);
    case EchoResult::Kind::NoAnswer:
        return "NONE";
    case EchoResult::Kind::Error:
        break;
    }
    return "ERROR " + sanitizeText(r.error);
}

std::optional<EchoResult> parseResult(const QByteArray& line)
{
    const QList<QByteArray> f = fields(line);
    if (f.isEmpty())
        return std::nullopt;
    EchoResult r;
    if (f[0] == "NONE" && f.size() == 1) {
        r.kind = EchoResult::Kind::NoAnswer;
        return r;
    }
    if (f[0] == "ERROR" && line.size() > 6) {
        r.kind = EchoResult::Kind::Error;
        r.error = QString::fromLatin1(line.mid(6));
        return r;
    }
    if (f[0] == "EXCEEDED" && f.size() == 3) {
        const auto source = dotted(f[1]);
        const auto rtt = number(f[2], 0, MaxTimeoutMs);
        if (!source || !rtt)
            return std::nullopt;
        r.kind = EchoResult::Kind::TimeExceeded;
        r.source = *source;
        r.rttMs = int(*rtt);
        return r;
    }
    if (f[0] == "REPLY" && f.size() == 6) {
        const auto source = dotted(f[1]);
        const auto bytes = number(f[2], 1, 65535);
        const auto ttl = number(f[3], 0, 255);
        const auto seq = number(f[4], 0, 65535);
        const auto rtt = number(f[5], 0, MaxTimeoutMs);
        if (!source || !bytes || !ttl || !seq || !rtt)
            return std::nullopt;
        r.kind = EchoResult::Kind::Reply;
        r.source = *source;
        r.bytes = int(*bytes);
        r.ttl = int(*ttl);
        r.sequence = std::uint16_t(*seq);
        r.rttMs = int(*rtt);
        return r;
    }
    return std::nullopt;
}

} // namespace zelmora::icmphelper
