#pragma once
// A small bar for one device class: how many computers have it enabled,
// blocked and drifted, each a segment with its count written in it (never
// colour alone). Clicking a segment asks for the table to show only those.

#include "fleet/ui/FleetFilterModel.h"

#include <QWidget>

namespace zelmora {

class ClassBar : public QWidget {
    Q_OBJECT
public:
    ClassBar(DeviceClass c, QWidget* parent);
    void setCounts(int enabled, int blocked, int drifted);
    void setRussian(bool russian);
    DeviceClass deviceClassShown() const { return m_class; }
    // The segment under a point of the bar, if any.
    std::optional<FleetFilterModel::Segment> segmentAt(const QPoint& p) const;
    QSize sizeHint() const override;

signals:
    void segmentClicked(zelmora::DeviceClass c, zelmora::FleetFilterModel::Segment segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect barRect() const;
    std::array<QRect, 3> segments() const;
    void updateAccessibleText();

    DeviceClass m_class;
    int m_counts[3] = {0, 0, 0};
    bool m_russian = false;
};

} // namespace zelmora
