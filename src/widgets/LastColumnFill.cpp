#include "widgets/LastColumnFill.h"

#include <QEvent>
#include <QHeaderView>
#include <QObject>
#include <QTableView>

#include <algorithm>

namespace zelmora {
namespace {

class LastColumnFiller : public QObject {
public:
    LastColumnFiller(QTableView* view, int least) : QObject(view), m_view(view), m_least(least) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_view->viewport())
            fill();
        return false;
    }

    void fill()
    {
        const QHeaderView* header = m_view->horizontalHeader();
        const int last = header->count() - 1;
        if (last < 0)
            return;
        int others = 0;
        for (int c = 0; c < last; ++c)
            others += header->isSectionHidden(c) ? 0 : header->sectionSize(c);
        m_view->setColumnWidth(last, std::max(m_least, m_view->viewport()->width() - others));
    }

private:
    QTableView* m_view;
    int m_least;
};

} // namespace

void fillWithLastColumn(QTableView* view)
{
    const int last = view->horizontalHeader()->count() - 1;
    if (last < 0)
        return;
    auto* filler = new LastColumnFiller(view, view->columnWidth(last));
    view->viewport()->installEventFilter(filler);
}

} // namespace zelmora
