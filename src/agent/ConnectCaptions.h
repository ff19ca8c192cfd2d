#pragma once
// Captions of the connection windows in both languages (see base/Captions.h).
// Each window registers its table and applies it with applyCaptions.

#include "base/Captions.h"

namespace zelmora {

// TFormConnect. Its title is "Computer - " and the agent's computer name, set
// by the greeting, and is not listed.
QList<CaptionEntry> formConnectCaptions();
// TFormZastav.
QList<CaptionEntry> formZastavCaptions();
// TFormPas.
QList<CaptionEntry> formPasCaptions();
// TFormWaitCom (no title).
QList<CaptionEntry> formWaitComCaptions();

// The device window's title before the agent's computer name.
inline constexpr const char* kComputerCaptionPrefix = "Computer - ";

} // namespace zelmora
