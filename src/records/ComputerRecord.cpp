#include "records/ComputerRecord.h"

#include "base/AnsiCodec.h"

#include <cstring>

namespace zelmora {
namespace {

struct Field {
    int offset;
    int capacity;
};

// Byte layout of one record; the gaps (339, 1113..1115) are filler.
constexpr Field kIpAddress{0, 20};
constexpr Field kComputerName{21, 50};
constexpr Field kPortText{72, 10};
constexpr Field kComment{83, 255};
constexpr int kReserved1 = 340; // 32-bit little-endian, written 0
constexpr Field kPassword{344, 255};
constexpr Field kReserved2{600, 255};
constexpr Field kReserved3{856, 255};
constexpr int kReserved4 = 1112; // one byte, written 1

static_assert(kReserved4 + 1 + 3 == ComputerRecord::Size);

void putText(QByteArray& out, Field field, const QByteArray& bytes)
{
    const int length = static_cast<int>(std::min<qsizetype>(bytes.size(), field.capacity));
    out[field.offset] = static_cast<char>(length);
    std::memcpy(out.data() + field.offset + 1, bytes.constData(), static_cast<size_t>(length));
}

QByteArrayView takeText(const char* record, Field field)
{
    // A damaged length byte over the capacity is cut to the capacity, so the
    // text never reaches into the next field or past the record.
    const int length = std::min(static_cast<int>(static_cast<unsigned char>(record[field.offset])), field.capacity);
    return QByteArrayView(record + field.offset + 1, length);
}

} // namespace

QByteArray ComputerRecord::toBytes() const
{
    QByteArray out(Size, '\0');
    putText(out, kIpAddress, ansi::encode(IpAddress));
    putText(out, kComputerName, ansi::encode(ComputerName));
    putText(out, kPortText, ansi::encode(PortText));
    putText(out, kComment, ansi::encode(Comment));
    // Reserved1 stays 0 (its four bytes are already zero).
    static_assert(kReserved1 + 4 == kPassword.offset);
    putText(out, kPassword, Password);
    putText(out, kReserved2, {});
    putText(out, kReserved3, {});
    out[kReserved4] = 1;
    return out;
}

ComputerRecord ComputerRecord::fromBytes(QByteArrayView bytes)
{
    // Short input is the caller's error; read it as if the rest were zero
    // rather than read past it.
    QByteArray padded;
    const char* record = bytes.data();
    if (bytes.size() < Size) {
        padded = bytes.toByteArray();
        padded.append(QByteArray(Size - bytes.size(), '\0'));
        record = padded.constData();
    }

    ComputerRecord r;
    r.IpAddress = ansi::decode(takeText(record, kIpAddress));
    r.ComputerName = ansi::decode(takeText(record, kComputerName));
    r.PortText = ansi::decode(takeText(record, kPortText));
    r.Comment = ansi::decode(takeText(record, kComment));
    r.Password = takeText(record, kPassword).toByteArray();
    return r;
}

ComputerRecord::KeyFields ComputerRecord::keyFieldsOf(QByteArrayView bytes)
{
    if (bytes.size() < Size)
        return {};
    return {takeText(bytes.data(), kIpAddress), takeText(bytes.data(), kComputerName),
            takeText(bytes.data(), kPortText)};
}

bool ComputerRecord::showsSameAs(const ComputerRecord& other) const
{
    const ComputerRecord a = stored();
    const ComputerRecord b = other.stored();
    return a.IpAddress == b.IpAddress && a.ComputerName == b.ComputerName && a.PortText == b.PortText &&
           a.Comment == b.Comment;
}

} // namespace zelmora
