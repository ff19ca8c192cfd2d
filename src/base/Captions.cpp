#include "base/Captions.h"

#include <mutex>

namespace zelmora {
namespace {

std::mutex g_mutex;
QList<CaptionTable>& tables()
{
    static QList<CaptionTable> all;
    return all;
}

} // namespace

void registerCaptions(const QString& windowObjectName, QList<CaptionEntry> entries)
{
    std::lock_guard lock(g_mutex);
    for (CaptionTable& t : tables()) {
        if (t.window == windowObjectName) {
            t.entries = std::move(entries);
            return;
        }
    }
    tables().append({windowObjectName, std::move(entries)});
}

QList<CaptionTable> registeredCaptions()
{
    std::lock_guard lock(g_mutex);
    return tables();
}

CaptionTable captionsOf(const QString& windowObjectName)
{
    std::lock_guard lock(g_mutex);
    for (const CaptionTable& t : tables())
        if (t.window == windowObjectName)
            return t;
    return {windowObjectName, {}};
}

} // namespace zelmora
