#pragma once
// A window's size kept between runs in the user's settings ("WIDTHxHEIGHT"
// under a key of its own), never below the window's minimum (its design
// size) nor beyond the screen. A value that cannot be read or written is
// left alone: the window then opens at its design size.

#include <QString>

class QWidget;

namespace zelmora {

void restoreWindowSize(QWidget* window, const QString& key);
void keepWindowSize(const QWidget* window, const QString& key);

} // namespace zelmora
