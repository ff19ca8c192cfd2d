#include "widgets/PrefixIndex.h"

#include <QString>

#include <algorithm>
#include <numeric>

namespace zelmora {

void PrefixIndex::build(int rows, const TextOf& textOf)
{
    m_order.resize(static_cast<std::size_t>(std::max(rows, 0)));
    std::iota(m_order.begin(), m_order.end(), 0);
    // Each text case-folded once, then compared unit by unit: the order of
    // comparing without case (Qt folds each unit the same way), at the cost of
    // plain comparisons. Every text that starts with a prefix (without case)
    // then sorts into one range.
    std::vector<QString> folded(m_order.size());
    for (std::size_t i = 0; i < folded.size(); ++i)
        folded[i] = textOf(static_cast<int>(i)).toString().toCaseFolded();
    std::sort(m_order.begin(), m_order.end(), [&folded](int a, int b) {
        const int c = QStringView(folded[static_cast<std::size_t>(a)]).compare(folded[static_cast<std::size_t>(b)]);
        return c < 0 || (c == 0 && a < b);
    });
    m_built = true;
}

void PrefixIndex::inserted(int row, const TextOf& textOf)
{
    if (!m_built)
        return;
    for (int& r : m_order)
        if (r >= row)
            ++r;
    place(row, textOf);
}

void PrefixIndex::changedRow(int row, const TextOf& textOf)
{
    if (!m_built)
        return;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    place(row, textOf);
}

void PrefixIndex::place(int row, const TextOf& textOf)
{
    const QStringView text = textOf(row);
    const auto at = std::upper_bound(m_order.begin(), m_order.end(), text, [&](QStringView t, int other) {
        return t.compare(textOf(other), Qt::CaseInsensitive) < 0;
    });
    m_order.insert(at, row);
}

void PrefixIndex::removed(int row)
{
    if (!m_built)
        return;
    m_order.erase(std::remove(m_order.begin(), m_order.end(), row), m_order.end());
    for (int& r : m_order)
        if (r > row)
            --r;
}

int PrefixIndex::find(QStringView prefix, int start, bool wrap, int rows, const TextOf& textOf)
{
    if (!m_built || m_order.size() != static_cast<std::size_t>(std::max(rows, 0)))
        build(rows, textOf);
    if (rows <= 0)
        return -1;
    // Only the first prefix.size() units count in the range's comparisons.
    auto head = [&](int row) {
        const QStringView t = textOf(row);
        return t.left(std::min(t.size(), prefix.size()));
    };
    const auto lo = std::lower_bound(m_order.begin(), m_order.end(), prefix, [&](int row, QStringView p) {
        return head(row).compare(p, Qt::CaseInsensitive) < 0;
    });
    const auto hi = std::upper_bound(lo, m_order.end(), prefix, [&](QStringView p, int row) {
        return p.compare(head(row), Qt::CaseInsensitive) < 0;
    });
    // Within the range, the first row at or after start, else (wrapping) the
    // first row of all.
    int after = -1;
    int first = -1;
    for (auto it = lo; it != hi; ++it) {
        const int row = *it;
        if (row >= start && (after < 0 || row < after))
            after = row;
        if (first < 0 || row < first)
            first = row;
    }
    if (after >= 0)
        return after;
    return wrap ? first : -1;
}

} // namespace zelmora
