#pragma once
// Captions of the batch windows in both languages, as plain data: the windows
// apply them, and a test compares every captioned control with the table.

#include <span>

namespace zelmora {

struct BatchCaption {
    const char* control; // object name; "<list>#<n>" is column n of a list
    const char* english;
    const char* russian; // UTF-8 source text
};

// TFormPack (object name "FormPack"); the title, column 0 and sCheckBox1 are
// the same in both languages and listed all the same.
std::span<const BatchCaption> formPackCaptions();
// TFormPackCom ("FormPackCom").
std::span<const BatchCaption> formPackComCaptions();
// TFormMacro ("FormMacro").
std::span<const BatchCaption> formMacroCaptions();

} // namespace zelmora
