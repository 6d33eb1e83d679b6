/*
 * Checks how all-day items become bars: the columns they cover, the row they stack in, the height
 * of the panel and the rectangle each bar is drawn in. The tests lay hand-made items out against
 * one fixed week and read the placements back by id. An end column is one past the last day
 * covered, and a row is 21 pixels high. One test starts a step earlier, from appointment records,
 * to see which items go to the panel and which to the time slots.
 */
#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/engine_data_source.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorin::calendar_engine;

namespace {

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// The week of Sunday 2 June 2024; its neighbours are 26 May..1 June and 9..15 June.
QList<QDateTime> week()
{
    QList<QDateTime> dates;
    for (int i = 0; i < 7; ++i)
        dates << QDateTime(QDate(2024, 6, 2).addDays(i), QTime(0, 0));
    return dates;
}

// The id doubles as the subject, and the actual times equal the plain ones because no view zone is
// involved here. Ends are given as 23:59 of the last day covered.
CalendarItem allDay(const char *id, const char *start, const char *end)
{
    CalendarItem item;
    item.id = QString::fromLatin1(id);
    item.subject = QString::fromLatin1(id);
    item.isAllDay = true;
    item.startTime = item.actualStartTime = at(start);
    item.endTime = item.actualEndTime = at(end);
    return item;
}

// Looks a placement up by id, so the tests do not depend on the order of the placements. The
// result refers into the layout, which must outlive it.
const ItemPlacement &placementOf(const AllDayLayout &layout, const char *id)
{
    for (const ItemPlacement &p : layout.placements) {
        if (p.item.id == QString::fromLatin1(id))
            return p;
    }
    // A missing id fails the test without stopping it, so a reference must still be returned, and
    // the static keeps it valid.
    static const ItemPlacement none;
    ADD_FAILURE() << "no placement for " << id;
    return none;
}

TEST(EngineAllDayPanel, BarsTakeTheColumnsOfTheirPage)
{
    struct Case {
        const char *what;
        const char *start;
        const char *end;
        int startColumn;
        int endColumn;
    };
    // Columns count from the first day of the page a bar stands on. 1 to 3 June loses its first
    // day at the page start and keeps the 2nd and 3rd, giving 0..2. 27 and 28 May are the second
    // and third days of the page that begins on 26 May, giving 1..3 although neither is in the
    // shown week.
    const Case cases[] = {
        {"one day", "2024-06-04T00:00", "2024-06-04T23:59", 2, 3},
        {"from the previous page's last day, cut at the page start", "2024-06-01T00:00", "2024-06-03T23:59", 0, 2},
        {"two weeks either side", "2024-05-19T00:00", "2024-06-22T23:59", 0, 7},
        {"into the next page, cut at the page end", "2024-06-07T00:00", "2024-06-10T23:59", 5, 7},
        {"on the previous page", "2024-05-27T00:00", "2024-05-28T23:59", 1, 3},
        {"on the next page", "2024-06-12T00:00", "2024-06-13T23:59", 3, 5},
        {"from the next page's last day on", "2024-06-15T00:00", "2024-06-20T23:59", 6, 7},
    };
    for (const Case &c : cases) {
        const AllDayLayout layout = layoutAllDayItems({allDay("a", c.start, c.end)}, week(), false, {});
        // An item that touches several pages still gives a single placement. A wrong count ends
        // the test here, before element 0 of a possibly empty list is read.
        ASSERT_EQ(layout.placements.size(), 1) << c.what;
        EXPECT_EQ(layout.placements[0].startColumn, c.startColumn) << c.what;
        EXPECT_EQ(layout.placements[0].endColumn, c.endColumn) << c.what;
    }
}

TEST(EngineAllDayPanel, RowsStackWhereBarsMeetAndSetThePanelHeight)
{
    struct Case {
        const char *what;
        QList<CalendarItem> items;
        std::map<std::string, int> rows;
        double height;
    };
    // The height is 21 for each row used on the shown page, so five rows give 105. "later" meets
    // neither of the other bars, so it returns to row 0 and the height stays at two rows. Bars of
    // the neighbouring pages get rows too but add no height.
    const Case cases[] = {
        {"two on one day",
         {allDay("a", "2024-06-04T00:00", "2024-06-04T23:59"), allDay("b", "2024-06-04T00:00", "2024-06-04T23:59")},
         {{"a", 0}, {"b", 1}},
         42},
        {"five on one day",
         {allDay("a", "2024-06-04T00:00", "2024-06-04T23:59"), allDay("b", "2024-06-04T00:00", "2024-06-04T23:59"),
          allDay("c", "2024-06-04T00:00", "2024-06-04T23:59"), allDay("d", "2024-06-04T00:00", "2024-06-04T23:59"),
          allDay("e", "2024-06-04T00:00", "2024-06-04T23:59")},
         {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}},
         105},
        // The longer bar is placed first and keeps its row on the days it shares.
        {"a short bar beside a long one",
         {allDay("short", "2024-06-05T00:00", "2024-06-05T23:59"), allDay("long", "2024-06-03T00:00", "2024-06-06T23:59"),
          allDay("later", "2024-06-08T00:00", "2024-06-08T23:59")},
         {{"long", 0}, {"short", 1}, {"later", 0}},
         42},
        {"only the neighbouring pages have bars",
         {allDay("before", "2024-05-28T00:00", "2024-05-28T23:59"), allDay("beside", "2024-05-28T00:00", "2024-05-28T23:59"),
          allDay("after", "2024-06-12T00:00", "2024-06-12T23:59")},
         {{"before", 0}, {"beside", 1}, {"after", 0}},
         0},
    };
    for (const Case &c : cases) {
        const AllDayLayout layout = layoutAllDayItems(c.items, week(), false, {});
        for (const auto &[id, row] : c.rows)
            EXPECT_EQ(placementOf(layout, id.c_str()).row, row) << c.what << ": " << id;
        EXPECT_EQ(layout.panelHeight, c.height) << c.what;
    }
}

