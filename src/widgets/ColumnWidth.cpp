#include "widgets/ColumnWidth.h"

#include <QAbstractItemDelegate>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTableView>

namespace zelmora {

int cellWidthFor(const QTableView* view, const QString& text, const QIcon& icon, bool checkable)
{
    QStandardItemModel sample(1, 1);
    auto* item = new QStandardItem(text);
    if (!icon.isNull())
        item->setIcon(icon);
    if (checkable) {
        item->setCheckable(true);
        item->setCheckState(Qt::Checked);
    }
    sample.setItem(0, 0, item);
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.decorationSize = view->iconSize();
    return view->itemDelegate()->sizeHint(option, sample.index(0, 0)).width() + (view->showGrid() ? 1 : 0);
}

} // namespace zelmora
