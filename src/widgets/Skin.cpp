#include "widgets/Skin.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <cmath>

namespace zelmora {

void applySkin(QWidget* window)
{
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = window->palette();
    const QColor silver(0xC0, 0xC0, 0xC0);
    palette.setColor(QPalette::Window, silver);
    palette.setColor(QPalette::Button, silver.lighter(108));
    // Fusion's own disabled text is almost the silver itself: a greyed label
    // would vanish. This grey keeps more than 3:1 against the silver, the
    // buttons and the fields, and still reads as disabled beside black.
    const QColor disabledText(0x5A, 0x5A, 0x5A);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, disabledText);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

int scaled(const QWidget* widget, int pixelsAt96Dpi)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return static_cast<int>(std::lround(pixelsAt96Dpi * (dpi > 0 ? dpi : 96) / 96.0));
}

QSize scaledSize(const QWidget* widget, int width, int height)
{
    return {scaled(widget, width), scaled(widget, height)};
}

QRect scaledRect(const QWidget* widget, int x, int y, int width, int height)
{
    return {scaled(widget, x), scaled(widget, y), scaled(widget, width), scaled(widget, height)};
}

void centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen() ? window->screen() : QApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace zelmora
