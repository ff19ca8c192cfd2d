#include "base/NextStep.h"

#include "base/Messages.h"
#include "base/ProgramState.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>

namespace zelmora {
namespace {

QString loginName()
{
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QStringLiteral("USER");
}

} // namespace

QString nextStepFor(int error)
{
    const QString dir = DataDir();
    // Without a data folder every path starts at the root: the set-up step
    // was never run (or its settings were removed).
    if (dir.isEmpty())
        return extraMessage(ExtraMsg::NotSetUp);
    if (error == EACCES || error == EPERM)
        return extraMessage(ExtraMsg::JoinGroup).arg(QDir::toNativeSeparators(dir), loginName());
    if ((error == ENOENT || error == ENOTDIR) && !QFileInfo(dir).isDir())
        return extraMessage(ExtraMsg::NotSetUp);
    return {};
}

QString withNextStep(const QString& text, int error)
{
    const QString step = nextStepFor(error);
    if (step.isEmpty() || text.contains(step))
        return text;
    return text + QLatin1Char('\r') + step;
}

QString missingListText()
{
    return withNextStep(
        MessageTable::text(Msg::DataFileMissing) + QLatin1Char('\r') + MessageTable::text(Msg::Reinstall), ENOENT);
}

QString notSetUpInBothLanguages()
{
    return extraMessage(ExtraMsg::NotSetUp, false) + QLatin1Char('\r') + extraMessage(ExtraMsg::NotSetUp, true);
}

} // namespace zelmora
