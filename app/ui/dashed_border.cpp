/*
 * Cuts the outline of a rectangle, rounded rectangle, oval or circle into separate dashes and
 * strokes them around a child widget. On a paint, the widget copies its options into a
 * DashedBorderPainter, which checks the pattern, builds the outline and has dashPath walk each
 * contour while reading lengths from DashIntervals. The outline and dashes are computed in
 * unscaled units, and the painter's scale turns them into pixels. DashIntervals keeps a read
 * position between calls, so it is reset before each contour is walked.
 */
#include "app/ui/dashed_border.h"

#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QPainter>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace quorin::ui {

namespace {

// The part of a polyline between distances `from` and `to`, as points.
QPolygonF extract(const QPolygonF &line, const QList<double> &cumulative, double from, double to)
{
    // `cumulative` holds the distance of each point of `line` from its first point, so both lists
    // have the same size. On a 10 × 10 square, 8 to 12 gives (8,0), (10,0), (10,2): the corner is
    // kept and the dash bends round it.
    QPolygonF part;
    const double length = cumulative.last();
    from = std::max(0.0, from);
    to = std::min(length, to);
    if (to <= from)
        return part;
    auto pointAt = [&](int segment, double distance) {
        const double start = cumulative.at(segment);
        const double span = cumulative.at(segment + 1) - start;
        // Two equal neighbouring points give a span of 0; t then stays 0 instead of dividing by
        // it.
        const double t = span > 0 ? (distance - start) / span : 0;
        return line.at(segment) + (line.at(segment + 1) - line.at(segment)) * t;
    };
    int segment = 0;
    // A start exactly on a vertex moves on to the next segment, so the part does not open with a
    // zero-length piece. The size bound keeps segment + 1 a valid index.
    while (segment + 2 < line.size() && cumulative.at(segment + 1) <= from)
        ++segment;
    part << pointAt(segment, from);
    while (segment + 2 < line.size() && cumulative.at(segment + 1) < to) {
        part << line.at(segment + 1);
        ++segment;
    }
    part << pointAt(segment, to);
    return part;
}

} // namespace

std::optional<InvalidDashPatternResult> validateDashPattern(const QList<double> &pattern)
{
    // The set folds repeated values, so {0, 0} becomes a single 0 and is rejected, while {3, 0}
    // passes.
    const QSet<double> values(pattern.cbegin(), pattern.cend());
    if (values.isEmpty())
        return InvalidDashPatternResult::emptyDashPattern;
    for (double value : values)
        if (value < 0)
            return InvalidDashPatternResult::negativeDashPattern;
    if (values.size() == 1 && *values.cbegin() == 0)
        return InvalidDashPatternResult::zeroDashPattern;
    return std::nullopt;
}

QString invalidDashPatternMessage(InvalidDashPatternResult result)
{
    switch (result) {
    case InvalidDashPatternResult::emptyDashPattern:
        return QStringLiteral("Dash pattern cannot be empty.");
    case InvalidDashPatternResult::negativeDashPattern:
        return QStringLiteral("Dash pattern cannot have negative values.");
    case InvalidDashPatternResult::zeroDashPattern:
        return QStringLiteral("Dash pattern cannot contain all zeros.");
    }
    return {};
}

DashIntervals::DashIntervals(const QList<double> &pattern) : m_values(pattern)
{
    // {1, 2, 3} becomes {1, 2, 3, 1, 2, 3}, where 1 is first a dash and later a gap. The even
    // count lets each repetition in dashPath open with a dash.
    if (pattern.size() % 2 == 1)
        m_values += pattern;
}

double DashIntervals::period() const
{
    // The sum can stay cached because m_values does not change after the constructor.
    if (!m_period) {
        double sum = 0;
        for (double value : m_values)
            sum += value;
        m_period = sum;
    }
    return *m_period;
}

double DashIntervals::next()
{
    // Wrapping happens on the read after the last value. The list must not be empty here; dashPath
    // returns early in that case.
    if (m_index >= m_values.size())
        m_index = 0;
    return m_values.at(m_index++);
}

