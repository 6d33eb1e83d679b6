/*
 * Works out which dates a calendar page shows, how far around it items are loaded, and which date
 * stays current when the view changes. visibleDatesOf takes the page length and the skipped
 * weekdays from the view, buildVisibleDates walks forward from firstVisibleDate, and a timeline
 * month is then trimmed. paddedRange and displayDateForViewSwitch work on such a finished list and
 * need it in ascending order, because they read only its ends. Nothing is stored between calls.
 */
#include "app/features/calendar/engine/core/visible_dates.h"

#include "app/features/calendar/engine/core/time_zone_conversion.h"

#include <cstdlib>

namespace quorin::calendar_engine {

bool isDayLikeView(CalendarView view)
{
    // Relies on the order of the enum: a constant placed before workWeek counts as day-like at
    // once, one placed after it does not.
    return int(view) <= int(CalendarView::workWeek);
}

bool isTimelineView(CalendarView view)
{
    return view == CalendarView::timelineDay || view == CalendarView::timelineWeek ||
           view == CalendarView::timelineWorkWeek || view == CalendarView::timelineMonth;
}

bool isMonthLikeView(CalendarView view) { return view == CalendarView::month || view == CalendarView::timelineMonth; }

int daysInView(CalendarView view)
{
    switch (view) {
    case CalendarView::day:
    case CalendarView::timelineDay:
    case CalendarView::schedule:
        return 1;
    case CalendarView::twoDays:
        return 2;
    case CalendarView::threeDays:
        return 3;
    case CalendarView::fourDays:
        return 4;
    case CalendarView::fiveDays:
        return 5;
    case CalendarView::sixDays:
        return 6;
    case CalendarView::week:
    case CalendarView::timelineWeek:
        return 7;
    case CalendarView::workWeek:
    case CalendarView::timelineWorkWeek:
        // Taken from the skipped weekdays so that buildVisibleDates, which adds them back, gets 7
        // and starts the page at the given date.
        return 7 - int(nonWorkingDaysOf(view).size());
    case CalendarView::month:
    case CalendarView::timelineMonth:
        return 42;
    }
    return 1;
}

QList<int> nonWorkingDaysOf(CalendarView view)
{
    if (view == CalendarView::workWeek || view == CalendarView::timelineWorkWeek)
        return {6, 7};
    return {};
}

QDate firstVisibleDate(int count, QDate date, int firstDayOfWeek)
{
    if (count % 7 != 0 || count == 7)
        return date;
    if (count == 42)
        date = QDate(date.year(), date.month(), 1);
    // With weekdays 1 to 7 this gives -13 to -1, and the correction below brings it to -6 to 0, so
    // the page never starts after `date`. For a Wednesday (3) and weeks from Monday (1), -9
    // becomes -2; weeks from Sunday (7) give -3 directly.
    int shift = firstDayOfWeek - date.dayOfWeek() - 7;
    if (std::abs(shift) >= 7)
        shift += 7;
    return date.addDays(shift);
}

QList<QDateTime> buildVisibleDates(QDate date, const QList<int> &nonWorkingDays, int firstDayOfWeek, int count)
{
    const QDate start = firstVisibleDate(count + int(nonWorkingDays.size()), date, firstDayOfWeek);
    QList<QDateTime> dates;
    for (int j = 0; j < count; ++j) {
        const QDate d = start.addDays(j);
        if (nonWorkingDays.contains(d.dayOfWeek())) {
            // Raising the limit keeps the number of dates returned as asked. Five days from a
            // Wednesday without 6 and 7 run the loop seven times and give Wednesday to Friday,
            // then Monday and Tuesday.
            ++count;
            continue;
        }
        dates.append(localWallClock(d, QTime(0, 0)));
    }
    return dates;
}

QList<QDateTime> currentMonthDates(const QList<QDateTime> &dates)
{
    if (dates.isEmpty())
        return {};
    // A 42-day grid starts at most 6 days before the 1st, so index 21 falls on the 16th to the
    // 22nd and names the right month.
    const QDate middle = dates.at(dates.size() / 2).date();
    QList<QDateTime> month;
    for (const QDateTime &d : dates) {
        if (d.date().month() == middle.month() && d.date().year() == middle.year())
            month.append(d);
    }
    return month;
}

QList<QDateTime> visibleDatesOf(CalendarView view, QDate date, int firstDayOfWeek)
{
    const QList<QDateTime> dates = buildVisibleDates(date, nonWorkingDaysOf(view), firstDayOfWeek, daysInView(view));
    return view == CalendarView::timelineMonth ? currentMonthDates(dates) : dates;
}

int extraDaysOf(CalendarView view)
{
    switch (view) {
    case CalendarView::day:
        return 1;
    case CalendarView::twoDays:
        return 2;
    case CalendarView::threeDays:
        return 3;
    case CalendarView::fourDays:
        return 4;
    case CalendarView::fiveDays:
        return 5;
    case CalendarView::sixDays:
        return 6;
    case CalendarView::week:
        return 7;
    case CalendarView::month:
        return 31;
    // Work week, timeline and schedule pages get no padding.
    default:
        return 0;
    }
}

DateRange paddedRange(CalendarView view, const QList<QDateTime> &visibleDates)
{
    // Without dates both ends are null QDates, which a caller has to expect.
    if (visibleDates.isEmpty())
        return {};
    const int extra = extraDaysOf(view);
    return {visibleDates.first().date().addDays(-extra), visibleDates.last().date().addDays(extra)};
}

QDateTime displayDateForViewSwitch(CalendarView previous, const ViewSwitchDates &dates)
{
    // The choices below run in order of priority: selected date, today, then the start of the page
    // or month.
    if (previous == CalendarView::schedule)
        return dates.controllerDisplayDate.value_or(dates.currentDate);
    const QTime timeOfDay = dates.controllerDisplayDate.value_or(dates.currentDate).time();
    const QTime clock(timeOfDay.hour(), timeOfDay.minute(), timeOfDay.second());
    // Compares with the ends only, so a weekend skipped inside a work-week page still counts as
    // shown.
    auto shows = [&dates](QDate d) {
        return !dates.visibleDates.isEmpty() && d >= dates.visibleDates.first().date() &&
               d <= dates.visibleDates.last().date();
    };
    // After a month-like view the selection gives only the day and the clock time comes from the
    // display date; other views keep the selection's own time.
    if (dates.selectedDate && shows(dates.selectedDate->date()))
        return isMonthLikeView(previous) ? QDateTime(dates.selectedDate->date(), clock) : *dates.selectedDate;
    if (shows(dates.today))
        return QDateTime(dates.today, clock);
    // The first visible date of a month grid can belong to the month before, so the 1st is built
    // from currentDate.
    if (isMonthLikeView(previous)) {
        const QDate current = dates.currentDate.date();
        return QDateTime(QDate(current.year(), current.month(), 1), clock);
    }
    if (dates.visibleDates.isEmpty())
        return dates.currentDate;
    return QDateTime(dates.visibleDates.first().date(), clock);
}

} // namespace quorin::calendar_engine
