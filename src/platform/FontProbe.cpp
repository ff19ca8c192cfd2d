#include "platform/FontProbe.h"

#include <QFontDatabase>
#include <QStringList>

#include <mutex>

namespace zelmora {
namespace {
std::mutex g_mutex;
std::shared_ptr<IFontProbe> g_probe;
} // namespace

bool SystemFontProbe::hasScalableFamily(const QString& family)
{
    const QStringList families = QFontDatabase::families();
    for (auto it = families.crbegin(); it != families.crend(); ++it) {
        if (it->compare(family, Qt::CaseInsensitive) != 0)
            continue;
        if (QFontDatabase::isScalable(*it) && !QFontDatabase::isBitmapScalable(*it))
            return true;
    }
    return false;
}

IFontProbe& fontProbe()
{
    std::lock_guard lock(g_mutex);
    if (!g_probe)
        g_probe = std::make_shared<SystemFontProbe>();
    return *g_probe;
}

void setFontProbe(std::shared_ptr<IFontProbe> probe)
{
    std::lock_guard lock(g_mutex);
    g_probe = std::move(probe);
}

} // namespace zelmora
