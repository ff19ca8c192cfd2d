#include "audit/ui/JournalModel.h"

#include <algorithm>

namespace zelmora {

JournalModel::JournalModel(QObject* parent) : CaptionedTableModel(Columns, parent) {}

void JournalModel::setEntries(QList<AuditEntry> entries)
{
    beginResetModel();
    std::reverse(entries.begin(), entries.end());
    m_entries = std::move(entries);
    endResetModel();
}

void JournalModel::setRussian(bool russian)
{
    m_russian = russian;
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, Action), index(rowCount() - 1, Action));
}

int JournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AuditEntry& e = m_entries.at(index.row());
    if (role == Qt::ToolTipRole && index.column() == Outcome)
        return e.outcome;
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case User:
        return e.user;
    case Host:
        return e.host;
    case Program:
        return QStringLiteral("%1 (%2)").arg(e.program).arg(e.pid);
    case Action:
        return auditActionCaption(e.action, m_russian);
    case Address:
        return e.address;
    case Name:
        return e.name;
    case Port:
        return e.port > 0 ? QString::number(e.port) : QString();
    case Device:
        return e.fields.isEmpty() ? e.device : e.fields.join(QStringLiteral(", "));
    case Direction:
        return e.count >= 0 ? QString::number(e.count) : e.direction;
    case Outcome:
        return e.outcome;
    case Run:
        return e.run;
    default:
        return {};
    }
}

} // namespace zelmora