QPainterPath dashPath(const QPainterPath &source, DashIntervals &intervals)
{
    QPainterPath dashes;
    const double period = intervals.period();
    const auto count = double(intervals.values().size());
    if (period <= 0 || count == 0)
        return dashes;
    // Curves arrive flattened into straight segments, so the length of a contour is the sum of
    // those segments.
    for (const QPolygonF &contour : source.toSubpathPolygons()) {
        if (contour.size() < 2)
            continue;
        QList<double> cumulative{0};
        for (int i = 1; i < contour.size(); ++i)
            cumulative << cumulative.last() + QLineF(contour.at(i - 1), contour.at(i)).length();
        const double length = cumulative.last();
        if (length <= 0)
            continue;
        // Start far enough before 0 that the phase at the end equals the phase at 0.
        double distance = length - std::ceil(length / period * count) * period;
        const double repetitions = std::ceil(length / period);
        // Rounding the repetitions up keeps shrink from being negative. With {3, 1} and a length
        // of 10, three repetitions must fit, so shrink is (4 - 3.33) / 2 = 0.33 and the values
        // become 2.67 and 0.67. The same amount comes off each value, not a proportional share.
        const double shrink = (period - length / repetitions) / count;
        intervals.reset();
        bool draw = true;
        while (distance < length) {
            // Shrink can exceed a short value: {3, 1} on a length of 1 gives 1.5 and -0.5. A
            // negative interval yields no points from extract, and distance still gains length /
            // repetitions over each full pattern, so the loop ends.
            const double interval = intervals.next() - shrink;
            if (interval <= 0 && period - shrink * count <= 0)
                break;
            if (draw) {
                // The walk starts below 0; extract clips that run-up, so only what lies on the
                // contour is drawn.
                const QPolygonF part = extract(contour, cumulative, distance, distance + interval);
                if (part.size() >= 2) {
                    dashes.moveTo(part.first());
                    for (int i = 1; i < part.size(); ++i)
                        dashes.lineTo(part.at(i));
                }
            }
            distance += interval;
            draw = !draw;
        }
    }
    return dashes;
}

QPainterPath dashedBorderOutline(BorderType type, QSizeF size, double radius)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    switch (type) {
    case BorderType::RRect:
        path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
        break;
    case BorderType::Oval:
        path.addEllipse(QRectF(0, 0, w, h));
        break;
    case BorderType::Circle: {
        // The circle takes the shorter side and is centred along the longer one: 100 × 40 gives a
        // diameter of 40 starting at x = 30.
        const double side = std::min(w, h);
        const double left = w > side ? (w - side) / 2 : 0;
        const double top = h > side ? (h - side) / 2 : 0;
        path.addRoundedRect(QRectF(left, top, side, side), side / 2, side / 2);
        break;
    }
    case BorderType::Rect:
        path.addRect(QRectF(0, 0, w, h));
        break;
    }
    return path;
}

void DashedBorderPainter::paint(QPainter &painter, QSizeF size) const
{
    // Checked before the painter is touched, so a throw leaves its state unchanged.
    if (const auto invalid = validateDashPattern(dashPattern))
        throw std::invalid_argument(invalidDashPatternMessage(*invalid).toStdString());
    DashIntervals intervals(dashPattern);
    const QPainterPath dashes = dashPath(dashedBorderOutline(borderType, size, radius), intervals);
    QPen pen(color, strokeWidth);
    // Qt's default square cap would add half the stroke width to both ends of a dash, closing a
    // gap of 1 at width 1.
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setPen(pen);
    // With a brush set, drawPath would also fill the area between the ends of a dash that bends
    // round a corner.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(dashes);
    painter.restore();
}

bool DashedBorderPainter::shouldRepaint(const DashedBorderPainter &old) const
{
    return strokeWidth != old.strokeWidth || color != old.color || borderType != old.borderType
        || radius != old.radius || dashPattern != old.dashPattern;
}

DashedBorder::DashedBorder(QWidget *child, DashedBorderOptions options, QWidget *parent)
    : QWidget(parent), m_child(child), m_options(std::move(options))
{
    if (m_child)
        m_child->setParent(this);
    onStyleChanged(this, [this] {
        layoutChild();
        updateGeometry();
        update();
    });
}

void DashedBorder::setOptions(const DashedBorderOptions &options)
{
    // Padding feeds both the child's geometry and sizeHint, so the child is placed again and the
    // parent layout is told to ask for the size anew.
    m_options = options;
    layoutChild();
    updateGeometry();
    update();
}

QSize DashedBorder::sizeHint() const
{
    // Only `padding` makes room around the child; `borderPadding` moves the outline and does not
    // count here.
    const QMarginsF pad = m_options.padding;
    const QSize inner = m_child ? m_child->sizeHint() : QSize(0, 0);
    return inner + QSize(ipx(pad.left() + pad.right()), ipx(pad.top() + pad.bottom()));
}

void DashedBorder::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChild();
}

void DashedBorder::layoutChild()
{
    if (!m_child)
        return;
    const QMarginsF pad = m_options.padding;
    m_child->setGeometry(QRectF(rect()).adjusted(px(pad.left()), px(pad.top()), -px(pad.right()), -px(pad.bottom())).toRect());
}

void DashedBorder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMarginsF inset = m_options.borderPadding;
    painter.translate(px(inset.left()), px(inset.top()));
    painter.scale(px(1), px(1));
    // The size is divided by px(1) because the painter is already scaled by it. With px(1) = 2, a
    // width of 200 and side insets of 4, the outline is 100 - 8 = 92 units wide.
    const QSizeF size(width() / px(1) - inset.left() - inset.right(), height() / px(1) - inset.top() - inset.bottom());
    DashedBorderPainter border;
    border.strokeWidth = m_options.strokeWidth;
    border.dashPattern = m_options.dashPattern;
    border.color = m_options.color;
    border.borderType = m_options.borderType;
    border.radius = m_options.radius;
    border.paint(painter, size);
}

} // namespace quorin::ui
