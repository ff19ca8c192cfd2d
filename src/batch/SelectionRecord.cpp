#include "batch/SelectionRecord.h"

#include "base/AnsiCodec.h"

#include <algorithm>

namespace zelmora {
namespace {

constexpr int kAddressOffset = 0, kAddressCapacity = 20;
constexpr int kNameOffset = 21, kNameCapacity = 50;
constexpr int kPortOffset = 72, kPortCapacity = 10;
constexpr int kPasswordOffset = 83, kPasswordCapacity = 255;

void putText(char* out, int offset, int capacity, const QString& text)
{
    out[offset] = static_cast<char>(ansi::encodeInto(text, out + offset + 1, capacity));
}

void putField(char* out, int offset, int capacity, QByteArrayView text)
{
    const int length = std::min<int>(static_cast<int>(text.size()), capacity);
    out[offset] = static_cast<char>(length);
    std::copy_n(text.data(), length, out + offset + 1);
}

QByteArrayView getField(const char* in, int offset, int capacity)
{
    const int length = std::min<int>(static_cast<unsigned char>(in[offset]), capacity);
    return QByteArrayView(in + offset + 1, length);
}

} // namespace

void SelectionRecord::writeTo(char* out) const
{
    std::fill_n(out, Size, '\0');
    putText(out, kAddressOffset, kAddressCapacity, Address);
    putText(out, kNameOffset, kNameCapacity, Name);
    putText(out, kPortOffset, kPortCapacity, PortText);
    putField(out, kPasswordOffset, kPasswordCapacity, Password);
    for (int i = 0; i < 16; ++i)
        out[OptionsOffset + i] = static_cast<char>(Options[i]);
}

QByteArray SelectionRecord::toBytes() const
{
    QByteArray out(Size, Qt::Uninitialized);
    writeTo(out.data());
    return out;
}

SelectionRecord SelectionRecord::fromBytes(QByteArrayView bytes)
{
    // A short record reads as if padded with zeros.
    char padded[Size];
    const char* in = bytes.data();
    if (bytes.size() < Size) {
        std::fill_n(padded, Size, '\0');
        std::copy_n(bytes.data(), bytes.size(), padded);
        in = padded;
    }
    SelectionRecord record;
    record.Address = ansi::decode(getField(in, kAddressOffset, kAddressCapacity));
    record.Name = ansi::decode(getField(in, kNameOffset, kNameCapacity));
    record.PortText = ansi::decode(getField(in, kPortOffset, kPortCapacity));
    record.Password = getField(in, kPasswordOffset, kPasswordCapacity).toByteArray();
    for (int i = 0; i < 16; ++i)
        record.Options[i] = static_cast<std::uint8_t>(in[OptionsOffset + i]);
    return record;
}

} // namespace zelmora
