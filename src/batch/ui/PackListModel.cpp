#include "batch/ui/PackListModel.h"

#include <algorithm>

namespace zelmora {

PackListModel::PackListModel(QObject* parent) : CaptionedTableModel(Columns, parent) {}

QString PackListModel::passwordMask() { return QStringLiteral("********"); }

int PackListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant PackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= Columns)
        return {};
    const PackRow& row = m_rows.at(index.row());
    if (role == Qt::CheckStateRole)
        return index.column() == 0 ? QVariant(row.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    switch (index.column()) {
    case 0:
        return row.address;
    case 1:
        return row.name;
    case 2:
        return row.port;
    default:
        return row.password.isEmpty() ? QString() : passwordMask();
    }
}

bool PackListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    const bool ticked = value.toInt() == Qt::Checked;
    PackRow& row = m_rows[index.row()];
    if (row.ticked != ticked) {
        row.ticked = ticked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

Qt::ItemFlags PackListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return index.column() == 0 ? flags | Qt::ItemIsUserCheckable : flags;
}

void PackListModel::appendRows(const QList<PackRow>& rows)
{
    if (rows.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
}

void PackListModel::clear()
{
    if (m_rows.isEmpty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

bool PackListModel::anyTicked() const
{
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [](const PackRow& r) { return r.ticked; });
}

} // namespace zelmora
