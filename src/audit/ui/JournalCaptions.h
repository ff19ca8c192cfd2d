#pragma once
// The Journal window's captions, English and Russian side by side.

#include "base/Captions.h"

namespace zelmora {

QList<CaptionEntry> journalCaptions();
// "%1 entries" in the window's language.
QString journalCountText(int count, bool russian);

} // namespace zelmora
