#include "app/features/calendar/engine/views/calendar_page_content.h"

#include "app/core/time/calendar_dates.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

ui::TextStyle styleOr(const std::optional<ui::TextStyle> &style) { return style.value_or(ui::TextStyle{}); }

QColor colorOf(const ui::TextStyle &style, const QColor &fallback) { return style.color.value_or(fallback); }

} // namespace

int CalendarPageGeometry::columnCount() const
{
    if (view == CalendarView::month)
        return 7;
    return std::max<int>(1, int(dates.size()));
}

double CalendarPageGeometry::timeAxisLength() const
{
    if (isTimelineView(view))
        return slotsPerDay * slotExtent * std::max<qsizetype>(1, dates.size());
    return slotsPerDay * slotExtent;
}

QRectF CalendarPageGeometry::viewHeaderRect() const { return QRectF(0, 0, size.width(), viewHeaderHeight); }

QRectF CalendarPageGeometry::allDayRect() const
{
    return QRectF(0, viewHeaderHeight, size.width(), isDayLikeView(view) ? allDayHeight : 0);
}

QRectF CalendarPageGeometry::slotsViewport() const
{
    const double top = isDayLikeView(view) ? slotsTop() : viewHeaderHeight;
    return QRectF(0, top, size.width(), std::max(0.0, size.height() - top));
}

QRectF CalendarPageGeometry::columnRect(int index, double top, double bottom) const
{
    const double width = size.width() / columnCount();
    const int column = rightToLeft ? columnCount() - 1 - index : index;
    return QRectF(column * width, top, width, bottom - top);
}

QRectF CalendarPageGeometry::monthCellRect(int index) const
{
    const QRectF area = slotsViewport();
    const double width = area.width() / 7;
    const double height = area.height() / 6;
    const int row = index / 7;
    const int column = rightToLeft ? 6 - index % 7 : index % 7;
    return QRectF(column * width, area.top() + row * height, width, height);
}

void GridPageContent::paint(QPainter &painter, const QRect &exposed)
{
    const CalendarPageGeometry &g = m_geometry;
    painter.save();
    painter.setClipRect(exposed);
    // The calendar's own fill; transparent by default, so it stands on the screen's surface.
    painter.fillRect(QRectF(QPointF(0, 0), g.size), g.theme.backgroundColor.value_or(QColor(0, 0, 0, 0)));
    if (g.view == CalendarView::month)
        paintMonth(painter);
    else if (isTimelineView(g.view))
        paintTimeline(painter);
    else if (g.view != CalendarView::schedule)
        paintTimeSlots(painter);
    if (g.viewHeaderHeight > 0 && g.view != CalendarView::schedule)
        paintViewHeader(painter);
    painter.restore();
}

void GridPageContent::paintViewHeader(QPainter &painter) const
{
    const CalendarPageGeometry &g = m_geometry;
    const QRectF band = g.viewHeaderRect();
    painter.fillRect(band, g.theme.headerBackgroundColor.value_or(QColor(0, 0, 0, 0)));
    const ui::TextStyle dayStyle = styleOr(g.theme.viewHeaderDayTextStyle);
    const ui::TextStyle dateStyle = styleOr(g.theme.viewHeaderDateTextStyle);
    const bool month = g.view == CalendarView::month;
    const int columns = g.columnCount();
    const QString dayFormat = month ? g.monthDayFormat : g.timeSlots.dayFormat;
    for (int i = 0; i < columns && i < g.dates.size(); ++i) {
        const QDateTime &date = g.dates.at(i);
        const QRectF column = g.columnRect(i, band.top(), band.bottom());
        const QString day = formatWithDatePattern(date, dayFormat, g.locale);
        if (month) {
            painter.setFont(dayStyle.font());
            painter.setPen(colorOf(dayStyle, Qt::black));
            painter.drawText(column, Qt::AlignCenter, day);
            continue;
        }
        const QRectF dayBox(column.left(), column.top(), column.width(), column.height() / 2);
        const QRectF dateBox(column.left(), column.top() + column.height() / 2, column.width(), column.height() / 2);
        const bool today = date.date() == g.today;
        painter.setFont(dayStyle.font());
        painter.setPen(colorOf(dayStyle, Qt::black));
        painter.drawText(dayBox, Qt::AlignHCenter | Qt::AlignBottom, day);
        const QString number = formatWithDatePattern(date, g.timeSlots.dateFormat, g.locale);
        painter.setFont(dateStyle.font());
        if (today && g.todayHighlightColor.alpha() > 0) {
            const double radius = std::min(dateBox.height(), dateBox.width()) / 2 - 1;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(g.todayHighlightColor);
            painter.drawEllipse(dateBox.center(), radius, radius);
            painter.setPen(Qt::white);
        } else {
            painter.setPen(colorOf(dateStyle, Qt::black));
        }
        painter.drawText(dateBox, Qt::AlignCenter, number);
    }
    painter.setPen(QPen(g.cellBorderColor, 1));
    painter.drawLine(QPointF(0, band.bottom() - 0.5), QPointF(band.right(), band.bottom() - 0.5));
}

