#pragma once
// A macro's name becomes part of a path: DataDir + "/MACRO/" + name + ".pac".
// Only a plain file name may be used, so no name can leave the macro folder.
// Every accepted name is used unchanged (no trimming).

#include <QString>

namespace zelmora {

enum class MacroNameCheck {
    Ok,
    Empty,
    PathSeparator, // '/' or '\'
    DotName,       // "." or ".."
    Nul,
    TooLong, // the file name would exceed what the file system allows
};

class MacroName {
public:
    static MacroNameCheck check(const QString& name);
    // The macro file of a name (the name is not checked here).
    static QString filePath(const QString& name);
};

} // namespace zelmora
