#pragma once
// Type-to-find over a long list: the rows of one column in case-folded order,
// so the rows whose text starts with what was typed are one range found by
// binary search, not a walk over every row's text. Built on first use; kept
// up to date row by row for a row added, changed or removed (the owner calls
// inserted() and removed()), dropped for a change of many rows
// (invalidate()).

#include <QStringView>

#include <functional>
#include <vector>

namespace zelmora {

class PrefixIndex {
public:
    // The text of a row in the indexed column; it must stay valid until the
    // next invalidate().
    using TextOf = std::function<QStringView(int row)>;

    void invalidate()
    {
        m_built = false;
        m_order.clear();
    }
    bool built() const { return m_built; }
    // Row `row` is new (the rows from it on moved down by one); textOf
    // already answers for the list as it is now.
    void inserted(int row, const TextOf& textOf);
    // Row `row` holds another text now.
    void changedRow(int row, const TextOf& textOf);
    // Row `row` is gone (the rows after it moved up by one).
    void removed(int row);

    // The first row at or after `start` (going on from row 0 when `wrap`)
    // whose text starts with `prefix`, compared without case as Qt's
    // MatchStartsWith does; -1 when there is none. Builds the index first
    // when it is not built.
    int find(QStringView prefix, int start, bool wrap, int rows, const TextOf& textOf);

private:
    void build(int rows, const TextOf& textOf);
    void place(int row, const TextOf& textOf); // into the order by its text

    std::vector<int> m_order; // rows, by their texts without case
    bool m_built = false;
};

} // namespace zelmora
