#pragma once
// Captions of the computer dialog (its other texts are in base/Messages).

#include "base/Captions.h"

namespace zelmora {

inline constexpr const char* kFormAddObjectName = "FormAdd";
// The two mode captions, the same in both languages; the dialog tells its
// mode only by comparing its caption with the first.
inline constexpr const char* kFormAddCaptionAdd = "Computer";
inline constexpr const char* kFormAddCaptionEdit = "Computer - Edit";

QList<CaptionEntry> formAddCaptions();

} // namespace zelmora
