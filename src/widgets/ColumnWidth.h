#pragma once
// The width a list's column needs to show one text whole in the list's own
// font and style, with the row's picture or check box beside it: a column is
// the design's width, grown to that where the font at hand needs more.

#include <QIcon>
#include <QString>

class QTableView;

namespace zelmora {

int cellWidthFor(const QTableView* view, const QString& text, const QIcon& icon = {}, bool checkable = false);

} // namespace zelmora