TEST(EngineAllDayPanel, MonthColumnsFollowTheBarsColumns)
{
    // In the month view a column holds the bars whose columns cover it, so two bars that
    // share no date but share columns of different pages still stack.
    const AllDayLayout layout = layoutAllDayItems({allDay("this", "2024-06-04T00:00", "2024-06-04T23:59"),
                                                   allDay("next", "2024-06-11T00:00", "2024-06-11T23:59")},
                                                  week(), true, {});
    // 4 and 11 June are both the third day of their pages, so both bars cover columns 2..3 and the
    // second has to move down.
    EXPECT_EQ(placementOf(layout, "this").row, 0);
    EXPECT_EQ(placementOf(layout, "next").row, 1);
    // With the flag off the same bars are compared by date, share none, and both fit in row 0.
    const AllDayLayout dayColumns = layoutAllDayItems({allDay("this", "2024-06-04T00:00", "2024-06-04T23:59"),
                                                       allDay("next", "2024-06-11T00:00", "2024-06-11T23:59")},
                                                      week(), false, {});
    EXPECT_EQ(placementOf(dayColumns, "next").row, 0);
}

// Holds appointment records and answers each question by position with nothing. That is enough
// because a record brings its own times and all-day flag.
class Records : public EngineDataSource {
public:
    QDateTime startTimeAt(qsizetype) const override { return {}; }
    QDateTime endTimeAt(qsizetype) const override { return {}; }
    std::optional<QString> recurrenceRuleAt(qsizetype) const override { return std::nullopt; }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype) const override { return {}; }
};

