#include "base/SecureClear.h"

#include <cstring>

namespace zelmora {
namespace {

// explicit_bzero is not removed by the optimiser as a dead store.
void wipe(const void* data, std::size_t size) noexcept
{
    if (data && size > 0)
        ::explicit_bzero(const_cast<void*>(data), size);
}

} // namespace

// constData never detaches; isDetached tells whether the buffer is ours alone
// (raw and literal data have no owner count and are never overwritten).
bool secureWipe(QByteArray& bytes) noexcept
{
    if (!bytes.isDetached())
        return false;
    wipe(bytes.constData(), static_cast<std::size_t>(bytes.capacity()));
    return true;
}

bool secureWipe(QString& text) noexcept
{
    if (!text.isDetached())
        return false;
    wipe(text.constData(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    return true;
}

void secureClear(QByteArray& bytes) noexcept
{
    secureWipe(bytes);
    bytes = QByteArray();
}

void secureClear(QString& text) noexcept
{
    secureWipe(text);
    text = QString();
}

} // namespace zelmora
