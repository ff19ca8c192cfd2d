#include "base/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace zelmora::ansi {
namespace {

// Creating a converter by name costs about ten times the conversion of a
// whole field, so each code page is turned into tables once: all 256 bytes
// decoded up front, and every character's byte found on first use and kept.
// The tables never go away (a program uses one or two code pages), so a
// reader on any thread can hold one without a lock.
class CodePageTable {
public:
    explicit CodePageTable(const QString& name) : m_name(name), m_converterName(name.toUtf8())
    {
        QByteArray one(1, '\0');
        for (int b = 0; b < 256; ++b) {
            one[0] = static_cast<char>(b);
            QStringDecoder d(m_converterName.constData(), QStringConverter::Flag::Stateless);
            const QString c = d(one);
            if (c.size() != 1) {
                m_singleByte = false;
                break;
            }
            m_decode[static_cast<std::size_t>(b)] = c.at(0).unicode();
        }
        // A byte that decodes alone to one character may still start a longer
        // sequence (UTF-8, double-byte code pages): every pair of bytes must
        // decode to the two characters of its bytes.
        if (m_singleByte) {
            QByteArray pairs;
            pairs.reserve(2 * 256 * 256);
            for (int a = 0; a < 256; ++a)
                for (int b = 0; b < 256; ++b)
                    pairs.append(static_cast<char>(a)).append(static_cast<char>(b));
            QStringDecoder d(m_converterName.constData(), QStringConverter::Flag::Stateless);
            m_singleByte = d(pairs) == viaTable(pairs);
        }
        for (auto& e : m_encode)
            e.store(kUnknown, std::memory_order_relaxed);
    }

    const QString& name() const { return m_name; }

    QString decode(QByteArrayView bytes) const
    {
        if (!m_singleByte) {
            QStringDecoder d(m_converterName.constData(), QStringConverter::Flag::Stateless);
            return d(bytes);
        }
        return viaTable(bytes);
    }

    QByteArray encode(const QString& text) const
    {
        if (!m_singleByte)
            return encodeWithConverter(text);
        QByteArray out(text.size(), Qt::Uninitialized);
        char* to = out.data();
        const QChar* from = text.constData();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = from[i].unicode();
            if (!QChar::isSurrogate(c)) {
                *to++ = byteOf(c);
                continue;
            }
            // A surrogate pair (or a lone surrogate) is one character: one '?'
            // unless the converter itself makes one byte of it.
            const qsizetype len = (QChar::isHighSurrogate(c) && i + 1 < n) ? 2 : 1;
            *to++ = encodeSlow(QStringView(text).mid(i, len));
            i += len - 1;
        }
        out.truncate(to - out.constData());
        return out;
    }

    qsizetype encodeInto(const QString& text, char* out, qsizetype capacity) const
    {
        const qsizetype n = text.size();
        const QChar* from = text.constData();
        qsizetype i = 0;
        if (m_singleByte) {
            // Character by character while no surrogate comes: byte i is
            // character i.
            for (; i < n && i < capacity; ++i) {
                const char16_t c = from[i].unicode();
                if (QChar::isSurrogate(c))
                    break;
                out[i] = byteOf(c);
            }
            if (i == n || i == capacity)
                return i;
        }
        const QByteArray whole = encode(text);
        const qsizetype length = std::min(whole.size(), capacity);
        std::copy_n(whole.constData(), length, out);
        return length;
    }

private:
    static constexpr std::int16_t kUnknown = -1;
    static constexpr std::int16_t kUnmappable = -2;

    QString viaTable(QByteArrayView bytes) const
    {
        QString out(bytes.size(), Qt::Uninitialized);
        char16_t* to = reinterpret_cast<char16_t*>(out.data());
        for (const char b : bytes)
            *to++ = m_decode[static_cast<unsigned char>(b)];
        return out;
    }

    char byteOf(char16_t c) const
    {
        std::int16_t known = m_encode[c].load(std::memory_order_relaxed);
        if (known == kUnknown) {
            const QChar ch(c);
            known = static_cast<std::int16_t>(static_cast<unsigned char>(encodeSlow(QStringView(&ch, 1))));
            if (known == '?' && c != u'?')
                known = kUnmappable;
            m_encode[c].store(known, std::memory_order_relaxed);
        }
        return known == kUnmappable ? '?' : static_cast<char>(known);
    }

    // A code page of more than one byte a character: the converter's bytes,
    // one '?' for each character it cannot hold.
    QByteArray encodeWithConverter(const QString& text) const
    {
        QStringEncoder whole(m_converterName.constData(), QStringConverter::Flag::Stateless);
        QByteArray out = whole(text);
        if (!whole.hasError())
            return out;
        out.clear();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
            QStringEncoder one(m_converterName.constData(), QStringConverter::Flag::Stateless);
            const QByteArray piece = one(QStringView(text).mid(i, len));
            out.append(one.hasError() || piece.isEmpty() ? QByteArray("?") : piece);
            i += len - 1;
        }
        return out;
    }

    // One character through a fresh converter: its byte, or '?'.
    char encodeSlow(QStringView character) const
    {
        QStringEncoder one(m_converterName.constData(), QStringConverter::Flag::Stateless);
        const QByteArray piece = one(character);
        return (one.hasError() || piece.size() != 1) ? '?' : piece.at(0);
    }

    QString m_name;
    QByteArray m_converterName;
    bool m_singleByte = true;
    std::array<char16_t, 256> m_decode{};
    mutable std::array<std::atomic<std::int16_t>, 65536> m_encode;
};

std::mutex g_mutex;
std::map<QString, std::unique_ptr<CodePageTable>>& tables()
{
    static std::map<QString, std::unique_ptr<CodePageTable>> all;
    return all;
}
std::atomic<const CodePageTable*> g_current{nullptr};

const CodePageTable* tableFor(const QString& name)
{
    std::lock_guard lock(g_mutex);
    auto& all = tables();
    auto it = all.find(name);
    if (it == all.end())
        it = all.emplace(name, std::make_unique<CodePageTable>(name)).first;
    return it->second.get();
}

const CodePageTable& current()
{
    const CodePageTable* t = g_current.load(std::memory_order_acquire);
    if (!t) {
        const CodePageTable* first = tableFor(QStringLiteral("windows-1251"));
        // Another thread may have switched meanwhile; its choice stands.
        g_current.compare_exchange_strong(t, first, std::memory_order_acq_rel);
        t = g_current.load(std::memory_order_acquire);
    }
    return *t;
}

} // namespace

QString codePage() { return current().name(); }

bool setCodePage(const QString& name)
{
    QStringEncoder probe(name.toUtf8().constData());
    if (!probe.isValid())
        return false;
    g_current.store(tableFor(name), std::memory_order_release);
    return true;
}

QByteArray encode(const QString& text) { return current().encode(text); }

qsizetype encodeInto(const QString& text, char* out, qsizetype capacity)
{
    return current().encodeInto(text, out, capacity);
}

QString decode(QByteArrayView bytes) { return current().decode(bytes); }

} // namespace zelmora::ansi
