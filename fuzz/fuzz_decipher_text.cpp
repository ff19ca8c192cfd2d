// Deciphering whatever a damaged file holds in a password field, and
// enciphering any text: deciphering it again gives the text less the noise
// characters before its last one.

#include "FuzzSupport.h"

#include "records/CipherNoise.h"
#include "records/HexRc4.h"
#include "records/StringCipher.h"

#include <cstddef>
#include <cstdint>

using namespace zelmora;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::useEmptySettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray key = CipherGateKey();
    const QByteArray plain = DecipherText(input, key);
    FUZZ_CHECK(plain.size() <= std::max<qsizetype>(input.size() / 2 - 1, 0));
    FUZZ_CHECK(DecipherText(input, "other") == input);

    // Noise insertion is quadratic; a password field holds far less anyway.
    const QByteArray text = input.left(300);
    const QByteArray form = EncipherText(text, key);
    FUZZ_CHECK(form.size() % 2 == 0);
    FUZZ_CHECK(DecipherText(form, key) == RemoveNoise(text));
    return 0;
}
