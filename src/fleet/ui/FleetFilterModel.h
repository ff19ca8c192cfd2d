#pragma once
// What the fleet table shows of its model: a text to find, only problems,
// only drifted ones, or one segment of a class's bar; sorted by any column.

#include "agent/DeviceClasses.h"

#include <QSortFilterProxyModel>

#include <optional>

namespace zelmora {

class FleetFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum class Segment { Enabled, Blocked, Drifted };

    explicit FleetFilterModel(QObject* parent);

    void setText(const QString& text);
    void setOnlyProblems(bool on);
    void setOnlyDrifted(bool on);
    // One segment of one class's bar, or none.
    void setSegment(std::optional<std::pair<DeviceClass, Segment>> segment);
    std::optional<std::pair<DeviceClass, Segment>> segment() const { return m_segment; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QString m_text;
    bool m_onlyProblems = false;
    bool m_onlyDrifted = false;
    std::optional<std::pair<DeviceClass, Segment>> m_segment;
};

} // namespace zelmora
