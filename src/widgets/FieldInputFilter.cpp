#include "widgets/FieldInputFilter.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace zelmora {

FieldInputFilter::FieldInputFilter(QLineEdit* edit, Admits admits, int maxLength)
    : QObject(edit), m_edit(edit), m_admits(std::move(admits)), m_maxLength(maxLength)
{
    edit->installEventFilter(this);
}

int FieldInputFilter::room() const
{
    // What is selected is replaced by what comes in.
    return std::max(0, m_maxLength - int(m_edit->text().size() - m_edit->selectedText().size()));
}

QString FieldInputFilter::admitted(const QString& text) const
{
    QString kept;
    for (QChar c : text)
        if (m_admits(c))
            kept.append(c);
    kept.truncate(room());
    return kept;
}

void FieldInputFilter::insertAdmitted(const QString& text)
{
    if (m_edit->isReadOnly())
        return;
    const QString kept = admitted(text);
    if (!kept.isEmpty())
        m_edit->insert(kept);
}

void FieldInputFilter::showContextMenu(const QPoint& globalPos)
{
    // Qt's own menu, with its Paste going through the rule.
    QMenu* menu = m_edit->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        // Qt wires this menu's Paste by name; only undoing that same
        // connection finds it (the action carries no name of its own).
        if (QObject::disconnect(action, SIGNAL(triggered()), m_edit, SLOT(paste())))
            QObject::connect(action, &QAction::triggered, this,
                             [this] { insertAdmitted(QGuiApplication::clipboard()->text()); });
    }
    menu->popup(globalPos);
}

bool FieldInputFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit || m_forwarding)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            insertAdmitted(QGuiApplication::clipboard()->text());
            return true;
        }
        // A typed character that no longer fits is discarded.
        const QString text = key->text();
        const bool printable = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7F;
        });
        return printable && room() < text.size();
    }
    case QEvent::ContextMenu:
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (mouse->button() != Qt::MiddleButton || !clipboard->supportsSelection())
            return false;
        m_edit->deselect();
        m_edit->setCursorPosition(m_edit->cursorPositionAt(mouse->position().toPoint()));
        insertAdmitted(clipboard->text(QClipboard::Selection));
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Moving the field's own text about adds nothing new.
        if (drop->source() == m_edit || !drop->mimeData()->hasText())
            return false;
        // Qt's own drop on a copy that carries only what the rule admits. A
        // drop lands beside the selection, replacing nothing.
        QString kept;
        for (QChar c : drop->mimeData()->text())
            if (m_admits(c))
                kept.append(c);
        kept.truncate(std::max(0, m_maxLength - int(m_edit->text().size())));
        if (kept.isEmpty()) {
            drop->ignore();
            return true;
        }
        QMimeData filtered;
        filtered.setText(kept);
        QDropEvent copy(drop->position(), drop->possibleActions(), &filtered, drop->buttons(), drop->modifiers());
        m_forwarding = true;
        QCoreApplication::sendEvent(m_edit, &copy);
        m_forwarding = false;
        drop->setDropAction(copy.dropAction());
        drop->setAccepted(copy.isAccepted());
        return true;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        const QString kept = admitted(im->commitString());
        if (kept == im->commitString() && im->preeditString().isEmpty())
            return false;
        // No composition is shown in such a field; only what it admits lands.
        QInputMethodEvent filtered;
        filtered.setCommitString(kept, im->replacementStart(), im->replacementLength());
        m_forwarding = true;
        QCoreApplication::sendEvent(m_edit, &filtered);
        m_forwarding = false;
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelmora
