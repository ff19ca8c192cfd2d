#pragma once
// Captions of the windows that enrol computers in bulk (their other texts are
// in base/Messages).

#include "base/Captions.h"

namespace zelmora {

inline constexpr const char* kFormImportObjectName = "FormImport";
QList<CaptionEntry> formImportCaptions();

inline constexpr const char* kFormScanObjectName = "FormScan";
QList<CaptionEntry> formScanCaptions();

} // namespace zelmora
