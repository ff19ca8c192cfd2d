#pragma once
// The keyboard of a list of whole rows (the computer list, the batch list):
// Home and End go to the first and the last row, Tab leaves the list for the
// next control instead of walking its cells, and in a list with a tick column
// Space ticks or unticks the current row from any of its cells.

class QTableView;

namespace zelmora {

// tickColumn: the column whose check box Space toggles; -1 for none.
void useRowListKeys(QTableView* view, int tickColumn = -1);

} // namespace zelmora
