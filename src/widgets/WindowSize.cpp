#include "widgets/WindowSize.h"

#include "base/Errors.h"
#include "platform/SettingsStore.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

namespace zelmora {

void restoreWindowSize(QWidget* window, const QString& key)
{
    QString stored;
    try {
        stored = settingsStore().readString(key).trimmed();
    } catch (const Error&) {
        return;
    }
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(stored);
    if (!m.hasMatch())
        return;
    QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    size = size.expandedTo(window->minimumSize());
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize().expandedTo(window->minimumSize()));
    size = size.boundedTo(window->maximumSize());
    window->resize(size);
}

void keepWindowSize(const QWidget* window, const QString& key)
{
    const QSize size = window->size();
    try {
        const QString value = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        if (settingsStore().readString(key) != value)
            settingsStore().writeString(key, value);
    } catch (const Error&) {
        // Not kept: the next start opens at the design size.
    }
}

} // namespace zelmora
