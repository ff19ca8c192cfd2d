// Batch selection and macro files on any input: every whole record read with
// its options and deciphered password, and what the console would write back
// for those rows must read back to the same rows and options.

#include "FuzzSupport.h"

#include "batch/SelectionFile.h"
#include "batch/SelectionRecord.h"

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
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LoadedSelection loaded = SelectionFile::decode(bytes);
    // A partial tail is left unread; only a file with a record has options.
    FUZZ_CHECK(loaded.rows.size() == bytes.size() / SelectionRecord::Size);
    FUZZ_CHECK(loaded.options.has_value() == !loaded.rows.isEmpty());
    for (const PackRow& row : loaded.rows)
        FUZZ_CHECK(row.ticked && row.address.size() <= 20 && row.name.size() <= 50 && row.port.size() <= 10);
    if (!loaded.options)
        return 0;

    const QByteArray written = SelectionFile::encode(loaded.rows, *loaded.options);
    FUZZ_CHECK(written.size() == loaded.rows.size() * SelectionRecord::Size);
    const LoadedSelection again = SelectionFile::decode(written);
    FUZZ_CHECK(again.options == loaded.options);
    FUZZ_CHECK(again.rows.size() == loaded.rows.size());
    for (qsizetype i = 0; i < again.rows.size(); ++i) {
        const PackRow& a = again.rows.at(i);
        const PackRow& b = loaded.rows.at(i);
        FUZZ_CHECK(a.address == b.address && a.name == b.name && a.port == b.port);
    }
    // Options live in the first record only.
    for (qsizetype i = 1; i < again.rows.size(); ++i)
        for (int k = 0; k < 16; ++k)
            FUZZ_CHECK(written.at(i * SelectionRecord::Size + SelectionRecord::OptionsOffset + k) == 0);
    return 0;
}
