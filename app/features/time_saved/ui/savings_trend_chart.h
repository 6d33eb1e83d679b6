#pragma once

// The "Savings Trend" bar chart: one bar per bucket in dollars, a left axis in thirds of
// its top, bottom date labels, and the amount of the bar under the pointer.

#include "app/features/time_saved/logic/time_saved_texts.h"

#include <QWidget>

#include <optional>

namespace quorin {

class SavingsTrendChart : public QWidget {
    Q_OBJECT
public:
    explicit SavingsTrendChart(QWidget *parent = nullptr);

    // `bars` as the buckets give them; they are widened here when there are few.
    void setBars(QList<TrendBar> bars, TimeSavedViewType period, qint64 userAgeDays);
    const QList<TrendBar> &bars() const { return m_bars; }
    double maxY() const { return m_maxY; }
    // The bar the pointer rests on and the text of its tooltip.
    std::optional<qsizetype> hoveredBar() const { return m_hovered; }
    QString tooltipText() const;
    // Where bar `index` stands, in widget coordinates (for the pointer and for tests).
    QRectF barRect(qsizetype index) const;
    QRectF plotRect() const;

    // Paints the chart into `size` (the widget paints itself with it).
    void paintChart(QPainter &painter, const QSizeF &size) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QList<TrendBar> m_bars;
    TimeSavedViewType m_period = TimeSavedViewType::last7days;
    qint64 m_days = 1;
    double m_maxY = 15;
    std::optional<qsizetype> m_hovered;
};

} // namespace quorin
