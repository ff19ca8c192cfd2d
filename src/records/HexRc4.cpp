#include "records/HexRc4.h"

#include <QCryptographicHash>

#include <array>
#include <chrono>
#include <mutex>
#include <random>

namespace zelmora {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct SharedGenerator {
    std::mutex mutex;
    std::mt19937 engine;
    SharedGenerator()
    {
        const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        std::random_device device;
        std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32), device()};
        engine.seed(seed);
    }
};

SharedGenerator& generator()
{
    static SharedGenerator shared;
    return shared;
}

} // namespace

QByteArray HexEncode(const QByteArray& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(digits[b >> 4]);
        out.append(digits[b & 0x0F]);
    }
    return out;
}

QByteArray HexDecode(const QByteArray& hex)
{
    const qsizetype pairs = hex.size() / 2;
    QByteArray out;
    out.reserve(pairs);
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        out.append(high < 0 || low < 0 ? ' ' : static_cast<char>(high << 4 | low));
    }
    return out;
}

QByteArray Md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

QByteArray Rc4(const QByteArray& key, const QByteArray& data)
{
    if (key.isEmpty())
        return data;
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    const qsizetype keyLength = std::min<qsizetype>(key.size(), 256);
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % keyLength])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data);
    unsigned i = 0;
    j = 0;
    for (char& c : out) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

CipherKey DeriveCipherKey(const QByteArray& passPhrase, std::uint32_t algorithm)
{
    CipherKey key;
    key.algorithm = algorithm;
    key.key = Md5(passPhrase);
    key.valid = algorithm == CALG_RC4;
    return key;
}

QByteArray EncryptToHex(const QByteArray& text, const QByteArray& passPhrase, std::uint32_t algorithm)
{
    const CipherKey key = DeriveCipherKey(passPhrase, algorithm);
    QByteArray working;
    working.reserve(text.size() + 1);
    working.append(static_cast<char>(cipher_random::below(256)));
    working.append(text);
    if (!key.valid)
        return working;
    return HexEncode(Rc4(key.key, working));
}

QByteArray DecryptFromHex(const QByteArray& hex, const QByteArray& passPhrase, std::uint32_t algorithm)
{
    const CipherKey key = DeriveCipherKey(passPhrase, algorithm);
    const QByteArray working = HexDecode(hex);
    if (!key.valid)
        return working;
    return Rc4(key.key, working).mid(1);
}

namespace cipher_random {

void reseedFromClock()
{
    SharedGenerator& shared = generator();
    const std::lock_guard lock(shared.mutex);
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                       static_cast<std::uint32_t>(shared.engine())};
    shared.engine.seed(seed);
}

int below(int n)
{
    if (n <= 0)
        return 0;
    SharedGenerator& shared = generator();
    const std::lock_guard lock(shared.mutex);
    return std::uniform_int_distribution<int>(0, n - 1)(shared.engine);
}

} // namespace cipher_random

} // namespace zelmora
