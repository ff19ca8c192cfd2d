#pragma once
// A list that grows with its window: its last column takes the room the
// others leave, so a long comment shows whole instead of being cut beside
// empty space. It never becomes narrower than it was when this was called
// (the design's width), and the list scrolls sideways below that as before.

class QTableView;

namespace zelmora {

void fillWithLastColumn(QTableView* view);

} // namespace zelmora