void GridPageContent::paintTimeSlots(QPainter &painter) const
{
    const CalendarPageGeometry &g = m_geometry;
    if (g.allDayHeight > 0)
        painter.fillRect(g.allDayRect(), g.theme.allDayPanelColor.value_or(QColor(0, 0, 0, 0)));
    const QRectF viewport = g.slotsViewport();
    painter.save();
    painter.setClipRect(viewport, Qt::IntersectClip);
    painter.setPen(QPen(g.cellBorderColor, 1));
    const double top = viewport.top() - g.timeAxisOffset;
    const int first = std::max(0, int(std::floor(g.timeAxisOffset / g.slotExtent)));
    for (int slot = first; slot <= g.slotsPerDay; ++slot) {
        const double y = top + slot * g.slotExtent;
        if (y > viewport.bottom())
            break;
        painter.drawLine(QPointF(0, y + 0.5), QPointF(g.size.width(), y + 0.5));
    }
    for (int i = 1; i < g.columnCount(); ++i) {
        const double x = g.columnRect(i, 0, 0).left();
        painter.drawLine(QPointF(x + 0.5, viewport.top()), QPointF(x + 0.5, viewport.bottom()));
    }
    painter.restore();
    // The first column's leading line separates the page from the ruler.
    painter.setPen(QPen(g.cellBorderColor, 1));
    painter.drawLine(QPointF(0.5, g.viewHeaderHeight), QPointF(0.5, g.size.height()));
}

void GridPageContent::paintMonth(QPainter &painter) const
{
    const CalendarPageGeometry &g = m_geometry;
    const QDate middle = g.dates.isEmpty() ? QDate() : g.dates.at(g.dates.size() / 2).date();
    const ui::TextStyle current = styleOr(g.theme.currentMonthTextStyle);
    const ui::TextStyle other = styleOr(g.theme.nextMonthTextStyle);
    for (int i = 0; i < g.dates.size() && i < 42; ++i) {
        const QRectF cell = g.monthCellRect(i);
        const QDate date = g.dates.at(i).date();
        const bool inMonth = date.month() == middle.month() && date.year() == middle.year();
        if (i < g.monthCells.size() && g.monthCells.at(i).date.isValid() && g.monthCellPainter) {
            g.monthCellPainter(painter, cell, g.monthCells.at(i));
            continue;
        }
        const QColor fill = inMonth ? g.theme.currentMonthBackgroundColor.value_or(QColor(0, 0, 0, 0))
                                    : g.theme.nextMonthBackgroundColor.value_or(QColor(0, 0, 0, 0));
        painter.fillRect(cell, fill);
        const ui::TextStyle style = inMonth ? current : other;
        painter.setFont(style.font());
        const QRectF label(cell.left(), cell.top() + 2, cell.width(), QFontMetricsF(painter.font()).height() + 4);
        if (date == g.today && g.todayHighlightColor.alpha() > 0) {
            const double radius = label.height() / 2;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(g.todayHighlightColor);
            painter.drawEllipse(label.center(), radius, radius);
            painter.setPen(Qt::white);
        } else {
            painter.setPen(colorOf(style, Qt::black));
        }
        painter.drawText(label, Qt::AlignCenter, QString::number(date.day()));
    }
    painter.setPen(QPen(g.cellBorderColor, 1));
    const QRectF area = g.slotsViewport();
    for (int row = 0; row <= 6; ++row) {
        const double y = area.top() + row * area.height() / 6;
        painter.drawLine(QPointF(0, y + 0.5), QPointF(area.right(), y + 0.5));
    }
    for (int column = 0; column <= 7; ++column) {
        const double x = column * area.width() / 7;
        painter.drawLine(QPointF(x + 0.5, area.top()), QPointF(x + 0.5, area.bottom()));
    }
}

