#include "fleet/ui/ClassBar.h"

#include "fleet/FleetCaptions.h"
#include "widgets/Skin.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelmora {
namespace {

const QColor kColours[3] = {QColor(0x2e, 0x8b, 0x3a), QColor(0x6b, 0x6b, 0x6b), QColor(0xd6, 0x89, 0x10)};

} // namespace

ClassBar::ClassBar(DeviceClass c, QWidget* parent) : QWidget(parent), m_class(c)
{
    setObjectName(QStringLiteral("bar_") + QLatin1String(deviceClass(c).key));
    setAccessibleDescription(objectName());
    setCursor(Qt::PointingHandCursor);
    updateAccessibleText();
}

void ClassBar::setCounts(int enabled, int blocked, int drifted)
{
    m_counts[0] = enabled;
    m_counts[1] = blocked;
    m_counts[2] = drifted;
    updateAccessibleText();
    update();
}

void ClassBar::setRussian(bool russian)
{
    m_russian = russian;
    updateAccessibleText();
    update();
}

void ClassBar::updateAccessibleText()
{
    const DeviceClassInfo& c = deviceClass(m_class);
    setAccessibleName(QString::fromUtf8(m_russian ? c.columnRussian : c.columnEnglish) + QStringLiteral(": ") +
                      fleetText(FleetText::ClassSummary, m_russian).arg(m_counts[0]).arg(m_counts[1]).arg(m_counts[2]));
    setToolTip(accessibleName());
}

QSize ClassBar::sizeHint() const { return QSize(scaled(this, 200), fontMetrics().height() * 2 + 8); }

QRect ClassBar::barRect() const
{
    const int label = fontMetrics().height() + 2;
    return QRect(0, label, width() - 1, height() - label - 1);
}

std::array<QRect, 3> ClassBar::segments() const
{
    std::array<QRect, 3> out{};
    const QRect bar = barRect();
    const int total = m_counts[0] + m_counts[1] + m_counts[2];
    if (total == 0)
        return out;
    int x = bar.left();
    for (int i = 0; i < 3; ++i) {
        const int w = i == 2 ? bar.right() - x + 1 : bar.width() * m_counts[i] / total;
        out[i] = QRect(x, bar.top(), std::max(0, w), bar.height());
        x += w;
    }
    return out;
}

std::optional<FleetFilterModel::Segment> ClassBar::segmentAt(const QPoint& p) const
{
    const auto s = segments();
    for (int i = 0; i < 3; ++i) {
        if (m_counts[i] > 0 && s[i].contains(p))
            return static_cast<FleetFilterModel::Segment>(i);
    }
    return std::nullopt;
}

void ClassBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DeviceClassInfo& c = deviceClass(m_class);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(0, 0, width(), fontMetrics().height() + 2), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(m_russian ? c.columnRussian : c.columnEnglish));
    const QRect bar = barRect();
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(bar);
    const auto s = segments();
    for (int i = 0; i < 3; ++i) {
        if (m_counts[i] == 0 || s[i].width() <= 0)
            continue;
        painter.fillRect(s[i], kColours[i]);
        painter.setPen(Qt::white);
        // The count with its word where it fits, so no segment is told by
        // its colour alone; the tooltip and accessible name say all three.
        // "откл." would read as "switched off" beside "вкл.": drifted is "отклон.".
        static const char* const kWords[2][3] = {{"enabled", "blocked", "drifted"}, {"вкл.", "забл.", "отклон."}};
        const QString worded =
            QString::number(m_counts[i]) + QLatin1Char(' ') + QString::fromUtf8(kWords[m_russian ? 1 : 0][i]);
        const bool fits = fontMetrics().horizontalAdvance(worded) + 4 <= s[i].width();
        painter.drawText(s[i], Qt::AlignCenter, fits ? worded : QString::number(m_counts[i]));
    }
}

void ClassBar::mousePressEvent(QMouseEvent* event)
{
    if (const auto segment = segmentAt(event->position().toPoint()))
        emit segmentClicked(m_class, *segment);
}

} // namespace zelmora
