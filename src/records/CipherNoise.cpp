#include "records/CipherNoise.h"

#include "base/AnsiCodec.h"
#include "records/HexRc4.h"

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
    cipher_random::reseedFromClock();
    QByteArray result(text);
    const int length = static_cast<int>(text.size());
    const qsizetype target = 2 * qsizetype{length} + cipher_random::below(length);
    result.reserve(target);
    while (result.size() < target) {
        const int c = cipher_random::below(128);
        if (!isNoiseChar(static_cast<unsigned char>(c)))
            continue;
        const int position = cipher_random::below(static_cast<int>(result.size()));
        result.insert(position, static_cast<char>(c));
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
    if (key != CipherGateKey())
        return text;
    return EncryptToHex(AddNoise(text), CipherPassPhrase(), CALG_RC4);
}

QByteArray DecipherText(const QByteArray& text, const QByteArray& key)
{
    if (key != CipherGateKey())
        return text;
    return RemoveNoise(DecryptFromHex(text, CipherPassPhrase(), CALG_RC4));
}

} // namespace zelmora