void GridPageContent::paintTimeline(QPainter &painter) const
{
    const CalendarPageGeometry &g = m_geometry;
    const QRectF viewport = g.slotsViewport();
    painter.save();
    painter.setClipRect(viewport, Qt::IntersectClip);
    painter.setPen(QPen(g.cellBorderColor, 1));
    const int slots = int(g.slotsPerDay * std::max<qsizetype>(1, g.dates.size()));
    for (int slot = 0; slot <= slots; ++slot) {
        const double along = slot * g.slotExtent - g.timeAxisOffset;
        const double x = g.rightToLeft ? g.size.width() - along : along;
        if (along < -g.slotExtent || along > g.size.width() + g.slotExtent)
            continue;
        painter.drawLine(QPointF(x + 0.5, viewport.top()), QPointF(x + 0.5, viewport.bottom()));
    }
    painter.restore();
}

std::optional<CalendarPageHit> GridPageContent::hitTest(const QPointF &position) const
{
    const CalendarPageGeometry &g = m_geometry;
    if (g.dates.isEmpty() || !QRectF(QPointF(0, 0), g.size).contains(position))
        return std::nullopt;
    CalendarPageHit hit;
    if (g.view == CalendarView::month) {
        if (position.y() < g.viewHeaderHeight) {
            hit.element = CalendarElement::viewHeader;
            const int column = int(position.x() / (g.size.width() / 7));
            hit.date = g.dates.value(g.rightToLeft ? 6 - column : column);
            return hit;
        }
        for (int i = 0; i < g.dates.size() && i < 42; ++i) {
            if (g.monthCellRect(i).contains(position)) {
                hit.date = g.dates.at(i);
                return hit;
            }
        }
        return std::nullopt;
    }
    if (isTimelineView(g.view)) {
        const double along = (g.rightToLeft ? g.size.width() - position.x() : position.x()) + g.timeAxisOffset;
        const double dayWidth = g.slotsPerDay * g.slotExtent;
        const int index = int(std::floor(along / dayWidth));
        if (index < 0 || index >= g.dates.size())
            return std::nullopt;
        hit.element = position.y() < g.viewHeaderHeight ? CalendarElement::viewHeader : CalendarElement::calendarCell;
        const int slot = int(std::floor((along - index * dayWidth) / g.slotExtent));
        const int minutes = std::max(0, slot) * g.minutesPerSlot;
        hit.date = QDateTime(g.dates.at(index).date(), QTime(minutes / 60 % 24, minutes % 60));
        return hit;
    }
    int column = -1;
    for (int i = 0; i < g.columnCount() && i < g.dates.size(); ++i) {
        if (g.columnRect(i, 0, g.size.height()).contains(position)) {
            column = i;
            break;
        }
    }
    if (column < 0)
        return std::nullopt;
    const QDateTime day = g.dates.at(column);
    if (position.y() < g.viewHeaderHeight) {
        hit.element = CalendarElement::viewHeader;
        hit.date = day;
    } else if (position.y() < g.slotsTop()) {
        hit.element = CalendarElement::allDayPanel;
        hit.date = day;
    } else {
        const double along = position.y() - g.slotsTop() + g.timeAxisOffset;
        const int slot = std::clamp(int(std::floor(along / g.slotExtent)), 0, std::max(0, g.slotsPerDay - 1));
        // The slot's wall-clock time on that day, whatever the day's length.
        const int minutes = slot * g.minutesPerSlot;
        hit.date = QDateTime(day.date(), QTime(minutes / 60 % 24, minutes % 60));
    }
    return hit;
}

} // namespace quorin::calendar_engine
