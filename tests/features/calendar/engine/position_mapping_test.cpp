/*
 * Checks how a point on a calendar page becomes a date and time, and how large the time slots are.
 * The position tests build a page with pageOf, change single fields for right-to-left or timeline
 * pages, and hand it to dateTimeAtPosition. An empty result means that no date lies there;
 * otherwise hasTime tells whether the time of day counts or only the date. The slot size test
 * needs no page and calls the size functions directly.
 */
#include "engine_views_fixture.h"

#include "app/features/calendar/engine/views/position_mapping.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// Slots are 40 high, so y / 40 is the hour in the day and week cases. Right-to-left and the scroll
// extents keep their defaults here; a case that depends on them sets them on the returned page.
PageGeometry pageOf(CalendarView view, const QList<QDateTime> &dates, double width, double height = 600)
{
    PageGeometry page;
    page.view = view;
    page.visibleDates = dates;
    page.slotAreaWidth = width;
    page.pageHeight = height;
    page.intervalSize = 40;
    return page;
}

TEST(PositionMapping, PositionsGiveTheDateTimeUnderThem)
{
    struct Case {
        const char *name;
        PageGeometry page;
        double x, y;
        bool exact;
        // Empty when the position must give no date at all, which differs from a date with hasTime
        // false.
        std::optional<PositionDate> expected;
    };
    const QList<QDateTime> day = daysFrom("2025-09-15 00:00", 1);
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    // Six rows of seven dates. At width 700 a column is 100 wide, and y 601 must already miss the
    // grid although the page is 625 high.
    const QList<QDateTime> month = daysFrom("2025-08-31 00:00", 42);
    PageGeometry rtlMonth = pageOf(CalendarView::month, month, 700, 625);
    rtlMonth.rightToLeft = true;
    PageGeometry timelineDay = pageOf(CalendarView::timelineDay, day, 800);
    timelineDay.intervalSize = 100;
    timelineDay.viewportExtent = 800;
    // 24 slots of 100 make 2400, of which 800 are in view. In this view x 350 gives the start of
    // its slot, 03:00, not 03:30.
    timelineDay.maxScrollExtent = 2400 - 800;
    const QList<Case> cases = {
        {"day view, y 70 snaps to the quarter hour", pageOf(CalendarView::day, day, 700), 10, 70, false,
         PositionDate{localAt("2025-09-15 01:45"), true}},
        {"day view, y 71 exact to the minute", pageOf(CalendarView::day, day, 700), 10, 71, true,
         PositionDate{localAt("2025-09-15 01:46"), true}},
        {"above the slots: the date alone", pageOf(CalendarView::day, day, 700), 10, -1, false,
         PositionDate{localAt("2025-09-15 00:00"), false}},
        {"just left of the week: the day before", pageOf(CalendarView::week, week, 700), -0.5, 10, false,
         PositionDate{localAt("2025-09-14 00:15"), true}},
        {"right of the week: the day after", pageOf(CalendarView::week, week, 700), 705, 10, false,
         PositionDate{localAt("2025-09-22 00:15"), true}},
        {"month, x below 0 counts as 0", pageOf(CalendarView::month, month, 700, 625), -5, 10, false,
         PositionDate{localAt("2025-08-31 00:00"), false}},
        {"month, beyond the width", pageOf(CalendarView::month, month, 700, 625), 701, 10, false, std::nullopt},
        {"month, below the grid", pageOf(CalendarView::month, month, 700, 625), 10, 6 * 100 + 1, false, std::nullopt},
        {"right-to-left month: column 0 is the seventh date", rtlMonth, 10, 10, false,
         PositionDate{localAt("2025-09-06 00:00"), false}},
        {"timeline day, 3.5 slot widths", timelineDay, 350, 10, false, PositionDate{localAt("2025-09-15 03:00"), true}},
        {"schedule: nothing", pageOf(CalendarView::schedule, week, 700), 10, 10, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = dateTimeAtPosition(c.page, c.x, c.y, 0, c.exact);
        // Stops the test on a mismatch, so below a filled result also means a filled expectation
        // and both can be dereferenced.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(result->value, c.expected->value) << result->value.toString().toStdString();
            EXPECT_EQ(result->hasTime, c.expected->hasTime);
        }
    }
}

// A week shown from Sunday 26 October 2025, when the clocks go back: the second column
// is Monday, not Sunday again (24 hours after Sunday midnight is 23:00 the same day).
TEST(PositionMapping, ColumnsAreTheVisibleDatesAcrossAClockChange)
{
    const QList<QDateTime> week = daysFrom("2025-10-26 00:00", 7);
    // x 150 with columns of 100 is column 1, and y 400 with slots of 40 is 10:00.
    const auto result = dateTimeAtPosition(pageOf(CalendarView::week, week, 700), 150, 400);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->value.date(), QDate(2025, 10, 27));
    EXPECT_EQ(result->value.time(), QTime(10, 0));
    // Past the end, calendar days on from the last date.
    EXPECT_EQ(dateAtColumn(week, 8).date(), QDate(2025, 11, 3));
    // Before the start, calendar days are counted back from the first date: 26 October less 2.
    EXPECT_EQ(dateAtColumn(week, -2).date(), QDate(2025, 10, 24));
}

TEST(PositionMapping, SlotSizes)
{
    TimeSlotSettings autoFit;
    // A height of -1 asks for slots fitted to the page; the untouched defaults give the fixed 40.
    autoFit.timeIntervalHeight = -1;
    TimeSlotSettings defaults;
    struct Case {
        const char *name;
        double value;
        double expected;
    };
    // The two timelineMonth rows differ only in width, 800 against 700, so width alone decides
    // between 160 and 60. Month has no time slots, hence 0 even with auto-fit.
    const Case cases[] = {
        {"auto-fit day view", timeIntervalSize(autoFit, CalendarView::day, -1, 1, false, 700, 600, 100), 19},
        {"a set height", timeIntervalSize(defaults, CalendarView::week, -1, 7, false, 700, 600, 0), 40},
        {"timelineMonth on a wide desktop", timeIntervalSize(defaults, CalendarView::timelineMonth, -1, 30, false, 800, 600, 0), 160},
        {"timelineMonth on a narrower one", timeIntervalSize(defaults, CalendarView::timelineMonth, -1, 30, false, 700, 600, 0), 60},
        {"month", timeIntervalSize(autoFit, CalendarView::month, -1, 42, false, 700, 600, 0), 0},
        {"slots of a timeline month day", slotsPerDay(defaults, CalendarView::timelineMonth), 1},
        {"slots of a day", slotsPerDay(defaults, CalendarView::day), 24},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.value, c.expected) << c.name;
}

} // namespace
