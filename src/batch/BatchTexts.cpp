#include "batch/BatchTexts.h"

#include "base/ProgramState.h"

namespace zelmora {

QString batchText(BatchText id, bool russian)
{
    switch (id) {
    case BatchText::MacroNameRefused:
        return russian ? QString::fromUtf8("Имя макроса должно быть простым именем файла: без знаков \"/\" и \"\\\", "
                                           "не \".\" и не \"..\", не слишком длинным")
                       : QStringLiteral("The macro name must be a plain file name: no \"/\" or \"\\\", "
                                        "not \".\" or \"..\", not too long for a file name");
    case BatchText::RunInProgress:
        return russian ? QString::fromUtf8("Пакетная работа ещё выполняется. Дождитесь её окончания")
                       : QStringLiteral("A package work is still running. Wait until it finishes");
    case BatchText::ErrorOpenFile:
        return QStringLiteral("Error open file");
    }
    return {};
}

QString batchText(BatchText id) { return batchText(id, isRussian()); }

} // namespace zelmora
