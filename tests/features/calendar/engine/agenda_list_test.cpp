/*
 * Checks the agenda's layout arithmetic without any widget: where weeks start, which rows a week
 * holds, how tall they are, and how scroll offsets and dates map to each other. Small helpers
 * build items and the inputs for reset(), which sets the display week as week 0; later weeks have
 * positive indexes and earlier ones negative. The list asks for items through the itemsOf
 * callback, one date range at a time. Offsets count from the top of week 0, so earlier weeks lie
 * below zero, until fillUp() moves earlier weeks into the following ones and the top shifts with
 * them.
 */
#include "app/features/calendar/engine/core/agenda_list.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

QDate day(const char *text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// Sets the plain and the actual times alike, since the filter in inputs() reads the actual ones.
// The subject doubles as the id, so items in one test need different subjects if they are to be
// told apart by id.
CalendarItem timed(const char *subject, const char *start, const char *end, bool isAllDay = false)
{
    CalendarItem item;
    item.subject = QString::fromLatin1(subject);
    item.id = item.subject;
    item.isAllDay = isAllDay;
    item.startTime = item.actualStartTime = at(start);
    item.endTime = item.actualEndTime = at(end);
    return item;
}

// Uses the anchor both as anchor and as display date. The default firstDayOfWeek of 7 is Sunday in
// Qt's numbering, where Monday is 1.
AgendaList::Inputs inputs(const char *anchor, const char *today, QList<CalendarItem> items, int firstDayOfWeek = 7)
{
    AgendaList::Inputs in;
    in.anchor = in.displayDate = day(anchor);
    in.today = day(today);
    in.firstDayOfWeek = firstDayOfWeek;
    // Captures the items by value, because the callback outlives this function's parameter. Both
    // ends of the range count: an item from the 12th at 22:00 to the 13th at 02:00 is returned for
    // either day.
    in.itemsOf = [items](QDate first, QDate last) {
        QList<CalendarItem> shown;
        for (const CalendarItem &item : items) {
            if (item.actualStartTime.date() <= last && item.actualEndTime.date() >= first)
                shown << item;
        }
        return shown;
    };
    return in;
}

QStringList rowsOf(const AgendaWeek &week)
{
    // Indexed by the numeric value of the row kind, so the order must follow the enum; a kind
    // added there needs a name here, or the lookup runs past the array.
    static const char *const kinds[] = {"month", "week", "no events", "day"};
    QStringList rows;
    for (const AgendaRow &row : week.rows)
        rows << QStringLiteral("%1 %2 @%3").arg(QLatin1String(kinds[int(row.kind)]), row.date.toString(Qt::ISODate)).arg(row.top);
    return rows;
}

TEST(EngineAgenda, TheDisplayWeekStartsOnTheFirstDayOfTheWeek)
{
    struct Case {
        const char *anchor;
        int firstDayOfWeek;
        const char *start;
    };
    // 12 March 2025 is a Wednesday: with weeks from Sunday it goes back 3 days to the 9th, from
    // Monday 2 days to the 10th. A Sunday is the extreme case, going back 6 days or none.
    const Case cases[] = {
        {"2025-03-12", 7, "2025-03-09"},
        {"2025-03-12", 1, "2025-03-10"},
        {"2025-03-16", 1, "2025-03-10"}, // a Sunday, weeks from Monday
        {"2025-03-16", 7, "2025-03-16"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(agendaWeekStart(day(c.anchor), c.firstDayOfWeek), day(c.start)) << c.anchor << " " << c.firstDayOfWeek;
}

TEST(EngineAgenda, WeekListsGrowAHundredWeeksAtATimeNearTheirEnd)
{
    // Asking for a week is what makes the lists grow, so the results are discarded. Index 0 is the
    // first following week and -1 the first earlier one, so week(-50) reads earlier entry 49 and
    // leaves the size at 100, while week(81) and week(-82) both reach entry 81 and add another
    // hundred.
    AgendaList list;
    list.reset(inputs("2025-03-12", "2025-03-12", {}));
    EXPECT_EQ(list.followingWeeks().size(), 100);
    EXPECT_EQ(list.earlierWeeks().size(), 100);
    EXPECT_EQ(list.followingWeeks().first(), day("2025-03-09"));
    EXPECT_EQ(list.earlierWeeks().first(), day("2025-03-02"));
    (void)list.week(81);
    EXPECT_EQ(list.followingWeeks().size(), 200);
    (void)list.week(-50);
    EXPECT_EQ(list.earlierWeeks().size(), 100);
    (void)list.week(-82); // earlier week 81
    EXPECT_EQ(list.earlierWeeks().size(), 200);
    // The earlier list runs backwards from the display week: its first entry is 7 days before 9
    // March and its 200th is 1400 days before.
    EXPECT_EQ(list.earlierWeeks().last(), day("2025-03-09").addDays(-7 * 200));
}

TEST(EngineAgenda, DayBlocksStackTheirItems)
{
    const CalendarItem call = timed("Call with Aiko", "2025-03-12T09:00", "2025-03-12T09:30");
    const CalendarItem review = timed("Budget review", "2025-03-12T14:00", "2025-03-12T15:00");
    const CalendarItem offsite = timed("Offsite", "2025-03-12T00:00", "2025-03-12T23:59", true);
    // An item is 46 high, with 6 above, below and between: 6 + 46 + 6 = 58 for one, and 6 + 46 + 6
    // + 46 + 6 = 110 for two. An all-day item takes the same 46.
    EXPECT_EQ(agendaDayBlockHeight({call}), 58);
    EXPECT_EQ(agendaDayBlockHeight({call, review}), 110);
    EXPECT_EQ(agendaDayBlockHeight({call, offsite}), 110);
    // Not flagged as all-day and only four hours long, but it crosses midnight, and that is enough
    // for the all-day style.
    EXPECT_TRUE(hasAllDayStyle(timed("Night shift", "2025-03-12T22:00", "2025-03-13T02:00")));
    EXPECT_FALSE(hasAllDayStyle(call));
}

TEST(EngineAgenda, WeeksShowTheirDaysAndTheMarkedDatesWithoutItems)
{
    struct Case {
        const char *what;
        const char *anchor;
        const char *today;
        QList<CalendarItem> items;
        QStringList rows;
        double height;
    };
    // A week header takes 20 and a one-item or empty day 58, so a second day starts at 78. The
    // height ends 6 after the last day: 20 + 58 + 6 = 84, or 142 with two days. Month rows add
    // nothing to these positions, which is why a month and a week row can share offset 0.
    const Case cases[] = {
        {"today without items", "2025-03-12", "2025-03-12", {},
         {"week 2025-03-09 @0", "no events 2025-03-12 @20"}, 84},
        {"the display date and today, earlier first", "2025-03-14", "2025-03-11", {},
         {"week 2025-03-09 @0", "no events 2025-03-11 @20", "no events 2025-03-14 @78"}, 142},
        {"a day with items before today's empty row", "2025-03-12", "2025-03-12",
         {timed("Dentist", "2025-03-10T08:00", "2025-03-10T09:00")},
         {"week 2025-03-09 @0", "day 2025-03-10 @20", "no events 2025-03-12 @78"}, 142},
        {"a week into April with items only in March", "2025-03-31", "2025-03-31",
         {timed("Quarter close", "2025-03-31T10:00", "2025-03-31T11:00")},
         {"week 2025-03-30 @0", "day 2025-03-31 @20", "month 2025-04-01 @78"}, 84},
        {"a week whose first day begins a month", "2025-06-03", "2025-06-03", {},
         {"month 2025-06-01 @0", "week 2025-06-01 @0", "no events 2025-06-03 @20"}, 84},
    };
    for (const Case &c : cases) {
        AgendaList list;
        list.reset(inputs(c.anchor, c.today, c.items));
        const std::optional<AgendaWeek> week = list.week(0);
        // Stops the test on a missing week, since the lines below dereference it.
        ASSERT_TRUE(week) << c.what;
        EXPECT_EQ(rowsOf(*week), c.rows) << c.what;
        EXPECT_EQ(week->height, c.height) << c.what;
    }
}

TEST(EngineAgenda, TheListOpensAtTheLastItemDayOnOrBeforeTheTarget)
{
    const QList<CalendarItem> items = {timed("Standup", "2025-03-11T09:00", "2025-03-11T09:15"),
                                       timed("Retro", "2025-03-13T16:00", "2025-03-13T17:00")};
    AgendaList list;
    list.reset(inputs("2025-03-12", "2025-03-12", items));
    const AgendaWeek week = *list.week(0);
    // Items lie on the 11th and the 13th. The 15th falls back to the 13th and the 12th to the
    // 11th, although the 12th has a "no events" row of its own: such a row is no place to stop at.
    // Before the 11th there is nothing to fall back to, so the list opens at 0.
    EXPECT_EQ(list.scrollOffsetFor(day("2025-03-15")), week.record.dayOffsets.last());
    EXPECT_EQ(list.scrollOffsetFor(day("2025-03-12")), week.record.dayOffsets.first());
    EXPECT_EQ(list.scrollOffsetFor(day("2025-03-10")), 0);
}

TEST(EngineAgenda, AScrollPositionNamesItsWeekAndDay)
{
    const QList<CalendarItem> items = {timed("Standup", "2025-03-11T09:00", "2025-03-11T09:15"),
                                       timed("Yoga", "2025-03-04T18:00", "2025-03-04T19:00")};
    AgendaList list;
    list.reset(inputs("2025-03-12", "2025-03-12", items));
    const AgendaWeek display = *list.week(0);
    // Holds the Yoga item of 4 March and ends at the display week's top, so its day offset is
    // negative.
    const AgendaWeek before = *list.week(-1);
    ASSERT_EQ(before.record.dates, QList<QDate>{day("2025-03-04")});
    EXPECT_LT(before.record.dayOffsets.first(), 0);

    // The place carries two dates: currentDate is the start of the week under the offset,
    // agendaDate the day row within it, which is unset over the week header.
    const std::optional<AgendaList::Place> inStandup = list.placeAt(display.record.dayOffsets.first() + 10);
    ASSERT_TRUE(inStandup);
    EXPECT_EQ(inStandup->currentDate, day("2025-03-09"));
    EXPECT_EQ(inStandup->agendaDate, day("2025-03-11"));
    // Above the first day row of the week: no day.
    EXPECT_FALSE(list.placeAt(5)->agendaDate);
    const std::optional<AgendaList::Place> inYoga = list.placeAt(before.record.dayOffsets.first() + 1);
    ASSERT_TRUE(inYoga);
    EXPECT_EQ(inYoga->currentDate, day("2025-03-02"));
    EXPECT_EQ(inYoga->agendaDate, day("2025-03-04"));
}

// Close to the last date there are too few weeks below the display week to fill the list:
// earlier weeks move in above it until their estimated height fills the list's height.
TEST(EngineAgenda, NearTheLastDateEarlierWeeksFillTheList)
{
    AgendaList list;
    list.reset(inputs("9999-12-22", "2025-03-12", {timed("Last call", "9999-12-20T09:00", "9999-12-20T10:00")}));
    // Weeks start on Sunday, so the 22nd belongs to the week of the 19th. One more week follows
    // it, and the list ends there instead of growing to a hundred.
    ASSERT_EQ(list.followingWeeks(), (QList<QDate>{day("9999-12-19"), day("9999-12-26")}));
    const qsizetype earlierBefore = list.earlierWeeks().size();
    // Two week headers and the item's block (6 + 46 + 6) make 98; each earlier week adds
    // its header, an empty block of 6, and 6 more where the month changes: 124, 150, 182
    // (into November), 208.
    ASSERT_TRUE(list.fillUp(200));
    // Four weeks join the two that were there, and they leave the front of the earlier list: 28
    // days before 19 December is 21 November, and the next earlier week is now the 14th.
    EXPECT_EQ(list.followingWeeks().size(), 6);
    EXPECT_EQ(list.followingWeeks().first(), day("9999-11-21"));
    EXPECT_EQ(list.earlierWeeks().size(), earlierBefore - 4);
    EXPECT_EQ(list.earlierWeeks().first(), day("9999-11-14"));
    EXPECT_EQ(list.headerDate(), day("9999-11-21"));
    // The weeks that moved in are built above the display week's rows.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(list.week(i)) << i;
    // Six weeks make 5 the last valid index; past the final date the result is empty rather than a
    // week beyond it.
    EXPECT_FALSE(list.week(6));
    // Four weeks of a header and an empty block (26 each), then the display week's header.
    EXPECT_EQ(list.scrollOffsetFor(day("9999-12-20")), 4 * 26.0 + kAgendaWeekHeaderHeight);

    // Far from the end nothing moves.
    AgendaList middle;
    middle.reset(inputs("2025-03-12", "2025-03-12", {}));
    // The requested height is far more than a hundred mostly empty weeks of 26 would fill, so a
    // shortfall alone must not pull earlier weeks in while later ones can still be added.
    EXPECT_FALSE(middle.fillUp(10'000));
    EXPECT_EQ(middle.followingWeeks().first(), day("2025-03-09"));
}

} // namespace

// A week whose dates are unset (a display date that could not be read) groups nothing
// instead of stepping forever.
TEST(EngineAgenda, UnsetDatesGroupNoDays)
{
    // Adding days to a null QDate gives a null QDate again, so a loop starting from one would
    // never advance. Either end may be the unset one, hence the three combinations.
    EXPECT_TRUE(groupItemsByDay({}, QDate(), QDate(2024, 5, 19)).isEmpty());
    EXPECT_TRUE(groupItemsByDay({}, QDate(2024, 5, 13), QDate()).isEmpty());
    EXPECT_TRUE(groupItemsByDay({}, QDate(), QDate()).isEmpty());
}
