#pragma once
// The captions of the ping and trace windows, English and Russian side by side,
// plus the wait text each Close button shows during a run. The tool output
// itself is English in both languages.

#include <QString>

#include <span>

namespace zelmora {

struct ToolCaptionPair {
    const char* control;
    const char* english;
    const char* russian; // UTF-8
};

// Window title, labels, the start button and the Close button's close text.
std::span<const ToolCaptionPair> pingCaptionTable();
std::span<const ToolCaptionPair> tracertCaptionTable();

// The Close button's caption while a run or trace is in progress.
QString toolWaitText(bool russian);
// The Close button's caption otherwise.
QString toolCloseText(bool russian);

} // namespace zelmora
