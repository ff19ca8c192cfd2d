#include "enrol/ui/ImportPreviewModel.h"

#include <QBrush>
#include <QColor>

namespace zelmora {

ImportPreviewModel::ImportPreviewModel(QObject* parent) : CaptionedTableModel(Columns, parent) {}

void ImportPreviewModel::setPlan(const ImportPlan& plan)
{
    beginResetModel();
    m_rows = plan.rows;
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ImportJudgement& j = m_rows.at(index.row());
    if (role == Qt::ForegroundRole && index.column() == 1 && j.verdict == ImportVerdict::Error)
        return QBrush(QColor(0xa0, 0x10, 0x10));
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0:
        return j.line;
    case 1:
        return verdictText(j.verdict);
    case 2:
        return j.shown.IpAddress.isEmpty() ? j.shown.ComputerName : j.shown.IpAddress;
    case 3:
        return j.shown.PortText;
    case 4:
        return j.shown.Comment;
    case 5:
        return j.password ? QStringLiteral("\u2713") : QString();
    case 6:
        return j.reason;
    }
    return {};
}

} // namespace zelmora
