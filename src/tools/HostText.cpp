#include "tools/HostText.h"

#include <algorithm>

namespace zelmora {

QString toolHostText(const QString& typed)
{
    static const QString prefix = QStringLiteral("http://");
    if (typed.left(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0)
        return typed.mid(prefix.size());
    return typed;
}

} // namespace zelmora

namespace zelmora {

int pingCountFromText(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return text.trimmed().isEmpty() ? 1 : 12; // empty, or too many digits to hold
    return int(std::clamp<qlonglong>(value, 1, 12));
}

} // namespace zelmora
