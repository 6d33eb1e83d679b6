#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace quorin::calendar_engine {

// Paints one month cell in its rectangle; the calendar screens give one in place of the
// page's own cell painting.
using MonthCellPainter = std::function<void(QPainter &, const QRectF &cell, const MonthCellInfo &)>;

// Where everything of one page lies, in the page's own coordinates (logical pixels; the
// page's left edge is right of the pager's time-ruler column). Rebuilt by the page
// whenever its size, dates, items, scroll offset or all-day area change.
struct CalendarPageGeometry {
    CalendarView view = CalendarView::week;
    QList<QDateTime> dates;
    QSizeF size;
    // The band of day names and dates at the top; 0 when the page shows none.
    double viewHeaderHeight = 0;
    // The all-day area below the header as it is shown now (day-like views only).
    double allDayHeight = 0;
    // One time slot: its height in the day-like views, its width in the timelines.
    double slotExtent = 40;
    int slotsPerDay = 24;
    int minutesPerSlot = 60;
    // How far the time axis is scrolled (vertical in day-like views, horizontal in
    // timelines; 0 in month).
    double timeAxisOffset = 0;
    bool rightToLeft = false;
    QDate today;
    std::optional<QDateTime> selectedDate;
    // The items this page shows; the neighbours of the current page show none.
    QList<CalendarItem> items;
    // One entry per date of a month page, with the items of that day.
    QList<MonthCellInfo> monthCells;
    // The screen's painting of a month cell; none paints the page's own.
    MonthCellPainter monthCellPainter;
    CalendarThemeData theme;
    TimeSlotSettings timeSlots;
    QString monthDayFormat = QStringLiteral("E");
    QString locale;
    QColor cellBorderColor;
    QColor todayHighlightColor;

    // Day columns of the day-like and timeline pages, 7 in month.
    int columnCount() const;
    double slotsTop() const { return viewHeaderHeight + allDayHeight; }
    // The whole length of the time axis: every slot of a day (of every date in timelines).
    double timeAxisLength() const;
    QRectF viewHeaderRect() const;
    QRectF allDayRect() const;
    // The part of the page in which the time slots scroll.
    QRectF slotsViewport() const;
    // The x extent of day column `index` (mirrored right to left) between top and bottom.
    QRectF columnRect(int index, double top, double bottom) const;
    // Cell `index` (0..41) of the six-week month grid.
    QRectF monthCellRect(int index) const;
};

// What lies under a point of the page.
struct CalendarPageHit {
    CalendarElement element = CalendarElement::calendarCell;
    QDateTime date;
    QList<CalendarItem> items;
    std::optional<QRectF> bounds;
};

// What a page draws. The page owns one, tells it the geometry whenever it changes and asks
// it to paint and to say what lies under a point; it draws nothing else itself. The item
// layout and painters plug in here: layout() computes their tiles from the geometry's
// items, paint() draws grid, header and tiles, hitTest() finds tiles first.
class CalendarPageContent {
public:
    virtual ~CalendarPageContent() = default;
    // The geometry changed (size, dates, items, scroll offset or all-day area).
    virtual void layout(const CalendarPageGeometry &geometry) = 0;
    // Paints at the geometry of the last layout; only `exposed` needs to be drawn.
    virtual void paint(QPainter &painter, const QRect &exposed) = 0;
    // What lies at `position` (page coordinates); none outside the page's dates.
    virtual std::optional<CalendarPageHit> hitTest(const QPointF &position) const = 0;
};

using CalendarPageContentFactory = std::function<std::unique_ptr<CalendarPageContent>()>;

// The plain content: background, day headers, all-day area, the lines of the time slots
// or the month grid with its day numbers (or the screen's month cells); no items.
class GridPageContent : public CalendarPageContent {
public:
    void layout(const CalendarPageGeometry &geometry) override { m_geometry = geometry; }
    void paint(QPainter &painter, const QRect &exposed) override;
    std::optional<CalendarPageHit> hitTest(const QPointF &position) const override;

    const CalendarPageGeometry &geometry() const { return m_geometry; }

private:
    void paintViewHeader(QPainter &painter) const;
    void paintTimeSlots(QPainter &painter) const;
    void paintMonth(QPainter &painter) const;
    void paintTimeline(QPainter &painter) const;

    CalendarPageGeometry m_geometry;
};

} // namespace quorin::calendar_engine
