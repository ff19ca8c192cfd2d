#include "agent/TlsPins.h"

#include <QCryptographicHash>

namespace zelmora::tls {

bool isFingerprint(QByteArrayView text)
{
    if (text.size() != kFingerprintHexLength)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

QByteArray sha256Hex(QByteArrayView der) { return QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex(); }

namespace {

bool isHostText(const QString& host)
{
    if (host.isEmpty())
        return false;
    for (QChar c : host) {
        if (c.isSpace() || c == u':' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

std::optional<int> parsePortText(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<HostPort> parseHostPort(const QString& text, int defaultPort)
{
    const qsizetype colon = text.lastIndexOf(u':');
    HostPort hp;
    if (colon < 0) {
        hp.host = text;
        hp.port = defaultPort;
    } else {
        hp.host = text.left(colon);
        const std::optional<int> port = parsePortText(QStringView(text).mid(colon + 1));
        if (!port)
            return std::nullopt;
        hp.port = *port;
    }
    if (!isHostText(hp.host) || hp.port < 1 || hp.port > 65535)
        return std::nullopt;
    return hp;
}

qsizetype PinBook::indexOf(const QString& host, int port) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const PinEntry& e = m_entries[i];
        if (e.port == port && e.host.compare(host, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QByteArray> PinBook::find(const QString& host, int port) const
{
    const qsizetype i = indexOf(host, port);
    if (i < 0)
        return std::nullopt;
    return m_entries[i].sha256Hex;
}

std::optional<QByteArray> PinBook::findFor(const QString& address, const QString& name, int port) const
{
    if (!address.isEmpty()) {
        if (auto pin = find(address, port))
            return pin;
    }
    if (!name.isEmpty())
        return find(name, port);
    return std::nullopt;
}

void PinBook::set(const QString& host, int port, const QByteArray& sha256Hex)
{
    const qsizetype i = indexOf(host, port);
    if (i >= 0)
        m_entries[i].sha256Hex = sha256Hex;
    else
        m_entries.append(PinEntry{host, port, sha256Hex});
}

bool PinBook::remove(const QString& host, int port)
{
    const qsizetype i = indexOf(host, port);
    if (i < 0)
        return false;
    m_entries.removeAt(i);
    return true;
}

ParsedPins parsePins(QByteArrayView text)
{
    ParsedPins parsed;
    int lineNo = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf('\n', pos);
        if (end < 0)
            end = text.size();
        QByteArrayView line = text.sliced(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArrayView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        const auto fail = [&](const char* why) {
            parsed.errors << QStringLiteral("line %1: %2").arg(lineNo).arg(QLatin1String(why));
        };
        const qsizetype blank = trimmed.indexOf(' ');
        if (blank < 0) {
            fail("no fingerprint after the computer");
            continue;
        }
        const QByteArrayView who = trimmed.first(blank);
        const QByteArrayView hex = trimmed.sliced(blank + 1).trimmed();
        const QString whoText = QString::fromUtf8(who);
        const std::optional<HostPort> hp = who.contains(':') ? parseHostPort(whoText, 0) : std::nullopt;
        if (!hp) {
            fail("the computer is not address-or-name:port");
            continue;
        }
        if (!isFingerprint(hex)) {
            fail("the fingerprint is not 64 lowercase hex digits");
            continue;
        }
        if (parsed.book.find(hp->host, hp->port)) {
            fail("the computer is pinned twice");
            continue;
        }
        parsed.book.set(hp->host, hp->port, hex.toByteArray());
    }
    return parsed;
}

QByteArray formatPins(const PinBook& book)
{
    QByteArray out;
    for (const PinEntry& e : book.entries())
        out += e.host.toUtf8() + ':' + QByteArray::number(e.port) + ' ' + e.sha256Hex + '\n';
    return out;
}

} // namespace zelmora::tls
