#include "batch/MacroName.h"

#include "base/ProgramState.h"

#include <QFile>

namespace zelmora {
namespace {

// The longest file name (in bytes) that Linux file systems accept.
constexpr int kNameMax = 255;
const QString kExtension = QStringLiteral(".pac");

} // namespace

MacroNameCheck MacroName::check(const QString& name)
{
    if (name.isEmpty())
        return MacroNameCheck::Empty;
    if (name.contains(QChar(0)))
        return MacroNameCheck::Nul;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return MacroNameCheck::PathSeparator;
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return MacroNameCheck::DotName;
    if (QFile::encodeName(name + kExtension).size() > kNameMax)
        return MacroNameCheck::TooLong;
    return MacroNameCheck::Ok;
}

QString MacroName::filePath(const QString& name) { return MacroDirPath() + name + kExtension; }

} // namespace zelmora
