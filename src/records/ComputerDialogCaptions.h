#pragma once
// Captions of the computer dialog, and the texts it shows beyond the common
// message table.

#include "base/Captions.h"

namespace zelmora {

inline constexpr const char* kFormAddObjectName = "FormAdd";
// The two mode captions, the same in both languages; the dialog tells its
// mode only by comparing its caption with the first.
inline constexpr const char* kFormAddCaptionAdd = "Computer";
inline constexpr const char* kFormAddCaptionEdit = "Computer - Edit";

QList<CaptionEntry> formAddCaptions();

// Shown when the password is longer than a record can hold enciphered.
QString passwordTooLongText(bool russian);
// Shown when the password holds characters its stored form would lose.
QString passwordUnstorableText(bool russian);

} // namespace zelmora
