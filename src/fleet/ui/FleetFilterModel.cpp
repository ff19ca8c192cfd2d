#include "fleet/ui/FleetFilterModel.h"

#include "fleet/ui/FleetTableModel.h"

namespace zelmora {

FleetFilterModel::FleetFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setSortRole(FleetTableModel::SortRole);
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void FleetFilterModel::setText(const QString& text)
{
    m_text = text.trimmed();
    invalidateFilter();
}

void FleetFilterModel::setOnlyProblems(bool on)
{
    m_onlyProblems = on;
    invalidateFilter();
}

void FleetFilterModel::setOnlyDrifted(bool on)
{
    m_onlyDrifted = on;
    invalidateFilter();
}

void FleetFilterModel::setSegment(std::optional<std::pair<DeviceClass, Segment>> segment)
{
    m_segment = segment;
    invalidateFilter();
}

bool FleetFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const auto* model = static_cast<const FleetTableModel*>(sourceModel());
    const FleetRow& r = model->row(sourceRow);
    if (m_onlyProblems && !(r.status && fleetState(r.status->state).problem))
        return false;
    if (m_onlyDrifted && r.drift.isEmpty())
        return false;
    if (m_segment) {
        const auto [c, kind] = *m_segment;
        if (kind == Segment::Drifted) {
            if (!r.drift.contains(c))
                return false;
        } else {
            if (!r.status || r.status->state != FleetState::Ok)
                return false;
            const bool enabled = r.status->devices[c] == protocol::DeviceState::Enabled;
            if (enabled != (kind == Segment::Enabled))
                return false;
        }
    }
    if (m_text.isEmpty())
        return true;
    for (int column = 0; column < FleetTableModel::Columns; ++column) {
        if (model->index(sourceRow, column).data().toString().contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool FleetFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(FleetTableModel::SortRole);
    const QVariant b = right.data(FleetTableModel::SortRole);
    if (a.typeId() == QMetaType::Int && b.typeId() == QMetaType::Int)
        return a.toInt() < b.toInt();
    return QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive) < 0;
}

} // namespace zelmora
