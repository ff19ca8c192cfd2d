#pragma once
// The help: F1 in a window opens the help file of the current language at
// that window's topic, Help in the main menu at its start. What cannot work
// is said, naming what is missing, instead of nothing happening.

#include <QString>

class QWidget;

namespace zelmora {

// Opens the help (topic: the page of the window, e.g. "device.html"; empty for
// the start page). Shows a message, owned by parent, when the help file or
// what opens it is missing, or the desktop refuses.
void openHelp(QWidget* parent, const QString& topic = {});
// F1 (the platform's help key) anywhere in window, also in its controls,
// opens the help at topic.
void bindHelpKey(QWidget* window, const QString& topic);
// The topic bound to a window (empty when none is).
QString helpTopicOf(const QWidget* window);

} // namespace zelmora
