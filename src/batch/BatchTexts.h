#pragma once
// Texts of the batch windows that the shared message table does not hold,
// English and Russian side by side; the current language picks one.

#include <QString>

namespace zelmora {

enum class BatchText {
    MacroNameRefused, // the typed macro name is no plain file name
    RunInProgress,    // a batch run still holds the agent connection
    ErrorOpenFile,    // a selection or macro file cannot be opened
};

// The text in the current language (LanguageIndex), except ErrorOpenFile,
// which is the same in both.
QString batchText(BatchText id);
QString batchText(BatchText id, bool russian);

} // namespace zelmora
