#include "records/HexRc4.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <random>

namespace zelmora {

namespace cipher_random {

// xoshiro256** (Blackman and Vigna): a uniform 64-bit generator whose whole
// state can take fresh bits in at any time without losing what it holds.
class Engine {
public:
    using result_type = std::uint64_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return ~result_type{0}; }

    result_type operator()()
    {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }
    // Folds v into the state (through splitmix64, so neighbouring values
    // spread over all bits) and stirs: what the state held before stays in it.
    void mix(std::uint64_t v)
    {
        for (std::uint64_t& word : m_s) {
            v += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = v;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            word ^= z ^ (z >> 31);
        }
        if ((m_s[0] | m_s[1] | m_s[2] | m_s[3]) == 0)
            m_s[0] = 1; // the one state the generator cannot leave
        for (int i = 0; i < 4; ++i)
            (*this)();
        m_halfKept = false;
    }
    // 32 bits: each 64-bit draw gives two.
    std::uint32_t next32()
    {
        if (m_halfKept) {
            m_halfKept = false;
            return m_half;
        }
        const std::uint64_t bits = (*this)();
        m_half = static_cast<std::uint32_t>(bits >> 32);
        m_halfKept = true;
        return static_cast<std::uint32_t>(bits);
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> m_s{};
    std::uint32_t m_half = 0;
    bool m_halfKept = false;
};

} // namespace cipher_random

namespace {

using NoiseEngine = cipher_random::Engine;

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

std::uint64_t clockBits(bool steady)
{
    return static_cast<std::uint64_t>(steady ? std::chrono::steady_clock::now().time_since_epoch().count()
                                             : std::chrono::system_clock::now().time_since_epoch().count());
}

// Seeded once from the system's entropy source (and the clock, should that
// source be weak). It only seeds each thread's own generator, under its
// guard, so threads never wait on each other while they draw.
struct SharedGenerator {
    std::mutex mutex;
    NoiseEngine engine;
    SharedGenerator()
    {
        std::random_device device;
        for (int i = 0; i < 4; ++i)
            engine.mix(std::uint64_t{device()} << 32 | device());
        engine.mix(clockBits(false));
    }
};

SharedGenerator& generator()
{
    static SharedGenerator shared;
    return shared;
}

// A thread's own generator: 256 fresh bits of the shared one (which moves on,
// so no two threads start alike) and the clock. The per-text re-seed mixes
// the clock in instead of replacing the state, so the noise never becomes a
// function of the clock.
NoiseEngine& threadEngine()
{
    thread_local NoiseEngine engine = [] {
        NoiseEngine own;
        SharedGenerator& shared = generator();
        const std::lock_guard lock(shared.mutex);
        for (int i = 0; i < 4; ++i)
            own.mix(shared.engine());
        own.mix(clockBits(true));
        return own;
    }();
    return engine;
}

// Lemire's multiply-and-shift on 32 random bits, with the rejection that makes
// it exactly uniform (it seldom rejects for the small n of the noise).
int drawBelow(NoiseEngine& engine, int n)
{
    if (n <= 0)
        return 0;
    const auto range = static_cast<std::uint32_t>(n);
    std::uint64_t product = std::uint64_t{engine.next32()} * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
        const std::uint32_t threshold = (0U - range) % range;
        while (low < threshold) {
            product = std::uint64_t{engine.next32()} * range;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(product >> 32);
}

} // namespace

QByteArray HexEncode(const QByteArray& bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray out(bytes.size() * 2, Qt::Uninitialized);
    char* to = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = digits[b >> 4];
        *to++ = digits[b & 0x0F];
    }
    return out;
}

QByteArray HexDecode(const QByteArray& hex)
{
    const qsizetype pairs = hex.size() / 2;
    QByteArray out(pairs, Qt::Uninitialized);
    const char* from = hex.constData();
    char* to = out.data();
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = hexValue(from[2 * i]);
        const int low = hexValue(from[2 * i + 1]);
        to[i] = high < 0 || low < 0 ? ' ' : static_cast<char>(high << 4 | low);
    }
    return out;
}

QByteArray Md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

namespace {

using Rc4State = std::array<unsigned char, 256>;

Rc4State scheduleKey(const QByteArray& key)
{
    Rc4State s{};
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    const qsizetype keyLength = std::min<qsizetype>(key.size(), 256);
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<unsigned char>(key[i % keyLength])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    return s;
}

// Every text of a file is enciphered with the same key: the key schedule
// (and, in DeriveCipherKey, the digest) of the last key is kept per thread,
// since working them out again is most of the work for a short text.
struct LastKey {
    QByteArray key;
    Rc4State schedule{};
};

const Rc4State& scheduleFor(const QByteArray& key)
{
    thread_local LastKey last;
    if (last.key.isNull() || last.key != key) {
        last.schedule = scheduleKey(key);
        last.key = QByteArray(key.constData(), key.size()); // a copy of its own, never shared
    }
    return last.schedule;
}

} // namespace

namespace {

void rc4InPlace(const QByteArray& key, char* data, qsizetype size)
{
    Rc4State s = scheduleFor(key);
    unsigned i = 0;
    unsigned j = 0;
    for (qsizetype at = 0; at < size; ++at) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[at] = static_cast<char>(static_cast<unsigned char>(data[at]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

} // namespace

QByteArray Rc4(const QByteArray& key, const QByteArray& data)
{
    if (key.isEmpty())
        return data;
    QByteArray out(data.constData(), data.size());
    rc4InPlace(key, out.data(), out.size());
    return out;
}

CipherKey DeriveCipherKey(const QByteArray& passPhrase, std::uint32_t algorithm)
{
    CipherKey key;
    key.algorithm = algorithm;
    struct LastDigest {
        QByteArray phrase;
        QByteArray digest;
    };
    thread_local LastDigest last;
    if (last.phrase.isNull() || last.phrase != passPhrase) {
        last.digest = Md5(passPhrase);
        last.phrase = QByteArray(passPhrase.constData(), passPhrase.size());
    }
    key.key = last.digest;
    key.valid = algorithm == CALG_RC4;
    return key;
}

QByteArray EncryptToHex(const QByteArray& text, const QByteArray& passPhrase, std::uint32_t algorithm)
{
    const CipherKey key = DeriveCipherKey(passPhrase, algorithm);
    const qsizetype size = text.size() + 1;
    if (!key.valid) {
        QByteArray working(size, Qt::Uninitialized);
        working[0] = static_cast<char>(cipher_random::below(256));
        std::copy_n(text.constData(), text.size(), working.data() + 1);
        return working;
    }
    // Enciphered in the back half of the result and turned into hex digits
    // from the front, which never overtakes the byte it reads: no buffer of
    // its own for the plain text.
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray out(2 * size, Qt::Uninitialized);
    char* const cipher = out.data() + size;
    cipher[0] = static_cast<char>(cipher_random::below(256));
    std::copy_n(text.constData(), text.size(), cipher + 1);
    rc4InPlace(key.key, cipher, size);
    char* to = out.data();
    for (qsizetype at = 0; at < size; ++at) {
        const auto b = static_cast<unsigned char>(cipher[at]);
        *to++ = digits[b >> 4];
        *to++ = digits[b & 0x0F];
    }
    return out;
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

void reseedFromClock() { threadEngine().mix(clockBits(true)); }

int below(int n) { return drawBelow(threadEngine(), n); }

Draws::Draws() : m_engine(threadEngine()) {}

void Draws::reseedFromClock() { m_engine.mix(clockBits(true)); }

int Draws::below(int n) { return drawBelow(m_engine, n); }

} // namespace cipher_random

} // namespace zelmora
