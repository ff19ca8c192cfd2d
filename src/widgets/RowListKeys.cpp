#include "widgets/RowListKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTableView>

namespace zelmora {
namespace {

class RowListKeys : public QObject {
public:
    RowListKeys(QTableView* view, int tickColumn) : QObject(view), m_view(view), m_tickColumn(tickColumn) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_view || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
        if (mods != Qt::NoModifier)
            return false;
        QAbstractItemModel* model = m_view->model();
        if (!model || model->rowCount() == 0)
            return false;
        switch (key->key()) {
        case Qt::Key_Home:
            goToRow(0);
            return true;
        case Qt::Key_End:
            goToRow(model->rowCount() - 1);
            return true;
        case Qt::Key_Space:
            if (m_tickColumn < 0 || key->modifiers() != Qt::NoModifier)
                return false;
            toggleCurrentRow();
            return true;
        default:
            return false;
        }
    }

private:
    void goToRow(int row)
    {
        const QModelIndex current = m_view->currentIndex();
        const QModelIndex target = m_view->model()->index(row, current.isValid() ? current.column() : 0);
        m_view->setCurrentIndex(target);
        m_view->scrollTo(target);
    }

    void toggleCurrentRow()
    {
        const QModelIndex current = m_view->currentIndex();
        if (!current.isValid())
            return;
        QAbstractItemModel* model = m_view->model();
        const QModelIndex tick = model->index(current.row(), m_tickColumn);
        if (!(model->flags(tick) & Qt::ItemIsUserCheckable))
            return;
        const bool ticked = model->data(tick, Qt::CheckStateRole).toInt() == Qt::Checked;
        model->setData(tick, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    QTableView* m_view;
    int m_tickColumn;
};

} // namespace

void useRowListKeys(QTableView* view, int tickColumn)
{
    if (!view)
        return;
    view->setTabKeyNavigation(false);
    view->installEventFilter(new RowListKeys(view, tickColumn));
}

} // namespace zelmora
