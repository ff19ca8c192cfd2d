#pragma once
// The console's one modal message box. Every user message goes through
// ShowMessage so tests can answer it in advance instead of by timing.

#include <QString>

#include <functional>

class QWidget;

namespace zelmora {

enum class MsgKind { Warning, Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo };
enum class MsgResult { Ok, Yes, No };

// Modal, centred, word-wrapped; a carriage return in the text starts a new line.
// Titles "Warning", "Error", "Information", "Confirm"; buttons "OK" or "&Yes"/"&No"
// (Yes default, Escape answers No). Titles and buttons are English in both languages.
MsgResult ShowMessage(const QString& text, MsgKind kind, MsgButtons buttons, QWidget* parent = nullptr);

// Test hook: when set, ShowMessage does not open a box but records the call and
// returns what the hook answers.
struct ShownMessage {
    QString text;
    MsgKind kind;
    MsgButtons buttons;
};
using MessageHook = std::function<MsgResult(const ShownMessage&)>;
void setMessageHook(MessageHook hook);

} // namespace zelmora
