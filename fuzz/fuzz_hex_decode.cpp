// The hexadecimal codec on any input: one byte per pair, and what it encodes
// decodes back.

#include "FuzzSupport.h"

#include "records/HexRc4.h"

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
    const QByteArray decoded = HexDecode(input);
    FUZZ_CHECK(decoded.size() == input.size() / 2);
    const QByteArray encoded = HexEncode(input);
    FUZZ_CHECK(encoded.size() == 2 * input.size());
    FUZZ_CHECK(HexDecode(encoded) == input);
    FUZZ_CHECK(HexDecode(encoded.toLower()) == input);
    return 0;
}
