// Computer list file bytes: every record of the input parsed, its password
// deciphered, and parsing what it writes back must give the same record.

#include "FuzzSupport.h"

#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"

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
    // Whole records, and the partial tail too: fromBytes must not read past it.
    for (qsizetype at = 0; at < bytes.size(); at += ComputerRecord::Size) {
        const ComputerRecord r = ComputerRecord::fromBytes(bytes.mid(at, ComputerRecord::Size));
        FUZZ_CHECK(r.IpAddress.size() <= 20 && r.ComputerName.size() <= 50 && r.PortText.size() <= 10 &&
                   r.Comment.size() <= 255 && r.Password.size() <= 255);
        (void)passwordOf(r);
        const QByteArray written = r.toBytes();
        FUZZ_CHECK(written.size() == ComputerRecord::Size);
        const ComputerRecord again = ComputerRecord::fromBytes(written);
        FUZZ_CHECK(again.IpAddress == r.IpAddress && again.ComputerName == r.ComputerName &&
                   again.PortText == r.PortText && again.Comment == r.Comment && again.Password == r.Password);
        FUZZ_CHECK(again.toBytes() == written);
    }
    return 0;
}
