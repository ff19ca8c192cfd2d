#include "enrol/ScanRange.h"

#include "base/Messages.h"

#include <QStringList>

#include <optional>

namespace zelmora {
namespace {

// Strict dotted quad: four decimal parts 0..255, nothing else.
std::optional<quint32> parseAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 value = 0;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return std::nullopt;
        int v = 0;
        for (QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            v = v * 10 + (c.unicode() - '0');
        }
        if (v > 255)
            return std::nullopt;
        value = (value << 8) | static_cast<quint32>(v);
    }
    return value;
}

// Why no computer can have this address, or nothing.
std::optional<ExtraMsg> refusal(quint32 a)
{
    const quint32 first = a >> 24;
    if (first == 127)
        return ExtraMsg::ScanLoopback;
    if (first >= 224 && first <= 239)
        return ExtraMsg::ScanMulticast;
    if (first == 0 || first >= 240)
        return ExtraMsg::ScanNoHost;
    return std::nullopt;
}

ScanRange failed(ExtraMsg id)
{
    ScanRange r;
    r.error = extraMessage(id);
    return r;
}

} // namespace

QString ipv4Text(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}

ScanRange parseScanRange(const QString& input)
{
    const QString text = input.trimmed();
    quint64 first = 0;
    quint64 last = 0;
    bool network = false;
    if (const qsizetype slash = text.indexOf(QLatin1Char('/')); slash >= 0) {
        const std::optional<quint32> base = parseAddress(text.left(slash));
        bool ok = false;
        const int bits = text.mid(slash + 1).toInt(&ok);
        if (!base || !ok || bits < 0 || bits > 32 || text.mid(slash + 1).contains(QLatin1Char('+')))
            return failed(ExtraMsg::ScanBadRange);
        const quint64 size = quint64{1} << (32 - bits);
        first = *base & ~(size - 1);
        last = first + size - 1;
        network = bits <= 30;
    } else if (const qsizetype dash = text.indexOf(QLatin1Char('-')); dash >= 0) {
        const std::optional<quint32> from = parseAddress(text.left(dash).trimmed());
        QString to = text.mid(dash + 1).trimmed();
        if (!from)
            return failed(ExtraMsg::ScanBadRange);
        if (!to.contains(QLatin1Char('.')))
            to = ipv4Text(*from).section(QLatin1Char('.'), 0, 2) + QLatin1Char('.') + to;
        const std::optional<quint32> until = parseAddress(to);
        if (!until || *until < *from)
            return failed(ExtraMsg::ScanBadRange);
        first = *from;
        last = *until;
    } else if (const std::optional<quint32> one = parseAddress(text)) {
        first = last = *one;
    } else {
        return failed(ExtraMsg::ScanBadRange);
    }
    if (last - first + 1 > ScanMaxAddresses + (network ? 2 : 0)) {
        ScanRange r;
        r.error = extraMessage(ExtraMsg::ScanTooLarge).arg(ScanMaxAddresses);
        return r;
    }
    ScanRange r;
    for (quint64 a = first; a <= last; ++a) {
        const quint32 address = static_cast<quint32>(a);
        if (const std::optional<ExtraMsg> why = refusal(address))
            return failed(*why);
        if (network ? (a == first || a == last) : (first != last && ((address & 0xFF) == 0 || (address & 0xFF) == 255)))
            continue;
        r.addresses.append(address);
    }
    return r;
}

} // namespace zelmora
