#pragma once
// The fleet table: one row per computer of the list, its check's findings and
// its drift. Updates come in batches (one dataChanged per batch), so a sweep
// of 10,000 computers never floods the view.

#include "fleet/FleetRow.h"
#include "fleet/WantedState.h"
#include "widgets/CaptionedTableModel.h"

#include <QIcon>
#include <QList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zelmora {

class FleetTableModel : public CaptionedTableModel {
    Q_OBJECT
public:
    enum Column { Who, Port, Comment, State, FirstClass };
    static constexpr int DriftColumn = FirstClass + kDeviceClassCount;
    static constexpr int AgentNameColumn = DriftColumn + 1;
    static constexpr int MacColumn = DriftColumn + 2;
    static constexpr int CheckedColumn = DriftColumn + 3;
    static constexpr int Columns = DriftColumn + 4;
    // The sort key of a cell (numbers for the port, the state's order).
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit FleetTableModel(QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setRows(QList<FleetRow> rows);
    const FleetRow& row(int i) const { return m_rows[static_cast<std::size_t>(i)]; }
    QList<FleetRow> rows() const;
    // What a batch of checks found; each pair is (row, status).
    void applyStatuses(const std::vector<std::pair<int, FleetStatus>>& found);
    void setWanted(std::optional<WantedState> wanted);
    const std::optional<WantedState>& wanted() const { return m_wanted; }
    void setRussian(bool russian);

    // How many rows are in each state (unchecked ones in none).
    std::array<int, kFleetStateCount> stateCounts() const;
    struct ClassCounts {
        int enabled = 0;
        int blocked = 0;
        int drifted = 0;
    };
    std::array<ClassCounts, kDeviceClassCount> classCounts() const;

private:
    std::vector<FleetRow> m_rows;
    std::optional<WantedState> m_wanted;
    std::array<QIcon, kFleetStateCount> m_icons;
    bool m_russian = false;
};

} // namespace zelmora
