#include "batch/SelectionRecord.h"

#include "base/AnsiCodec.h"

#include <algorithm>

namespace zelmora {
namespace {

constexpr int kAddressOffset = 0, kAddressCapacity = 20;
constexpr int kNameOffset = 21, kNameCapacity = 50;
constexpr int kPortOffset = 72, kPortCapacity = 10;
constexpr int kPasswordOffset = 83, kPasswordCapacity = 255;

void putField(QByteArray& out, int offset, int capacity, const QByteArray& text)
{
    const int length = std::min<int>(static_cast<int>(text.size()), capacity);
    out[offset] = static_cast<char>(length);
    std::copy_n(text.constData(), length, out.data() + offset + 1);
}

QByteArray getField(const QByteArray& in, int offset, int capacity)
{
    const int length = std::min<int>(static_cast<unsigned char>(in.at(offset)), capacity);
    return in.mid(offset + 1, length);
}

} // namespace

QByteArray SelectionRecord::toBytes() const
{
    QByteArray out(Size, '\0');
    putField(out, kAddressOffset, kAddressCapacity, ansi::encode(Address));
    putField(out, kNameOffset, kNameCapacity, ansi::encode(Name));
    putField(out, kPortOffset, kPortCapacity, ansi::encode(PortText));
    putField(out, kPasswordOffset, kPasswordCapacity, Password);
    for (int i = 0; i < 16; ++i)
        out[OptionsOffset + i] = static_cast<char>(Options[i]);
    return out;
}

SelectionRecord SelectionRecord::fromBytes(const QByteArray& bytes)
{
    QByteArray in = bytes.left(Size);
    if (in.size() < Size)
        in.append(QByteArray(Size - in.size(), '\0'));
    SelectionRecord record;
    record.Address = ansi::decode(getField(in, kAddressOffset, kAddressCapacity));
    record.Name = ansi::decode(getField(in, kNameOffset, kNameCapacity));
    record.PortText = ansi::decode(getField(in, kPortOffset, kPortCapacity));
    record.Password = getField(in, kPasswordOffset, kPasswordCapacity);
    for (int i = 0; i < 16; ++i)
        record.Options[i] = static_cast<std::uint8_t>(in.at(OptionsOffset + i));
    return record;
}

} // namespace zelmora
