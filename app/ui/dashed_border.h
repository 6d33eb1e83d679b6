#pragma once

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace quorin::ui {

enum class BorderType { Circle, RRect, Oval, Rect };

enum class InvalidDashPatternResult { emptyDashPattern, negativeDashPattern, zeroDashPattern };

// Why a dash pattern cannot be drawn, or nothing when it can.
std::optional<InvalidDashPatternResult> validateDashPattern(const QList<double> &pattern);
// "Dash pattern cannot be empty." and the others.
QString invalidDashPatternMessage(InvalidDashPatternResult result);

// A dash pattern read round and round. An odd number of values is stored twice so that
// dashes and gaps keep alternating across repetitions.
class DashIntervals {
public:
    explicit DashIntervals(const QList<double> &pattern);
    const QList<double> &values() const { return m_values; }
    // The length of one repetition, computed on first use.
    double period() const;
    // The value at the read position; the position then moves on, wrapping to the start.
    double next();
    void reset() { m_index = 0; }

private:
    QList<double> m_values;
    int m_index = 0;
    mutable std::optional<double> m_period;
};

// The dashes of every contour of `source`. Per contour the intervals are shrunk (or
// stretched) so that a whole number of repetitions fits its length and the pattern meets
// itself where a closed contour ends.
QPainterPath dashPath(const QPainterPath &source, DashIntervals &intervals);

// The outline a dashed border strokes in a w × h area.
QPainterPath dashedBorderOutline(BorderType type, QSizeF size, double radius);

struct DashedBorderOptions {
    QMarginsF padding = QMarginsF(2, 2, 2, 2);
    QMarginsF borderPadding;
    double strokeWidth = 1;
    QColor color = Qt::black;
    QList<double> dashPattern = {3, 1};
    BorderType borderType = BorderType::Rect;
    double radius = 0;
};

class DashedBorderPainter {
public:
    double strokeWidth = 1;
    QList<double> dashPattern = {3, 1};
    QColor color = Qt::black;
    BorderType borderType = BorderType::Rect;
    double radius = 0;

    // Strokes the dashed outline with butt caps. Throws std::invalid_argument for a
    // pattern that cannot be drawn, and then draws nothing.
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const DashedBorderPainter &old) const;
};

// A dashed outline around a child, drawn behind it; clicks go to the child.
class DashedBorder : public QWidget {
    Q_OBJECT
public:
    DashedBorder(QWidget *child, DashedBorderOptions options, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    const DashedBorderOptions &options() const { return m_options; }
    void setOptions(const DashedBorderOptions &options);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChild();

    QPointer<QWidget> m_child;
    DashedBorderOptions m_options;
};

} // namespace quorin::ui
