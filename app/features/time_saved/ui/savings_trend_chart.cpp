#include "app/features/time_saved/ui/savings_trend_chart.h"

#include "app/core/formatting.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorin {

namespace {

constexpr double kLeftStrip = 36;
constexpr double kBottomStrip = 26;
constexpr double kTooltipMaxWidth = 120;
constexpr double kHoverReach = 4;

double barHeightValue(const TrendBar &bar)
{
    return bar.filler ? std::max(0.0, bar.value) : std::max(0.01, bar.value);
}

} // namespace

SavingsTrendChart::SavingsTrendChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    ui::onStyleChanged(this, [this] {
        setFixedHeight(int(ui::px(156)));
        update();
    });
}

void SavingsTrendChart::setBars(QList<TrendBar> bars, TimeSavedViewType period, qint64 userAgeDays)
{
    m_bars = widenedTrendBars(std::move(bars));
    m_period = period;
    m_days = userAgeDays;
    m_maxY = trendMaxY(m_bars);
    if (m_hovered && *m_hovered >= m_bars.size())
        m_hovered.reset();
    update();
}

QString SavingsTrendChart::tooltipText() const
{
    if (!m_hovered)
        return {};
    const TrendBar &bar = m_bars.at(*m_hovered);
    if (bar.failed)
        return QStringLiteral("Not loaded");
    return QStringLiteral("$") + formatCompactNumber(barHeightValue(bar));
}

QRectF SavingsTrendChart::plotRect() const
{
    return QRectF(ui::px(kLeftStrip), ui::px(8), std::max(0.0, width() - ui::px(kLeftStrip)),
                  std::max(0.0, height() - ui::px(kBottomStrip) - ui::px(8)));
}

QRectF SavingsTrendChart::barRect(qsizetype index) const
{
    const QRectF plot = plotRect();
    const qsizetype count = std::max<qsizetype>(1, m_bars.size());
    const double slot = plot.width() / double(count);
    const double barWidth = ui::px(trendBarWidth(m_period, m_days));
    const double centre = plot.left() + slot * (double(index) + 0.5);
    const double value = index < m_bars.size() ? barHeightValue(m_bars.at(index)) : 0;
    double barHeight = plot.height() * std::min(1.0, value / m_maxY);
    if (index < m_bars.size() && !m_bars.at(index).filler)
        barHeight = std::max(barHeight, 1.0); // a hairline stays visible
    return QRectF(centre - barWidth / 2, plot.bottom() - barHeight, barWidth, barHeight);
}

void SavingsTrendChart::paintChart(QPainter &painter, const QSizeF &) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor grid = ui::themeOutlineVariantColor();
    const QColor text = ui::secondaryTextColor();
    const QFont labelFont = ui::labelSmallTextStyle().font();
    painter.setFont(labelFont);
    for (int third = 0; third <= 3; ++third) {
        const double value = m_maxY * third / 3.0;
        const double y = plot.bottom() - plot.height() * third / 3.0;
        painter.setPen(QPen(grid, third == 0 || third == 3 ? 1.0 : 0.6));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        painter.drawText(QRectF(0, y - ui::px(8), ui::px(kLeftStrip) - ui::px(4), ui::px(16)), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("$") + formatCompactNumber(value));
    }
    const QColor primary = ui::currentPrimaryColor();
    for (qsizetype index = 0; index < m_bars.size(); ++index) {
        const TrendBar &bar = m_bars.at(index);
        const QRectF box = barRect(index);
        if (bar.failed) {
            // A bucket that could not be loaded: an outlined stub, not an amount of nothing.
            QPen dashed(text, 1, Qt::DashLine);
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(box.left(), plot.bottom() - plot.height() / 3, box.width(), plot.height() / 3), 2, 2);
        } else if (box.height() > 0) {
            QColor fill = primary;
            if (m_hovered == index)
                fill = fill.darker(115);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, std::min(3.0, box.width() / 4), std::min(3.0, box.height() / 2));
        }
        if (!bar.filler && trendLabelShown(index, m_bars.size())) {
            painter.setPen(text);
            const double slot = plot.width() / double(m_bars.size());
            painter.drawText(QRectF(box.center().x() - slot, plot.bottom() + ui::px(4), 2 * slot, ui::px(kBottomStrip) - ui::px(4)),
                             Qt::AlignHCenter | Qt::AlignTop, trendDateLabel(m_period, bar.date, m_days));
        }
    }
    if (m_hovered) {
        const QRectF box = barRect(*m_hovered);
        const QString label = tooltipText();
        const QFont font = ui::labelMediumTextStyle().font();
        const QFontMetricsF metrics(font);
        const double tipWidth = std::min(ui::px(kTooltipMaxWidth), metrics.horizontalAdvance(label) + ui::px(12));
        const double tipHeight = metrics.height() + ui::px(8);
        QRectF tip(box.center().x() - tipWidth / 2, std::max(0.0, box.top() - tipHeight - ui::px(4)), tipWidth, tipHeight);
        tip.moveLeft(std::clamp(tip.left(), 0.0, std::max(0.0, double(width()) - tipWidth)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::themeOnSurfaceColor());
        painter.drawRoundedRect(tip, ui::px(4), ui::px(4));
        painter.setFont(font);
        painter.setPen(ui::themeSurfaceColor());
        painter.drawText(tip, Qt::AlignCenter, metrics.elidedText(label, Qt::ElideRight, tipWidth - ui::px(8)));
    }
}

void SavingsTrendChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChart(painter, size());
}

void SavingsTrendChart::mouseMoveEvent(QMouseEvent *event)
{
    std::optional<qsizetype> hit;
    const QPointF at = event->position();
    for (qsizetype index = 0; index < m_bars.size(); ++index) {
        const QRectF box = barRect(index);
        const QRectF reach(box.left() - ui::px(kHoverReach), plotRect().top(), box.width() + 2 * ui::px(kHoverReach),
                           plotRect().height());
        if (reach.contains(at)) {
            hit = index;
            break;
        }
    }
    if (hit != m_hovered) {
        m_hovered = hit;
        update();
    }
}

void SavingsTrendChart::leaveEvent(QEvent *)
{
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

} // namespace quorin
