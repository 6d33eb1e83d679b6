#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/engine/core/visible_dates.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QDate day(const char *text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

TEST(EngineVisibleDates, EachViewShowsItsPage)
{
    struct Case {
        CalendarView view;
        const char *date;
        int firstDayOfWeek;
        const char *first;
        const char *last;
        int count;
    };
    const Case cases[] = {
        // Seven-day pages start on the display date, whatever the first day of the week.
        {CalendarView::week, "2024-05-15", 7, "2024-05-15", "2024-05-21", 7},
        {CalendarView::day, "2024-05-15", 1, "2024-05-15", "2024-05-15", 1},
        {CalendarView::threeDays, "2024-05-15", 1, "2024-05-15", "2024-05-17", 3},
        {CalendarView::month, "2024-05-15", 7, "2024-04-28", "2024-06-08", 42},
        {CalendarView::month, "2024-05-15", 1, "2024-04-29", "2024-06-09", 42},
        // A month that begins on the first day of the week starts the grid on it.
        {CalendarView::month, "2024-09-20", 7, "2024-09-01", "2024-10-12", 42},
        // From a Saturday the work week leaves out the weekend: the next five working days.
        {CalendarView::workWeek, "2024-05-18", 7, "2024-05-20", "2024-05-24", 5},
        {CalendarView::workWeek, "2024-05-15", 1, "2024-05-15", "2024-05-21", 5},
        {CalendarView::timelineMonth, "2024-05-15", 7, "2024-05-01", "2024-05-31", 31},
        {CalendarView::schedule, "2024-05-15", 7, "2024-05-15", "2024-05-15", 1},
    };
    for (const Case &c : cases) {
        const QList<QDateTime> dates = visibleDatesOf(c.view, day(c.date), c.firstDayOfWeek);
        ASSERT_EQ(dates.size(), c.count) << int(c.view) << " " << c.date;
        EXPECT_EQ(dates.first().date(), day(c.first)) << int(c.view) << " " << c.date;
        EXPECT_EQ(dates.last().date(), day(c.last)) << int(c.view) << " " << c.date;
        EXPECT_EQ(dates.first().time(), QTime(0, 0));
        for (const QDateTime &d : dates)
            EXPECT_FALSE(c.view == CalendarView::workWeek && d.date().dayOfWeek() >= 6) << d.toString().toStdString();
    }
}

TEST(EngineVisibleDates, NeighbouringPagesAreKeptReadyInTheViewsThatSwipe)
{
    const QList<QDateTime> week = visibleDatesOf(CalendarView::week, day("2024-05-15"), 7);
    EXPECT_EQ(paddedRange(CalendarView::week, week).first, day("2024-05-08"));
    EXPECT_EQ(paddedRange(CalendarView::week, week).last, day("2024-05-28"));
    const QList<QDateTime> month = visibleDatesOf(CalendarView::month, day("2024-05-15"), 7);
    EXPECT_EQ(paddedRange(CalendarView::month, month).first, day("2024-03-28"));
    const QList<QDateTime> workWeek = visibleDatesOf(CalendarView::workWeek, day("2024-05-15"), 7);
    EXPECT_EQ(paddedRange(CalendarView::workWeek, workWeek).first, day("2024-05-15"));
    EXPECT_EQ(paddedRange(CalendarView::workWeek, workWeek).last, day("2024-05-21"));
}

TEST(EngineVisibleDates, ADisplayDateIsChosenForTheNextView)
{
    const QList<QDateTime> week = visibleDatesOf(CalendarView::week, day("2024-05-15"), 7);
    const QList<QDateTime> month = visibleDatesOf(CalendarView::month, day("2024-05-15"), 7);
    struct Case {
        const char *what;
        CalendarView previous;
        ViewSwitchDates dates;
        QDateTime expected;
    };
    const Case cases[] = {
        {"from a week, the selected date itself", CalendarView::week,
         {at("2024-05-15T08:30"), at("2024-05-15T08:30"), at("2024-05-17T14:45"), week, day("2024-07-01")},
         at("2024-05-17T14:45")},
        {"from a month, the selected day at the display date's time", CalendarView::month,
         {at("2024-05-15T08:30"), at("2024-05-15T08:30"), at("2024-05-17T14:45"), month, day("2024-07-01")},
         at("2024-05-17T08:30")},
        {"else today when shown", CalendarView::week,
         {at("2024-05-15T08:30"), at("2024-05-15T08:30"), at("2024-06-17T14:45"), week, day("2024-05-19")},
         at("2024-05-19T08:30")},
        {"else from a month, the first of its month", CalendarView::month,
         {at("2024-05-15T08:30"), at("2024-05-15T08:30"), std::nullopt, month, day("2024-07-01")},
         at("2024-05-01T08:30")},
        {"else the first visible date", CalendarView::week,
         {at("2024-05-15T08:30"), at("2024-05-15T08:30"), std::nullopt, week, day("2024-07-01")},
         at("2024-05-15T08:30")},
        {"from the schedule, the controller's display date", CalendarView::schedule,
         {at("2024-05-20T11:00"), at("2024-05-15T08:30"), at("2024-05-17T14:45"), week, day("2024-05-19")},
         at("2024-05-20T11:00")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(displayDateForViewSwitch(c.previous, c.dates), c.expected) << c.what;
}

TEST(EngineViewController, UpdatesNotifyWhenADateIsGivenOrTheViewChanges)
{
    CalendarViewController controller;
    controller.update({.displayDate = at("2024-05-15T09:00"), .view = CalendarView::week});
    QStringList reasons;
    const auto handle = controller.propertyListeners.add([&reasons](const QString &reason) { reasons << reason; });

    struct Case {
        const char *what;
        CalendarViewController::Change change;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing given", {}, {}},
        {"only the current view", {.view = CalendarView::week}, {}},
        {"a selected date", {.selectedDate = at("2024-05-16T10:00")}, {"update"}},
        {"the same selected date again", {.selectedDate = at("2024-05-16T10:00")}, {"update"}},
        {"a move", {.selectedDate = at("2024-06-01T10:00"), .agendaDate = at("2024-06-01T10:00"),
                    .displayDate = at("2024-06-01T10:00"), .reason = QStringLiteral("move")},
         {"move"}},
        {"another view", {.view = CalendarView::month}, {"update"}},
    };
    for (const Case &c : cases) {
        reasons.clear();
        controller.update(c.change);
        EXPECT_EQ(reasons, c.expected) << c.what;
    }
    EXPECT_EQ(controller.displayDate(), at("2024-06-01T10:00"));
    EXPECT_EQ(controller.agendaDate(), at("2024-06-01T10:00"));
    EXPECT_EQ(controller.view(), CalendarView::month);
}

TEST(EngineViewController, AListenerMayUpdateAgainWhileItIsTold)
{
    // A view keeps its display date within its limits by answering with another update.
    CalendarViewController controller;
    QList<QDateTime> seen;
    const auto handle = controller.propertyListeners.add([&](const QString &) {
        seen << *controller.displayDate();
        if (controller.displayDate()->date().year() < 1)
            controller.update({.displayDate = QDateTime(QDate(1, 1, 1), QTime(0, 0))});
    });
    controller.update({.displayDate = QDateTime(QDate(0, 6, 1), QTime(0, 0))});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen.last().date(), QDate(1, 1, 1));
}

} // namespace
