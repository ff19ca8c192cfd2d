#pragma once
// Captions of the batch windows in both languages (see base/Captions.h). Each
// window registers its table and applies it with applyCaptions.

#include "base/Captions.h"

namespace zelmora {

// TFormPack (object name "FormPack"); the title, column 0 and sCheckBox1 are
// the same in both languages and listed all the same.
QList<CaptionEntry> formPackCaptions();
// TFormPackCom ("FormPackCom").
QList<CaptionEntry> formPackComCaptions();
// TFormMacro ("FormMacro").
QList<CaptionEntry> formMacroCaptions();

} // namespace zelmora
