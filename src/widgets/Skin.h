#pragma once
// The console's one look: Qt's Fusion style with a silver background. Every
// window calls applySkin() on itself once, in its constructor.

#include <QRect>
#include <QSize>

class QWidget;

namespace zelmora {

// Makes sure the application draws with Fusion and gives the window the
// silver (#C0C0C0) background its children inherit.
void applySkin(QWidget* window);

// A size given in 96-dpi pixels, scaled to the screen's logical dpi.
// Every window lays out in these units, so all of them grow alike on a dense
// screen.
int scaled(const QWidget* widget, int pixelsAt96Dpi);
QSize scaledSize(const QWidget* widget, int width, int height);
QRect scaledRect(const QWidget* widget, int x, int y, int width, int height);

// Moves a window to the centre of its screen's available area.
void centreOnScreen(QWidget* window);

} // namespace zelmora
