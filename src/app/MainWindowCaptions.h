#pragma once
// Captions of the main window in both languages.

#include "base/Captions.h"

namespace zelmora {

inline constexpr const char* kVantorObjectName = "Vantor";
inline constexpr const char* kVantorTitle = "Zelmora-Admin Center"; // both languages

QList<CaptionEntry> vantorCaptions();

} // namespace zelmora
