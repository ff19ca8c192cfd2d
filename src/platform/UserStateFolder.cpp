#include "platform/UserStateFolder.h"

#include <QDir>

namespace zelmora {

QString userStateFolder()
{
    // Only an absolute value counts; a relative one is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!base.startsWith(QLatin1Char('/')))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base) + QStringLiteral("/Zelmora");
}

} // namespace zelmora
