#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorin::calendar_engine {

enum class CalendarView {
    day,
    threeDays,
    twoDays,
    fourDays,
    fiveDays,
    sixDays,
    week,
    workWeek,
    month,
    timelineDay,
    timelineWeek,
    timelineWorkWeek,
    timelineMonth,
    schedule,
};

bool isTimelineView(CalendarView view);
// day to workWeek: the views of day columns with a time axis.
bool isDayLikeView(CalendarView view);
// month and timelineMonth.
bool isMonthLikeView(CalendarView view);

// Days of one page before non-working days are left out (a work week counts 5).
int daysInView(CalendarView view);
// Saturday and Sunday (6 and 7, Monday being 1) for the work-week views, else none.
QList<int> nonWorkingDaysOf(CalendarView view);

// The first date of a page of `count` days (skipped days included): the date itself for
// 7-day pages and counts that are not a multiple of 7, else the first day of the week on
// or before it (from the 1st of the month for 42-day grids).
QDate firstVisibleDate(int count, QDate date, int firstDayOfWeek);

// `count` dates at local midnight from the page's first date, leaving out non-working
// weekdays (each one left out adds a day at the end).
QList<QDateTime> buildVisibleDates(QDate date, const QList<int> &nonWorkingDays, int firstDayOfWeek, int count);

// The dates of the list in the month of its middle date.
QList<QDateTime> currentMonthDates(const QList<QDateTime> &dates);

// The page of `view` that shows `date` (a timeline month keeps only its own month).
QList<QDateTime> visibleDatesOf(CalendarView view, QDate date, int firstDayOfWeek);

// Days of items kept ready on each side of the page for the pager's neighbouring pages.
int extraDaysOf(CalendarView view);

struct DateRange {
    QDate first;
    QDate last;
};
// The visible dates widened by extraDaysOf on each side.
DateRange paddedRange(CalendarView view, const QList<QDateTime> &visibleDates);

// What the display date becomes after the view changed from `previous`.
struct ViewSwitchDates {
    std::optional<QDateTime> controllerDisplayDate;
    QDateTime currentDate;
    std::optional<QDateTime> selectedDate;
    QList<QDateTime> visibleDates;
    QDate today;
};
QDateTime displayDateForViewSwitch(CalendarView previous, const ViewSwitchDates &dates);

} // namespace quorin::calendar_engine
