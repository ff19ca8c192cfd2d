#pragma once
// The captions of the ping and trace windows, English and Russian side by side,
// plus the wait text each Close button shows during a run. The tool output
// itself is English in both languages.

#include "base/Captions.h"

namespace zelmora {

// Window title, labels, the start button and the Close button's close text.
QList<CaptionEntry> pingCaptions();
QList<CaptionEntry> tracertCaptions();

// The Close button's caption while a run or trace is in progress.
QString toolWaitText(bool russian);
// The Close button's caption otherwise.
QString toolCloseText(bool russian);

} // namespace zelmora