TEST(EngineAllDayPanel, ItemsOfADayOrLongerGoToThePanelTheRestToTheTimeSlots)
{
    Records source;
    QList<QVariant> objects;
    auto add = [&objects](const char *id, const char *start, const char *end, bool isAllDay) {
        AppointmentRecord record;
        record.id = QString::fromLatin1(id);
        record.startTime = at(start);
        record.endTime = at(end);
        record.isAllDay = isAllDay;
        objects << QVariant::fromValue(record);
    };
    // Either the all-day flag or a length of at least a day sends an item to the panel. 22:00 to
    // 02:00 crosses midnight but lasts four hours, so it stays in the slots; "two days on" lasts
    // 49 hours and goes to the panel without the flag.
    add("overnight", "2024-06-04T22:00", "2024-06-05T02:00", false);
    add("two days on", "2024-06-04T09:00", "2024-06-06T10:00", false);
    add("meeting", "2024-06-04T09:00", "2024-06-04T10:00", false);
    add("holiday", "2024-06-07T00:00", "2024-06-07T23:59", true);
    source.appointments = objects;
    const QList<CalendarItem> items = buildCalendarItems(source, std::nullopt);

    QStringList panel;
    for (const ItemPlacement &p : layoutAllDayItems(items, week(), false, {}).placements)
        panel << *p.item.id;
    QStringList slots;
    for (const ItemPlacement &p : timedItemPlacements(items, false, {}))
        slots << *p.item.id;
    EXPECT_EQ(panel, (QStringList{"two days on", "holiday"}));
    EXPECT_EQ(slots, (QStringList{"overnight", "meeting"}));
    EXPECT_TRUE(timedItemPlacements(items, true, {}).isEmpty());
}

TEST(EngineAllDayPanel, APlacementIsReusedWhileItsItemKeepsItsTimes)
{
    const QList<CalendarItem> items = {allDay("a", "2024-06-04T00:00", "2024-06-04T23:59"),
                                       allDay("b", "2024-06-05T00:00", "2024-06-05T23:59")};
    AllDayLayout first = layoutAllDayItems(items, week(), false, {});
    // The rectangle is a mark: a fresh placement has a null one, so finding this value later
    // proves that the old placement was carried over.
    for (ItemPlacement &p : first.placements)
        p.rect = QRectF(1, 2, 3, 4); // as a view would after drawing

    QList<CalendarItem> changed = items;
    changed[1] = allDay("b", "2024-06-06T00:00", "2024-06-06T23:59");
    // Only b has moved, from the 5th to the 6th, so it gets a fresh placement in column 4, while a
    // keeps its marked one.
    const AllDayLayout second = layoutAllDayItems(changed, week(), false, first.placements);
    EXPECT_EQ(placementOf(second, "a").rect, QRectF(1, 2, 3, 4));
    EXPECT_EQ(placementOf(second, "a").startColumn, 2);
    EXPECT_TRUE(placementOf(second, "b").rect.isNull());
    EXPECT_EQ(placementOf(second, "b").startColumn, 4);
}

TEST(EngineAllDayPanel, BarsAreDrawnInTheirColumnsAndRows)
{
    struct Case {
        int startColumn;
        int endColumn;
        int row;
        bool rightToLeft;
        QRectF expected;
    };
    // 700 pixels over 7 columns make 100 each. Column 2 starts at 50 + 200 = 250. Right to left,
    // columns count from the right edge at 750, so the bar 2..3 starts at 750 - 300 = 450. Row 2
    // starts at 10 + 2 x 21 = 52.
    const QRectF band(50, 10, 700, 105);
    const Case cases[] = {
        {2, 3, 0, false, {250, 10, 100, 21}},
        {0, 7, 1, false, {50, 31, 700, 21}},
        {2, 3, 0, true, {450, 10, 100, 21}},
        {5, 9, 2, false, {550, 52, 200, 21}}, // an end past the page is cut there
        {-1, 3, 0, false, {}},                // not laid out
    };
    for (const Case &c : cases) {
        ItemPlacement p;
        p.startColumn = c.startColumn;
        p.endColumn = c.endColumn;
        p.row = c.row;
        EXPECT_EQ(allDayBarRect(p, band, 7, c.rightToLeft), c.expected) << c.startColumn << ".." << c.endColumn;
    }
}

} // namespace
