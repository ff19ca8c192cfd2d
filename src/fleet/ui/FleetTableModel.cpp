#include "fleet/ui/FleetTableModel.h"

#include "fleet/FleetCsv.h"

namespace zelmora {
namespace {

QString classText(const FleetRow& r, DeviceClass c, bool russian)
{
    if (!r.status || r.status->state != FleetState::Ok)
        return {};
    const bool enabled = r.status->devices[c] == protocol::DeviceState::Enabled;
    if (russian)
        return enabled ? QStringLiteral("включено") : QStringLiteral("заблокировано");
    return enabled ? QStringLiteral("enabled") : QStringLiteral("blocked");
}

} // namespace

FleetTableModel::FleetTableModel(QObject* parent) : CaptionedTableModel(Columns, parent)
{
    for (const FleetStateInfo& s : kFleetStates)
        m_icons[fleetStateIndex(s.id)] = QIcon(QStringLiteral(":/fleet/icons/") + QLatin1String(s.icon) + ".svg");
}

int FleetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FleetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FleetRow& r = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DecorationRole && column == State && r.status)
        return m_icons[fleetStateIndex(r.status->state)];
    if (role != Qt::DisplayRole && role != SortRole && role != Qt::AccessibleTextRole)
        return {};
    if (column == Who)
        return r.computer.address.isEmpty() ? r.computer.name : r.computer.address;
    if (column == Port)
        return role == SortRole ? QVariant(r.computer.port.toInt()) : QVariant(r.computer.port);
    if (column == Comment)
        return r.comment;
    if (column == State) {
        if (!r.status)
            return role == SortRole ? QVariant(-1) : QVariant(QString());
        if (role == SortRole)
            return fleetStateIndex(r.status->state);
        return fleetStateText(r.status->state, m_russian);
    }
    if (column >= FirstClass && column < DriftColumn)
        return classText(r, kDeviceClasses[column - FirstClass].id, m_russian);
    if (column == DriftColumn) {
        QStringList names;
        for (DeviceClass c : r.drift)
            names << QString::fromUtf8(m_russian ? deviceClass(c).columnRussian : deviceClass(c).columnEnglish);
        return names.join(QStringLiteral(", "));
    }
    if (!r.status)
        return {};
    if (column == AgentNameColumn)
        return r.status->agentName;
    if (column == MacColumn)
        return r.status->mac;
    if (column == CheckedColumn)
        return FleetCsv::isoUtc(r.status->checked).replace(QLatin1Char('T'), QLatin1Char(' ')).chopped(1);
    return {};
}

void FleetTableModel::setRows(QList<FleetRow> rows)
{
    beginResetModel();
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    for (FleetRow& r : m_rows)
        r.drift = m_wanted && r.status ? m_wanted->drift(*r.status) : QList<DeviceClass>{};
    endResetModel();
}

QList<FleetRow> FleetTableModel::rows() const { return QList<FleetRow>(m_rows.begin(), m_rows.end()); }

void FleetTableModel::applyStatuses(const std::vector<std::pair<int, FleetStatus>>& found)
{
    int first = rowCount();
    int last = -1;
    for (const auto& [i, status] : found) {
        if (i < 0 || i >= rowCount())
            continue;
        FleetRow& r = m_rows[static_cast<std::size_t>(i)];
        r.status = status;
        r.drift = m_wanted ? m_wanted->drift(status) : QList<DeviceClass>{};
        first = std::min(first, i);
        last = std::max(last, i);
    }
    if (last >= first)
        emit dataChanged(index(first, 0), index(last, Columns - 1));
}

void FleetTableModel::setWanted(std::optional<WantedState> wanted)
{
    m_wanted = std::move(wanted);
    for (FleetRow& r : m_rows)
        r.drift = m_wanted && r.status ? m_wanted->drift(*r.status) : QList<DeviceClass>{};
    if (!m_rows.empty())
        emit dataChanged(index(0, DriftColumn), index(rowCount() - 1, DriftColumn));
}

void FleetTableModel::setRussian(bool russian)
{
    m_russian = russian;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
}

std::array<int, kFleetStateCount> FleetTableModel::stateCounts() const
{
    std::array<int, kFleetStateCount> counts{};
    for (const FleetRow& r : m_rows) {
        if (r.status)
            ++counts[fleetStateIndex(r.status->state)];
    }
    return counts;
}

std::array<FleetTableModel::ClassCounts, kDeviceClassCount> FleetTableModel::classCounts() const
{
    std::array<ClassCounts, kDeviceClassCount> counts{};
    for (const FleetRow& r : m_rows) {
        if (!r.status || r.status->state != FleetState::Ok)
            continue;
        for (const DeviceClassInfo& c : kDeviceClasses) {
            ClassCounts& n = counts[deviceIndex(c.id)];
            if (r.status->devices[c.id] == protocol::DeviceState::Enabled)
                ++n.enabled;
            else
                ++n.blocked;
        }
        for (DeviceClass c : r.drift)
            ++counts[deviceIndex(c)].drifted;
    }
    return counts;
}

} // namespace zelmora
