#pragma once
// Puts caption texts on a window's controls and reads them back, for every
// kind of captioned control (buttons, labels, group boxes, menus, menu items,
// list header columns, the window title). See Captions.h for the names.

#include "base/Captions.h"

class QWidget;

namespace zelmora {

// The one apply function: sets every entry of the window's registered table
// (registerCaptions under its object name) for the language; throws Error
// naming a control the window does not have, so a mistyped name cannot go
// unnoticed.
void applyCaptions(QWidget* window, bool russian);

// Gives each captioned button and label a minimum width that holds its text
// in either language, so a window sized once never clips after a switch.
void reserveCaptionSpace(QWidget* window, const QList<CaptionEntry>& entries);

// The text a control shows now; a null QString when the window has no such
// control or it carries no caption.
QString captionShown(QWidget* window, const QString& control);

} // namespace zelmora
