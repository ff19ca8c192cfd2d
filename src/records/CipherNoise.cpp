#include "records/CipherNoise.h"

#include "base/AnsiCodec.h"
#include "records/HexRc4.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>

namespace zelmora {
namespace {

constexpr char kBuiltInPassPhrase[] = "<RHtUVQcD~{M;pg0TM|<kxpdzPaEMM1ZA7>|^V0Fh.HVJWDB)t2|h_WdQ~&ZUm_1";
static_assert(sizeof(kBuiltInPassPhrase) - 1 == 64);

// Not a secret: every caller in the console passes it; it only keeps a stray
// call with some other text from enciphering.
constexpr char kGateKey[] = "Zg7#Km2";
static_assert(sizeof(kGateKey) - 1 == 7);

constexpr NoiseCharMap makeNoiseMap()
{
    NoiseCharMap map{};
    auto add = [&map](unsigned c) { map[c / 64] |= std::uint64_t{1} << (c % 64); };
    for (unsigned c = 0x01; c <= 0x1F; ++c) {
        // NUL would end the text for C-string readers; LF and CR would break
        // the lines of anything that treats the plain text as a line.
        if (c != 0x0A && c != 0x0D)
            add(c);
    }
    add(0x7F);
    return map;
}

constexpr NoiseCharMap kNoiseMap = makeNoiseMap();

constexpr int memberCount(const NoiseCharMap& map)
{
    int n = 0;
    for (std::uint64_t word : map)
        for (; word; word &= word - 1)
            ++n;
    return n;
}
static_assert(memberCount(kNoiseMap) == 30);

std::mutex g_passMutex;
std::optional<QByteArray> g_passPhrase;
CipherPassPhraseSource g_source;

QByteArray readPassPhrase()
{
    try {
        if (g_source) {
            const std::optional<QString> setting = g_source();
            const QByteArray value = setting ? ansi::encode(*setting) : QByteArray();
            if (!value.isEmpty())
                return value;
        }
    } catch (const std::exception&) {
        // An unreadable setting is treated as absent: the cipher never fails
        // its caller, and the built-in value is what the files were written with.
    }
    return BuiltInCipherPassPhrase();
}

} // namespace

QByteArray CipherGateKey() { return QByteArray(kGateKey); }

QByteArray BuiltInCipherPassPhrase() { return QByteArray(kBuiltInPassPhrase); }

QByteArray CipherPassPhrase()
{
    const std::lock_guard lock(g_passMutex);
    if (!g_passPhrase)
        g_passPhrase = readPassPhrase();
    return *g_passPhrase;
}

void setCipherPassPhraseSource(CipherPassPhraseSource source)
{
    const std::lock_guard lock(g_passMutex);
    g_source = std::move(source);
    g_passPhrase.reset();
}

void reloadCipherPassPhrase()
{
    const std::lock_guard lock(g_passMutex);
    g_passPhrase.reset();
}

const NoiseCharMap& NoiseCharSet() { return kNoiseMap; }

bool isNoiseChar(unsigned char c) { return (kNoiseMap[c / 64] >> (c % 64)) & 1U; }

QByteArray AddNoise(const QByteArray& text)
{
    // The noise characters in order, so one draw picks one of them.
    static const std::array<char, 30> kNoise = [] {
        std::array<char, 30> chars{};
        std::size_t n = 0;
        for (unsigned c = 0; c < 128; ++c)
            if (isNoiseChar(static_cast<unsigned char>(c)))
                chars[n++] = static_cast<char>(c);
        return chars;
    }();
    cipher_random::Draws draws;
    draws.reseedFromClock();
    const int length = static_cast<int>(text.size());
    const qsizetype target = 2 * qsizetype{length} + draws.below(length);
    // Built in place in a buffer of the final size, each character slid in
    // at its place: no reallocation leaves a copy of the text behind.
    QByteArray result(target, Qt::Uninitialized);
    char* const data = result.data();
    std::memcpy(data, text.constData(), static_cast<std::size_t>(length));
    for (qsizetype size = length; size < target; ++size) {
        const char c = kNoise[static_cast<std::size_t>(draws.below(static_cast<int>(kNoise.size())))];
        const int position = draws.below(static_cast<int>(size));
        std::memmove(data + position + 1, data + position, static_cast<std::size_t>(size - position));
        data[position] = c;
    }
    return result;
}

QByteArray RemoveNoise(const QByteArray& text)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (!isNoiseChar(static_cast<unsigned char>(text[i])))
            result.append(text[i]);
    }
    if (!text.isEmpty())
        result.append(text.back());
    return result;
}

QByteArray EncipherText(const QByteArray& text, const QByteArray& key)
{
    if (QByteArrayView(key) != QByteArrayView(kGateKey))
        return text;
    return EncryptToHex(AddNoise(text), CipherPassPhrase(), CALG_RC4);
}

QByteArray DecipherText(const QByteArray& text, const QByteArray& key)
{
    if (QByteArrayView(key) != QByteArrayView(kGateKey))
        return text;
    return RemoveNoise(DecryptFromHex(text, CipherPassPhrase(), CALG_RC4));
}

} // namespace zelmora
