#pragma once
// The captions of the fleet window, English and Russian side by side.

#include "base/Captions.h"

namespace zelmora {

QList<CaptionEntry> formFleetCaptions();

// The table's column captions, in column order (FleetTableModel's columns).
QList<CaptionEntry> fleetColumnCaptions();

// Texts the window builds at run time (the summary, the progress): index by
// FleetText.
enum class FleetText { Summary, ClassSummary, Progress, NoWanted, Wanted, NothingDrifted, Checking };
QString fleetText(FleetText text, bool russian);

} // namespace zelmora
