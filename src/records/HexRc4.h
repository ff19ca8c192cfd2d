#pragma once
// The inner layer of the password cipher: a hexadecimal codec and RC4 keyed
// with the whole 16-byte MD5 digest of a pass phrase. A random byte goes in
// front of the text before encryption and is dropped after decryption, so one
// text never enciphers the same way twice. Nothing here raises an error.

#include <QByteArray>

#include <cstdint>

namespace zelmora {

// Algorithm identifiers as the files' original writer named them.
inline constexpr std::uint32_t CALG_MD5 = 0x8004;
inline constexpr std::uint32_t CALG_RC4 = 0x6801;

// Uppercase hexadecimal, the high half of each byte first.
QByteArray HexEncode(const QByteArray& bytes);
// Pairs of hexadecimal digits (either case) back to bytes. An odd trailing
// character is ignored; a pair that is not two hexadecimal digits gives the
// byte 32 (a space), which spoils only its own position.
QByteArray HexDecode(const QByteArray& hex);

// The 16-byte MD5 digest.
QByteArray Md5(const QByteArray& data);

// RC4 key stream applied to data (encryption and decryption are the same).
// A key of 1 to 256 bytes; an empty key leaves data unchanged.
QByteArray Rc4(const QByteArray& key, const QByteArray& data);

// A cipher key derived from a pass phrase for one algorithm. Only CALG_RC4 is
// known; any other identifier gives an invalid key, and encryption or
// decryption with it fails the way a failed provider call did.
struct CipherKey {
    std::uint32_t algorithm = 0;
    QByteArray key; // MD5 of the pass phrase, all 16 bytes
    bool valid = false;
};
CipherKey DeriveCipherKey(const QByteArray& passPhrase, std::uint32_t algorithm);

// A random byte in front of text, RC4, then HexEncode. Should encryption fail
// (an unknown algorithm), the result is the random byte and the text, not hex.
QByteArray EncryptToHex(const QByteArray& text, const QByteArray& passPhrase, std::uint32_t algorithm);
// HexDecode, RC4, the first byte dropped. Should decryption fail, the result is
// the decoded bytes, first byte included.
QByteArray DecryptFromHex(const QByteArray& hex, const QByteArray& passPhrase, std::uint32_t algorithm);

// The cipher's pseudo-random generators. One process-wide generator is seeded
// once on first use from the system's entropy source; it only seeds each
// thread's own generator (on that thread's first draw), so any thread may
// draw, and threads never wait on each other.
namespace cipher_random {

class Engine;

// Re-seeds the calling thread's generator from the clock: the clock is mixed
// into its state, which keeps everything it held, so two calls within one
// clock tick still differ and the draws after it cannot be told from the clock.
void reseedFromClock();

// A uniform integer from 0 to n - 1; 0 when n is 0 or less.
int below(int n);

// Many draws from the calling thread's generator (a text's noise takes
// dozens) without finding it again for each. Used on the thread that made it.
class Draws {
public:
    Draws();
    Draws(const Draws&) = delete;
    Draws& operator=(const Draws&) = delete;
    void reseedFromClock();
    int below(int n);

private:
    Engine& m_engine;
};

} // namespace cipher_random

} // namespace zelmora
