#include "widgets/CaptionApply.h"

#include "base/Errors.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace zelmora {
namespace {

struct Target {
    QObject* object = nullptr;
    int column = -1;
};

Target find(QWidget* window, const QString& control)
{
    if (control == window->objectName())
        return {window, -1};
    const qsizetype hash = control.indexOf(QLatin1Char('#'));
    if (hash > 0) {
        bool ok = false;
        const int column = control.mid(hash + 1).toInt(&ok);
        QObject* list = window->findChild<QObject*>(control.left(hash));
        return ok ? Target{list, column} : Target{};
    }
    return {window->findChild<QObject*>(control), -1};
}

bool setText(const Target& t, const QString& text)
{
    QObject* o = t.object;
    if (!o)
        return false;
    if (t.column >= 0) {
        // A list keeps its column captions in its model.
        if (auto* view = qobject_cast<QAbstractItemView*>(o); view && view->model())
            return view->model()->setHeaderData(t.column, Qt::Horizontal, text);
        return false;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
        return true;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setText(text);
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
        return true;
    }
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
        w->setWindowTitle(text);
        return true;
    }
    return false;
}

} // namespace

void applyCaptions(QWidget* window, bool russian)
{
    for (const CaptionEntry& e : captionsOf(window->objectName()).entries) {
        if (!setText(find(window, e.control), e.text(russian)))
            throw Error(
                QStringLiteral("No captioned control \"%1\" in window \"%2\"").arg(e.control, window->objectName()));
    }
}

void reserveCaptionSpace(QWidget* window, const QList<CaptionEntry>& entries)
{
    for (const CaptionEntry& e : entries) {
        const Target t = find(window, e.control);
        auto* w = qobject_cast<QWidget*>(t.object);
        if (!w || t.column >= 0 || w == window ||
            !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)))
            continue;
        int width = w->minimumWidth();
        for (bool russian : {false, true}) {
            setText(t, e.text(russian));
            width = std::max({width, w->sizeHint().width(), w->minimumSizeHint().width()});
        }
        w->setMinimumWidth(width);
    }
}

QString captionShown(QWidget* window, const QString& control)
{
    const Target t = find(window, control);
    QObject* o = t.object;
    if (!o)
        return {};
    if (t.column >= 0) {
        if (auto* view = qobject_cast<QAbstractItemView*>(o); view && view->model())
            return view->model()->headerData(t.column, Qt::Horizontal).toString();
        return {};
    }
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    if (auto* m = qobject_cast<QMenu*>(o))
        return m->title();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(o))
        return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return g->title();
    if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
        return w->windowTitle();
    return {};
}

} // namespace zelmora
