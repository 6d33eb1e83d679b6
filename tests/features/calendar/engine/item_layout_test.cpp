/*
 * Checks the calendar's layout arithmetic on plain values: items go in, and the tests read back
 * columns, rectangles and order. For day and timeline views the path has two steps,
 * layoutOverlappingItems giving each kept item a row position and total, then a tile function
 * filling in rectangles for the given geometry; the tile step needs the first one's result.
 * All-day bars, month cells, schedule days and page grids are laid out in one call. Sorting is
 * tested on its own, and the column assignment is compared with a slower, written-out version on
 * seeded random days.
 */
#include "engine_views_fixture.h"

#include "app/features/calendar/engine/views/item_layout.h"
#include "app/features/calendar/engine/views/item_order.h"
#include "app/features/calendar/engine/views/page_layout.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

using namespace quorin::calendar_engine;
using namespace quorin::calendar_engine::test;

namespace {

// Two-line title band 38 and one-line 22: 57 and 33 minutes at 40-pixel slots.
const TitleBandMetrics kBand{20, 16};

// Times are text in local time, parsed by localAt; the pointers are meant for string literals,
// which outlive the list.
struct Span {
    const char *id;
    const char *start;
    const char *end;
};

// Keeps the order in which the spans are written, so a test can hand over items unsorted.
QList<CalendarItem> itemsOf(std::initializer_list<Span> spans)
{
    QList<CalendarItem> items;
    for (const Span &s : spans)
        items.append(itemOf(QString::fromLatin1(s.id), localAt(s.start), localAt(s.end)));
    return items;
}

// Returns a reference into the list passed in, so the list must outlive it. The search goes by id
// because the layout may reorder or drop items.
const PlacedItem &placementOf(const QList<PlacedItem> &placements, const char *id)
{
    for (const PlacedItem &p : placements)
        if (p.item && p.item->id == QString::fromLatin1(id))
            return p;
    // Static so that the reference stays valid after a miss. The failure is recorded without
    // stopping the test, and the caller gets a placement without a tile.
    static const PlacedItem none;
    ADD_FAILURE() << "no placement for " << id;
    return none;
}

// Two items share the width when the later one starts within the title band of the earlier;
// otherwise the later one lies on top. A three-hour item at 40 pixels an hour is 120 high, so its
// band is 38 pixels or 57 minutes: a start 30 minutes in stands beside it, one 90 minutes in lies
// over it.
TEST(DayItemLayout, OverlapColumnsAndTilesFollowTheTitleBand)
{
    struct Expect {
        const char *id;
        // `column` and `total` are the item's place in its group and the group's final column
        // count, so an item in a group of its own has total 1 even when it lies over another.
        int column;
        int total;
        // Tiles are one pixel wider than their column share and one pixel shorter than their time
        // span: in two columns 690 / 2 = 345 gives a width of 346, and three hours give 120 - 1 =
        // 119.
        QRectF tile;
    };
    struct Case {
        const char *name;
        QList<CalendarItem> items;
        QList<Expect> expected;
    };
    // A day view 700 wide: padding 10, so one column share is 690 / total.
    const QList<Case> cases = {
        {"a later start beyond the band lies over the earlier tile",
         itemsOf({{"A", "2025-09-15 09:00", "2025-09-15 12:00"}, {"B", "2025-09-15 10:30", "2025-09-15 11:00"}}),
         {{"A", 0, 1, QRectF(0, 360, 691, 119)}, {"B", 0, 1, QRectF(0, 420, 691, 19)}}},
        {"a start inside the band stands beside",
         itemsOf({{"A", "2025-09-15 09:00", "2025-09-15 12:00"}, {"B", "2025-09-15 09:30", "2025-09-15 10:00"}}),
         {{"A", 0, 2, QRectF(0, 360, 346, 119)}, {"B", 1, 2, QRectF(345, 380, 346, 19)}}},
        {"the same start always stands beside, whatever the lengths",
         itemsOf({{"A", "2025-09-15 14:00", "2025-09-15 14:15"}, {"B", "2025-09-15 14:00", "2025-09-15 18:00"}}),
         {{"A", 0, 2, QRectF(0, 560, 346, 9)}, {"B", 1, 2, QRectF(345, 560, 346, 159)}}},
        {"a short tile's one-line band decides its neighbour",
         itemsOf({{"A", "2025-09-15 09:00", "2025-09-15 10:00"},
                  {"B", "2025-09-15 09:10", "2025-09-15 09:40"},
                  {"C", "2025-09-15 09:20", "2025-09-15 10:00"}}),
         {{"A", 0, 3, QRectF(0, 360, 231, 39)},
          {"B", 1, 3, QRectF(230, 366.6666666, 231, 19)},
          {"C", 2, 3, QRectF(460, 373.3333333, 231, 25.6666666)}}},
        {"an item free of every column starts a group of its own",
         itemsOf({{"A", "2025-09-15 09:00", "2025-09-15 12:00"},
                  {"B", "2025-09-15 09:30", "2025-09-15 10:00"},
                  {"C", "2025-09-15 10:40", "2025-09-15 11:00"}}),
         {{"A", 0, 2, QRectF(0, 360, 346, 119)},
          {"B", 1, 2, QRectF(345, 380, 346, 19)},
          {"C", 0, 1, QRectF(0, 426.6666666, 691, 12.3333333)}}},
    };
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<PlacedItem> placements;
        // In the last case C starts at 10:40, 100 minutes after A and 70 after B. Both bands, 57
        // and 33 minutes, are over by then, so C collides with nothing and opens a group with
        // total 1 and the full width.
        layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::day, c.items, kBand);
        // The layer is 700 wide and 960 high, 24 hours of 40 pixels, so 09:00 lies at 9 * 40 =
        // 360.
        layoutTimeSlotItems(placements, {CalendarView::day, dates, 700, 960, 40, 60, false});
        ASSERT_EQ(placements.size(), c.expected.size());
        for (const Expect &e : c.expected) {
            SCOPED_TRACE(e.id);
            const PlacedItem &p = placementOf(placements, e.id);
            EXPECT_EQ(p.rowPosition, e.column);
            EXPECT_EQ(p.rowTotal, e.total);
            ASSERT_TRUE(p.tile);
            // The expected thirds are written out to seven decimals, so an exact comparison would
            // fail.
            EXPECT_NEAR(p.tile->rect.left(), e.tile.left(), 1e-3);
            EXPECT_NEAR(p.tile->rect.top(), e.tile.top(), 1e-3);
            EXPECT_NEAR(p.tile->rect.width(), e.tile.width(), 1e-3);
            EXPECT_NEAR(p.tile->rect.height(), e.tile.height(), 1e-3);
        }
    }
}

// Placements come back in sorted order, so index 0 is A, 1 is B and 2 is C. Where two tiles
// overlap, the later entry lies on top.
TEST(DayItemLayout, ACoveredTileReportsWhatIsSeenAndHitsFindTheTopmostTile)
{
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 1);
    QList<PlacedItem> placements;
    layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::day,
                           itemsOf({{"A", "2025-09-15 09:00", "2025-09-15 12:00"},
                                    {"B", "2025-09-15 10:30", "2025-09-15 11:00"},
                                    {"C", "2025-09-15 13:00", "2025-09-15 14:00"}}),
                           kBand);
    layoutTimeSlotItems(placements, {CalendarView::day, dates, 700, 960, 40, 60, false});
    // A's lower part lies under B from 10:30: 90 minutes of it are seen.
    EXPECT_DOUBLE_EQ(visibleTileHeight(placements, 0, dates), 60);
    // Nothing covers C, so it reports its full tile height, one hour of 40 pixels less one.
    EXPECT_DOUBLE_EQ(visibleTileHeight(placements, 2, dates), 39);
    // B lies over A; below B, A again; between the tiles, nothing.
    EXPECT_EQ(hitTestTile(placements, QPointF(100, 425)), 1);
    // B's tile ends at 439 and A's runs on to 479, so 450 belongs to A.
    EXPECT_EQ(hitTestTile(placements, QPointF(100, 450)), 0);
    // A ends at 479 and C starts at 13 * 40 = 520.
    EXPECT_EQ(hitTestTile(placements, QPointF(100, 500)), -1);
}

TEST(DayItemLayout, ColumnsFollowTheVisibleDatesAndMirrorRightToLeft)
{
    // A week from Monday; Wednesday's item is column 2, or column 4 right to left, with
    // the padding at the column's left end there.
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 7);
    const QList<CalendarItem> items = itemsOf({{"W", "2025-09-17 08:00", "2025-09-17 09:00"}});
    for (const bool rtl : {false, true}) {
        QList<PlacedItem> placements;
        layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::week, items, kBand);
        // 1050 over seven days is 150 a column. Right to left, day 2 moves to column 6 - 2 = 4 and
        // starts 10 pixels in, at 610; the width is 150 - 10 + 1 = 141 either way.
        layoutTimeSlotItems(placements, {CalendarView::week, dates, 1050, 960, 40, 60, rtl});
        // value(0) gives an empty placement for an empty list, so a missing item fails here rather
        // than at the index below.
        ASSERT_TRUE(placements.value(0).tile);
        EXPECT_DOUBLE_EQ(placements[0].tile->rect.left(), rtl ? 4 * 150 + 10 : 2 * 150) << rtl;
        EXPECT_DOUBLE_EQ(placements[0].tile->rect.width(), 141);
    }
}

// The items left out each break a different rule for the time slots of a work week: a cancelled
// status, a Saturday, a span over two days, the all-day flag. They get no placement at all, unlike
// items off the page, which keep a placement without a tile.
TEST(DayItemLayout, ItemsThatTakeNoPartGetNoPlacement)
{
    // An item whose subject is "cancelled" gets rank 2, the rank that leaves it out; the others
    // get 0 and have to pass the remaining rules.
    ItemSortFactsOf facts = [](const CalendarItem &item) {
        ItemSortFacts f;
        f.kind = ItemSortFacts::Kind::task;
        f.statusRank = item.subject == QLatin1String("cancelled") ? 2 : 0;
        return f;
    };
    QList<CalendarItem> items = itemsOf({{"cancelled", "2025-09-16 09:00", "2025-09-16 10:00"},
                                         {"saturday", "2025-09-20 09:00", "2025-09-20 10:00"},
                                         {"two days", "2025-09-16 09:00", "2025-09-17 10:00"},
                                         {"kept", "2025-09-16 11:00", "2025-09-16 12:00"}});
    // It ends at 23:59 on its own day, so it is the flag and not a second day that keeps it out.
    items.append(itemOf(QStringLiteral("all day"), localAt("2025-09-16 00:00"), localAt("2025-09-16 23:59"), QColor(), true));
    QList<PlacedItem> placements;
    layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::workWeek, items, kBand, facts);
    ASSERT_EQ(placements.size(), 1);
    EXPECT_EQ(placements[0].item->id, QStringLiteral("kept"));
}

TEST(DayItemLayout, TilesClipToTheLayerAndPlacementsOffThePageAreSkipped)
{
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 1);
    QList<PlacedItem> placements;
    layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::day,
                           itemsOf({{"late", "2025-09-15 22:00", "2025-09-15 23:30"},
                                    {"below", "2025-09-15 23:40", "2025-09-15 23:50"},
                                    {"other day", "2025-09-16 09:00", "2025-09-16 10:00"}}),
                           kBand);
    // A layer only 900 high: 22:00 is 880, so the first tile keeps 20 of its 60 pixels.
    layoutTimeSlotItems(placements, {CalendarView::day, dates, 700, 900, 40, 60, false});
    EXPECT_NEAR(placementOf(placements, "late").tile->rect.height(), 19, 1e-9);
    // 23:40 lies at 946.7, past the layer's 900.
    EXPECT_FALSE(placementOf(placements, "below").tile);
    // The date isn't among the visible ones. The placement itself stays in the list, or
    // placementOf would report a failure.
    EXPECT_FALSE(placementOf(placements, "other day").tile);
}

// The column assignment written out step by step, kept here as the reference the fast
// assignment must agree with.
struct LiteralPlacement {
    QString id;
    // -1 until the item is given a column, then a column number counted from 0.
    int row = -1;
    // Index into `groups` and `totals` of literalLayout, through which the item gets its final
    // total.
    int group = -1;
};

// Takes the kept items in sorted order, gives each the lowest column in which it collides with
// nothing, and joins it to the group of the first item it collides with. Returns id, column and
// group total in that sorted order. It applies no weekend or status rule, so its answers are
// comparable for the views and plain items the random test uses.
QList<std::pair<QString, std::pair<int, int>>> literalLayout(QList<CalendarItem> items, CalendarView view,
                                                             const TimeSlotSettings &settings)
{
    const bool timeline = isTimelineView(view);
    QList<CalendarItem> kept;
    for (CalendarItem item : items) {
        // Time-slot views leave out all-day and multi-day items, while timelines keep them.
        if (!timeline && (item.isAllDay || isMultiDayItem(item)))
            continue;
        kept.append(item);
    }
    // Stable, so items that compare equal stay in input order. Columns depend on the order of
    // placing, so both versions must agree on it.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const CalendarItem &x, const CalendarItem &y) { return calendarItemLess(x, y); });
    // A tile higher than 38 pixels has the two-line band, any other the one-line band of 22. At 40
    // pixels an hour, 60 minutes give a tile of 40 and a band of 38 / 40 * 60 = 57 minutes; 30
    // minutes give a tile of 20 and a band of 33. At 25 pixels an hour the bands become 91 and 52
    // minutes, rounded down.
    const auto bandMinutes = [&](const CalendarItem &b) {
        const double h = settings.timeIntervalHeight;
        const qint64 minutes = b.actualStartTime.secsTo(b.actualEndTime) / 60;
        const double tile = h / 60 * minutes;
        const double band = tile > 38 ? 38 : 22;
        return qint64(std::floor(band / h * 60));
    };
    // Called with the new item as `a` and a placed one as `b`, so the band is the placed item's,
    // whichever of the two starts first. The comparisons are strict: with a 57-minute band from
    // 09:00, a start at 09:56 collides and one at 09:57 does not.
    const auto collide = [&](const CalendarItem &a, const CalendarItem &b) {
        // An item given twice doesn't collide with its copy, so both can land in one column.
        if (a == b)
            return false;
        const QDateTime sA = a.actualStartTime, sB = b.actualStartTime;
        const qint64 m = bandMinutes(b);
        if ((sB < sA && sA < sB.addSecs(m * 60)) || (sA < sB && sB < sA.addSecs(m * 60)))
            return true;
        // A day is a single slot in this view, so sharing the first or the last day is enough,
        // whatever the hours.
        if (view == CalendarView::timelineMonth)
            return sA.date() == sB.date() || a.actualEndTime.date() == b.actualEndTime.date();
        // Equal starts fall through the strict comparisons above, so they are caught here, to the
        // minute.
        return sA.date() == sB.date() && sA.time().hour() == sB.time().hour() &&
               sA.time().minute() == sB.time().minute();
    };
    QList<LiteralPlacement> placed;
    // Each group lists positions in `placed`, which runs parallel to `kept`; `totals` holds one
    // column count for each group.
    QList<QList<int>> groups;
    QList<int> totals;
    int bound = 1;
    for (const CalendarItem &item : kept) {
        int known = -1;
        int column = -1;
        // The search goes on after a free column is found, because a collision in a later column
        // can still name the group. Say column 0 is free and column 1 holds a colliding item: the
        // new item takes column 0 but joins that item's group.
        for (int c = 0; c < bound; ++c) {
            bool occupied = false;
            for (int e = 0; e < placed.size(); ++e) {
                if (placed[e].row != c || !collide(item, kept[e]))
                    continue;
                occupied = true;
                // The first collision found, going by column and then by order of placing, settles
                // the group; later ones don't change it.
                if (known < 0) {
                    for (int g = 0; g < groups.size() && known < 0; ++g)
                        if (groups[g].contains(e))
                            known = g;
                }
            }
            if (!occupied && column < 0)
                column = c;
        }
        LiteralPlacement p{*item.id};
        const int self = int(placed.size());
        if (column < 0) {
            int g = 0;
            if (known < 0) {
                known = int(groups.size());
                groups.append(QList<int>());
                totals.append(0);
            }
            g = std::max(g, totals[known]);
            p.row = g;
            totals[known] = g + 1;
            bound = std::max(bound, g + 1);
        } else {
            p.row = column;
            // With no collision at all column 0 is free, so the new group starts with that column
            // and a total of 1.
            if (known < 0) {
                known = int(groups.size());
                groups.append(QList<int>());
                totals.append(1);
            } else {
                // The group grows when the column lies beyond its total: column 1 turns a total of
                // 1 into 2, but leaves a total of 3 alone.
                int g = totals[known];
                if (g <= column)
                    g = column + 1;
                totals[known] = g;
            }
            // Keeps one empty column past the widest group within the search. After the first item
            // the bound is 2, so a second one that collides with it finds column 1 free, and the
            // bound becomes 3.
            bound = std::max(bound, totals[known] + 1);
        }
        p.group = known;
        groups[known].append(self);
        placed.append(p);
    }
    // Totals are read at the very end, since a later item can widen the group of an earlier one.
    QList<std::pair<QString, std::pair<int, int>>> out;
    for (const LiteralPlacement &p : placed)
        out.append({p.id, {p.row, totals[p.group]}});
    return out;
}

// Both versions get the same items and settings and must agree on order, column and total. The
// seed is fixed, so a failure comes back on the next run with the same round and entry numbers.
TEST(DayItemLayout, FastAssignmentAgreesWithTheLiteralOneOnRandomDays)
{
    struct Shape {
        CalendarView view;
        int days;
        int startStepMinutes;
        int maxLengthMinutes;
    };
    // The last shape packs up to 60 short items, plus copies, into one day at any minute, so
    // starts can fall just inside or just past a one-line band. The timeline shapes have items
    // lasting up to 50 and about 67 hours, which reach over several days.
    const Shape shapes[] = {{CalendarView::day, 1, 5, 240},
                            {CalendarView::week, 7, 15, 180},
                            {CalendarView::timelineWeek, 7, 30, 3000},
                            {CalendarView::timelineMonth, 30, 60, 4000},
                            {CalendarView::day, 1, 1, 30}};
    QRandomGenerator random(20250915);
    for (const Shape &shape : shapes) {
        for (int round = 0; round < 40; ++round) {
            const int count = 1 + int(random.bounded(60));
            const QDateTime first = localAt("2025-09-01 00:00");
            QList<CalendarItem> items;
            for (int i = 0; i < count; ++i) {
                // Starts fall on whole steps within the period: one day in 5-minute steps gives
                // 288, the last at 23:55.
                const int slots = shape.days * 1440 / shape.startStepMinutes;
                const QDateTime start = first.addSecs(qint64(random.bounded(slots)) * shape.startStepMinutes * 60);
                // At least one minute long, so no item is empty; the end may run past midnight or
                // past the period.
                const QDateTime end = start.addSecs(60 * (1 + qint64(random.bounded(shape.maxLengthMinutes))));
                items.append(itemOf(QStringLiteral("i%1").arg(i), start, end));
                // Now and then the same item twice: it never collides with itself.
                if (random.bounded(25) == 0)
                    items.append(items.last());
            }
            TimeSlotSettings settings;
            // Two slot heights give two sets of band lengths, 57 and 33 minutes or 91 and 52.
            settings.timeIntervalHeight = random.bounded(2) ? 40 : 25;
            QList<PlacedItem> placements;
            layoutOverlappingItems(placements, settings, shape.view, items, kBand);
            const auto expected = literalLayout(items, shape.view, settings);
            // Fatal, as the loop below indexes both lists with one counter.
            ASSERT_EQ(placements.size(), expected.size());
            for (int i = 0; i < placements.size(); ++i) {
                SCOPED_TRACE(testing::Message() << int(shape.view) << " round " << round << " entry " << i);
                ASSERT_EQ(*placements[i].item->id, expected[i].first);
                ASSERT_EQ(placements[i].rowPosition, expected[i].second.first);
                ASSERT_EQ(placements[i].rowTotal, expected[i].second.second);
            }
        }
    }
}

// The first item of each case must come first. It has the id z against the other's a, so an order
// by ascending id alone would fail.
TEST(ItemOrder, EventsAndTasksOrderAsTheirFactsSay)
{
    struct Case {
        const char *name;
        CalendarItem first;
        ItemSortFacts firstFacts;
        CalendarItem second;
        ItemSortFacts secondFacts;
    };
    const auto event = [](const char *calendar) {
        ItemSortFacts f;
        f.kind = ItemSortFacts::Kind::event;
        f.calendarId = QString::fromLatin1(calendar);
        return f;
    };
    // A nullopt time means the task has none: in the never-updated case both lack `updatedAt`, so
    // the creation times decide.
    const auto task = [](int status, std::optional<QDateTime> created, std::optional<QDateTime> updated,
                         bool linked = false, bool allDay = false) {
        ItemSortFacts f;
        f.kind = ItemSortFacts::Kind::task;
        f.statusRank = status;
        f.createdAt = created;
        f.updatedAt = updated;
        f.hasLinkedEvent = linked;
        f.taskAllDay = allDay;
        return f;
    };
    const QDateTime nine = localAt("2025-09-15 09:00");
    // The starts are equal in every case but the last, where the linked task starts three days
    // later and still leads.
    const QList<Case> cases = {
        {"a two-day event before a short one at the same start", itemOf("z", nine, nine.addDays(2)), event("a"),
         itemOf("a", nine, nine.addSecs(3600)), event("a")},
        {"equal lengths by calendar id", itemOf("z", nine, nine.addSecs(3600)), event("alpha"),
         itemOf("a", nine, nine.addSecs(3600)), event("beta")},
        {"an open task before a done one", itemOf("z", nine, nine.addSecs(3600)), task(0, nine, std::nullopt),
         itemOf("a", nine, nine.addSecs(3600)), task(1, nine, std::nullopt)},
        {"never updated: created earlier first", itemOf("z", nine, nine.addSecs(3600)),
         task(0, nine.addDays(-2), std::nullopt), itemOf("a", nine, nine.addSecs(3600)),
         task(0, nine.addDays(-1), std::nullopt)},
        {"updated: updated last first", itemOf("z", nine, nine.addSecs(3600)), task(0, nine, nine.addDays(-1)),
         itemOf("a", nine, nine.addSecs(3600)), task(0, nine, nine.addDays(-3))},
        {"a linked all-day task leads an unlinked one whatever the starts",
         itemOf("z", nine.addDays(3), nine.addDays(3), QColor(), true), task(0, nine, std::nullopt, true, true),
         itemOf("a", nine, nine, QColor(), true), task(0, nine, std::nullopt, false, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ItemSortFactsOf facts = [&](const CalendarItem &item) {
            // Facts are matched by id, which works because the two items of a case have different
            // ids.
            return item.id == c.first.id ? c.firstFacts : c.secondFacts;
        };
        EXPECT_LT(compareCalendarItems(c.first, c.second, facts), 0);
        EXPECT_GT(compareCalendarItems(c.second, c.first, facts), 0);
    }
}

// Sorting needs a strict weak order; the rules "linked all-day first whatever the starts"
// and "missing counts as equal" alone would make cycles.
TEST(ItemOrder, IsAStrictWeakOrderOverMixedTasks)
{
    QRandomGenerator random(7);
    QList<CalendarItem> items;
    QHash<QString, ItemSortFacts> factsById;
    for (int i = 0; i < 40; ++i) {
        // Four possible starts six hours apart, from 08:00 to 02:00 the next day, make equal
        // starts frequent, so the later rules get to decide.
        const QDateTime start = localAt("2025-09-15 08:00").addSecs(3600 * qint64(random.bounded(4)) * 6);
        const bool allDay = random.bounded(2);
        CalendarItem item = itemOf(QString::number(random.bounded(6)), start, start.addSecs(3600), QColor(), allDay);
        // With six ids for 40 items the ids repeat, so the unique subject is the key for the
        // facts.
        item.subject = QStringLiteral("s%1").arg(i);
        items.append(item);
        ItemSortFacts f;
        f.kind = ItemSortFacts::Kind::task;
        f.taskAllDay = allDay;
        f.hasLinkedEvent = random.bounded(2);
        f.statusRank = int(random.bounded(3));
        // About half of the tasks get no update time and about a third no creation time, so pairs
        // with a missing value turn up among those that have both.
        if (random.bounded(2))
            f.updatedAt = start.addDays(-qint64(random.bounded(3)));
        if (random.bounded(3))
            f.createdAt = start.addDays(-qint64(random.bounded(3)));
        factsById.insert(item.subject, f);
    }
    const ItemSortFactsOf facts = [&](const CalendarItem &item) { return factsById.value(item.subject); };
    const auto less = [&](const CalendarItem &a, const CalendarItem &b) { return calendarItemLess(a, b, facts); };
    for (const CalendarItem &a : items) {
        // An item must not come before itself. The checks below add that no two items come before
        // each other and that the order carries over a third one; 40 * 40 * 40 = 64000 triples are
        // tried.
        EXPECT_FALSE(less(a, a));
        for (const CalendarItem &b : items) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a));
            }
            for (const CalendarItem &c : items) {
                if (less(a, b) && less(b, c)) {
                    ASSERT_TRUE(less(a, c)) << a.subject.toStdString() << b.subject.toStdString()
                                            << c.subject.toStdString();
                }
            }
        }
    }
}

// Sets row and row count by hand, so the panel tests don't depend on how rows are assigned.
ItemPlacement allDayRow(const char *id, const char *start, const char *end, int row, int rows)
{
    ItemPlacement p;
    p.item = itemOf(QString::fromLatin1(id), localAt(start), localAt(end), QColor(0xFF009688), true);
    p.row = row;
    p.rowCount = rows;
    return p;
}

// The collapsed panel is 84 high, room for four rows of 21. With a fifth row, row 3 gives up its
// place to the hidden count, which then covers rows 3 and 4.
TEST(AllDayPanelLayout, BarsAndHiddenCountsOfACollapsedPanel)
{
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 7);
    struct Case {
        const char *name;
        int rows;
        // Height with every row shown, 21 for each in the first two cases. The last case pairs
        // five rows with exactly 84: row 3 is still hidden there, but nothing is counted.
        double fullHeight;
        bool rowThreeShown;
        int hiddenOnMonday;
    };
    const Case cases[] = {
        {"four rows of four all show", 4, 84, true, 0},
        {"a fifth row hides row three and counts it", 5, 105, false, 2},
        {"a full height of exactly 84 never counts", 5, 84.0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<ItemPlacement> rows;
        for (int r = 0; r < c.rows; ++r)
            rows.append(allDayRow(QByteArray::number(r).constData(), "2025-09-15 00:00", "2025-09-15 23:59", r, c.rows));
        AllDayPanelGeometry panel{CalendarView::week, dates, {}, 700, 84, c.fullHeight, false, false, 0};
        const AllDayPanelLayout layout = layoutAllDayItems(rows, panel);
        ASSERT_EQ(layout.bars.size(), c.rows);
        // A hidden row keeps its bar, with an empty rectangle, so positions in `bars` still match
        // the rows.
        EXPECT_EQ(layout.bars[3].tile->rect.isEmpty(), !c.rowThreeShown);
        // Day 0 is Monday. value() gives 0 for a day without an entry, so no entry and a count of
        // 0 both pass as nothing hidden.
        EXPECT_EQ(layout.hiddenCounts.value(0), c.hiddenOnMonday);
        // 700 / 7 = 100 a day; the bar is 101 wide and, at 20, one pixel less than its row.
        EXPECT_EQ(layout.bars[0].tile->rect, QRectF(QPointF(0, 0), QPointF(101, 20)));
    }
}

TEST(AllDayPanelLayout, ABarCoversItsDaysOnTheCurrentPage)
{
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 7);
    const QList<ItemPlacement> rows = {allDayRow("offsite", "2025-09-17 00:00", "2025-09-18 23:59", 0, 1),
                                       allDayRow("before", "2025-09-12 00:00", "2025-09-15 23:59", 0, 1)};
    for (const bool rtl : {false, true}) {
        AllDayPanelGeometry panel{CalendarView::week, dates, {}, 1050, 84, 21, true, rtl, 0};
        const AllDayPanelLayout layout = layoutAllDayItems(rows, panel);
        ASSERT_EQ(layout.bars.size(), 2);
        const QRectF offsite = layout.bars[0].tile->rect;
        EXPECT_EQ(layout.bars[0].firstDayIndex, 2);
        // One past the last day: the 17th and 18th are days 2 and 3. Month segments, tested
        // further down, hold the last day itself.
        EXPECT_EQ(layout.bars[0].lastDayIndex, 4);
        // Right to left, days 2 and 3 take columns 4 and 3, that is 450 to 750, with 10 pixels
        // kept free at the left end. Left to right they take 300 to 600, less the 10, plus one
        // pixel.
        EXPECT_DOUBLE_EQ(offsite.left(), rtl ? 3 * 150 + 10 : 300) << rtl;
        EXPECT_DOUBLE_EQ(offsite.right(), rtl ? 5 * 150 : 600 - 10 + 1) << rtl;
        // Begun on the 12th, before the page, so it is cut to start at day 0.
        EXPECT_EQ(layout.bars[1].firstDayIndex, 0);
        // Thursday lists bar 0 alone, since the other bar ends on Monday.
        EXPECT_EQ(layout.dayPlacements.value(3), QList<int>{0});
    }
}

// The near day is the one closest to the current page. On the following page a bar over days 1 to
// 3 shrinks to day 1, from 100 to 201; on the preceding page a bar over days 1 to 3 shrinks to day
// 3, from 300 to 401.
TEST(AllDayPanelLayout, NeighbouringPagesAtRestDrawABarAsItsNearDay)
{
    const QList<QDateTime> current = daysFrom("2025-09-15 00:00", 7);
    struct Case {
        const char *name;
        QList<QDateTime> page;
        ItemPlacement row;
        double left;
        double right;
    };
    const QList<Case> cases = {
        {"the following page: the first day", daysFrom("2025-09-22 00:00", 7),
         allDayRow("next", "2025-09-23 00:00", "2025-09-25 23:59", 0, 1), 100, 201},
        {"the preceding page: the last day", daysFrom("2025-09-08 00:00", 7),
         allDayRow("before", "2025-09-09 00:00", "2025-09-11 23:59", 0, 1), 300, 401},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third value holds the current page's dates. The two cases differ in nothing else
        // that tells the sides apart, so the layout finds the near end by comparing these dates
        // with the page's own.
        AllDayPanelGeometry panel{CalendarView::week, c.page, current, 700, 84, 21, true, false, 0};
        const AllDayPanelLayout layout = layoutAllDayItems({c.row}, panel);
        ASSERT_EQ(layout.bars.size(), 1);
        EXPECT_DOUBLE_EQ(layout.bars[0].tile->rect.left(), c.left);
        EXPECT_DOUBLE_EQ(layout.bars[0].tile->rect.right(), c.right);
    }
    // A bar that reaches into the current page is drawn by the current page only.
    AllDayPanelGeometry following{CalendarView::week, daysFrom("2025-09-22 00:00", 7), current, 700, 84, 21, true,
                                  false, 0};
    EXPECT_TRUE(
        layoutAllDayItems({allDayRow("across", "2025-09-20 00:00", "2025-09-23 23:59", 0, 1)}, following).bars.isEmpty());
}

// The count includes the row given up to the more region: with 3, a day with five items shows two
// bars and the region.
MonthViewSettings monthShowing(int count)
{
    MonthViewSettings s;
    s.appointmentDisplayMode = MonthAppointmentDisplayMode::appointment;
    s.appointmentDisplayCount = count;
    return s;
}

TEST(MonthItemLayout, SegmentsRowsTilesAndMoreRegions)
{
    // September 2025 from Sunday 31 August: 42 dates.
    const QList<QDateTime> dates = daysFrom("2025-08-31 00:00", 42);
    QList<CalendarItem> items;
    // Saturday 6 to Tuesday 9: two segments in consecutive week rows.
    items.append(itemOf("long", localAt("2025-09-06 10:00"), localAt("2025-09-09 11:00")));
    for (int i = 0; i < 5; ++i)
        items.append(itemOf(QStringLiteral("busy%1").arg(i), localAt("2025-09-17 09:00").addSecs(i * 600),
                            localAt("2025-09-17 09:30").addSecs(i * 600)));
    items.append(itemOf("before", localAt("2025-08-20 09:00"), localAt("2025-09-01 10:00")));
    // 700 by 600 gives cells of 100 by 100, seven across and six down.
    const MonthItemLayout layout = layoutMonthItems(items, dates, 700, 600, monthShowing(3), false);
    // Points into `layout.segments`, which stays unchanged for the rest of the test.
    QList<const PlacedItem *> longSegments;
    for (const PlacedItem &p : layout.segments)
        if (p.item->id == QStringLiteral("long"))
            longSegments.append(&p);
    // The item is cut after Saturday, index 6, and goes on in the next week row at index 7. Both
    // indexes are inclusive, so 7 to 9 is Sunday to Tuesday.
    ASSERT_EQ(longSegments.size(), 2);
    EXPECT_EQ(longSegments[0]->firstDayIndex, 6);
    EXPECT_EQ(longSegments[0]->lastDayIndex, 6);
    EXPECT_EQ(longSegments[1]->firstDayIndex, 7);
    EXPECT_EQ(longSegments[1]->lastDayIndex, 9);
    EXPECT_TRUE(longSegments[0]->isSpanned && longSegments[1]->isSpanned);
    // Cells 100 × 100: bar rows (100 - 33) / 3 high.
    const double e = 67.0 / 3;
    ASSERT_TRUE(longSegments[1]->tile);
    // Second week row, below the 33 pixels of the day label, in the first bar row.
    EXPECT_NEAR(longSegments[1]->tile->rect.top(), 100 + 33, 1e-9);
    // Three days of 100 and one pixel.
    EXPECT_NEAR(longSegments[1]->tile->rect.width(), 301, 1e-9);
    for (const PlacedItem &p : layout.segments) {
        if (p.item->id == QStringLiteral("before")) {
            EXPECT_EQ(p.firstDayIndex, 0);
        }
    }
    // Wednesday 17 (index 17) holds five rows: rows 1 and 2 shown, row 3 gives way to the
    // region, which takes the bottom bar row.
    ASSERT_TRUE(layout.moreRegions.contains(17));
    EXPECT_NEAR(layout.moreRegions[17].rect.top(), 2 * 100 + 100 - e, 1e-9);
    // A day's placements are indexes into `segments`, and those that gave way have no tile, so
    // tiles are counted rather than entries.
    int shown = 0;
    for (const int index : layout.dayPlacements.value(17))
        shown += layout.segments[index].tile ? 1 : 0;
    EXPECT_EQ(shown, 2);
}

// Items still get segments, but neither bars nor a more region, when there is no room to draw: 6 *
// 33 gives cells of 33, all taken by the label, and 120 gives cells of 20. A display count of 0
// has the same effect in cells of 100.
TEST(MonthItemLayout, CellsTooShortForBarsOrNoRowsToShowPlaceNoBars)
{
    const QList<QDateTime> dates = daysFrom("2025-08-31 00:00", 42);
    const QList<CalendarItem> items = {itemOf("a", localAt("2025-09-17 09:00"), localAt("2025-09-17 10:00")),
                                       itemOf("b", localAt("2025-09-17 09:00"), localAt("2025-09-17 10:00"))};
    struct Case {
        const char *name;
        double height;
        int count;
    };
    const Case cases[] = {{"cells exactly as high as the label", 6 * 33, 2}, {"lower cells", 120, 2},
                          {"a display count of 0", 600, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MonthItemLayout layout = layoutMonthItems(items, dates, 700, c.height, monthShowing(c.count), false);
        EXPECT_EQ(layout.segments.size(), 2);
        for (const PlacedItem &p : layout.segments) {
            EXPECT_FALSE(p.tile);
        }
        EXPECT_TRUE(layout.moreRegions.isEmpty());
    }
}

// In a timeline week a bar follows the clock: 22:00 is 22 * 60 = 1320, and four hours are 240 less
// one pixel. In a timeline month it covers whole days: 22:00 to 02:00 touches two dates and takes
// both, 2 * 60 = 120, with no pixel taken off.
TEST(TimelineItemLayout, BarsAcrossDayBands)
{
    struct Case {
        const char *name;
        CalendarView view;
        const char *first;
        int days;
        CalendarItem item;
        double left;
        double width;
    };
    // Slots 60 wide and 60 minutes: one day is 1440 wide.
    const QList<Case> cases = {
        {"Monday 22:00 to Tuesday 02:00", CalendarView::timelineWeek, "2025-09-15 00:00", 7,
         itemOf("a", localAt("2025-09-15 22:00"), localAt("2025-09-16 02:00")), 22 * 60, 4 * 60 - 1},
        {"starting before the page: from the left edge", CalendarView::timelineWeek, "2025-09-15 00:00", 7,
         itemOf("a", localAt("2025-09-13 22:00"), localAt("2025-09-15 02:00")), 0, 2 * 60 - 1},
        {"timelineMonth: 22:00 to 02:00 covers two day slots", CalendarView::timelineMonth, "2025-09-01 00:00", 30,
         itemOf("a", localAt("2025-09-03 22:00"), localAt("2025-09-04 02:00")), 2 * 60, 120},
        {"timelineMonth: a day's item covers one slot", CalendarView::timelineMonth, "2025-09-01 00:00", 30,
         itemOf("a", localAt("2025-09-03 09:00"), localAt("2025-09-03 17:00")), 2 * 60, 60},
        {"timelineMonth: 22:00 to 02:00 two days on covers three slots", CalendarView::timelineMonth,
         "2025-09-01 00:00", 30, itemOf("a", localAt("2025-09-03 22:00"), localAt("2025-09-05 02:00")), 2 * 60, 180},
        {"timelineMonth: begun before the page, measured from the first date", CalendarView::timelineMonth,
         "2025-09-01 00:00", 30, itemOf("a", localAt("2025-08-25 09:00"), localAt("2025-09-02 17:00")), 0, 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QDateTime> dates = daysFrom(c.first, c.days);
        // A day is 24 slots of 60 in the week but a single slot in the month.
        const double perDay = c.view == CalendarView::timelineMonth ? 60 : 1440;
        QList<PlacedItem> placements;
        // Needed even for a single item: the month's tile step skips a placement whose row is
        // still -1.
        layoutOverlappingItems(placements, TimeSlotSettings{}, c.view, {c.item}, kBand);
        ItemLayerGeometry layer{c.view, dates, perDay * c.days, 400, 60, 60, false};
        if (c.view == CalendarView::timelineMonth)
            layoutTimelineMonthItems(placements, layer);
        else
            layoutTimelineItems(placements, layer);
        ASSERT_EQ(placements.size(), 1);
        ASSERT_TRUE(placements[0].tile);
        EXPECT_DOUBLE_EQ(placements[0].tile->rect.left(), c.left);
        EXPECT_DOUBLE_EQ(placements[0].tile->rect.width(), c.width);
    }
}

TEST(TimelineItemLayout, RowsShrinkToFitAndUnplacedRowsAreSkipped)
{
    const QList<QDateTime> dates = daysFrom("2025-09-15 00:00", 7);
    QList<PlacedItem> placements;
    layoutOverlappingItems(placements, TimeSlotSettings{}, CalendarView::timelineWeek,
                           itemsOf({{"a", "2025-09-15 09:00", "2025-09-15 10:00"},
                                    {"b", "2025-09-15 09:00", "2025-09-15 10:00"},
                                    {"c", "2025-09-15 09:00", "2025-09-15 10:00"}}),
                           kBand);
    // Three rows in a layer 150 high: 50 each (3 × 60 does not fit).
    layoutTimelineItems(placements, {CalendarView::timelineWeek, dates, 7 * 1440, 150, 60, 60, false});
    // Equal starts collide, so the three items have rows 0, 1 and 2 and stand at 0, 50 and 100.
    for (const PlacedItem &p : placements)
        EXPECT_DOUBLE_EQ(p.tile->rect.top(), p.rowPosition * 50.0);

    // A placement left without a row (row -1) is not drawn in row -1 above the layer.
    PlacedItem unplaced;
    // 2 September is on the page, so it is the missing row, not the date, that keeps the tile
    // away.
    unplaced.item = itemOf("x", localAt("2025-09-02 09:00"), localAt("2025-09-02 10:00"));
    QList<PlacedItem> month{unplaced};
    layoutTimelineMonthItems(month, {CalendarView::timelineMonth, daysFrom("2025-09-01 00:00", 30), 1800, 400, 60,
                                     60, false});
    EXPECT_FALSE(month[0].tile);
}

TEST(ScheduleDayLayout, RowsStackWithTheirHeights)
{
    QList<CalendarItem> items = {itemOf("timed", localAt("2025-09-15 09:00"), localAt("2025-09-15 10:00")),
                                 itemOf("all day", localAt("2025-09-15 00:00"), localAt("2025-09-15 23:59"), QColor(), true)};
    // The all-day item comes first though it was given second. Its row runs from 5 to 30 and the
    // timed one starts at 36, which leaves 6 pixels between; both are 8 narrower than the 500
    // given.
    const QList<PlacedItem> plain = layoutScheduleDayItems(items, 500, 60, false, false);
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0].item->id, QStringLiteral("all day"));
    EXPECT_EQ(plain[0].tile->rect, QRectF(0, 5, 492, 25));
    EXPECT_EQ(plain[1].tile->rect, QRectF(0, 36, 492, 50));
    // With the first flag set, all-day and timed rows are equally high, unlike the 25 and 50
    // above.
    const QList<PlacedItem> wide = layoutScheduleDayItems(items, 900, 60, true, false);
    EXPECT_EQ(wide[0].tile->rect.height(), 46);
    EXPECT_EQ(wide[1].tile->rect.height(), 46);
    // The limit is 768, which is itself no longer narrow; with the flag set, even a width of 2000
    // counts as narrow.
    EXPECT_TRUE(isNarrowScheduleLayout(false, 767));
    EXPECT_FALSE(isNarrowScheduleLayout(false, 768));
    EXPECT_TRUE(isNarrowScheduleLayout(true, 2000));
}

// 10:30 is 10.5 hours of 40 pixels, 420 down, in the third of seven columns of 100; the line spans
// that one column.
TEST(PageLayout, TheCurrentTimeMarkerStandsOnlyInTodaysColumn)
{
    const QList<QDateTime> week = daysFrom("2025-09-15 00:00", 7);
    struct Case {
        const char *name;
        const char *now;
        std::optional<double> x;
    };
    const Case cases[] = {
        {"Wednesday 10:30", "2025-09-17 10:30", 2 * 100.0},
        {"the day after the last date: no marker", "2025-09-22 10:30", std::nullopt},
        {"long before the page", "2025-08-01 10:30", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto marker = currentTimeMarker(CalendarView::week, week, localAt(c.now), 40, 60, 700, 960, 0, false);
        // Fatal, so that below a marker implies an expected x, which may then be dereferenced.
        ASSERT_EQ(marker.has_value(), c.x.has_value());
        if (marker) {
            EXPECT_DOUBLE_EQ(marker->dot.x(), *c.x);
            EXPECT_DOUBLE_EQ(marker->dot.y(), 10.5 * 40);
            EXPECT_DOUBLE_EQ(marker->line.x2(), *c.x + 100);
        }
    }
}

TEST(PageLayout, TimeSlotGridStopsBeforeTheBottomEdge)
{
    PageLayoutInputs in;
    in.view = CalendarView::week;
    in.visibleDates = daysFrom("2025-09-15 00:00", 7);
    in.minDate = localAt("2025-09-17 09:30");
    in.maxDate = localAt("2030-01-01 00:00");
    const PageLayout layout = computePageLayout(in, {700, 800, 60, 0, 40, kBand});
    int horizontal = 0, vertical = 0;
    for (const QLineF &line : layout.gridLines) {
        if (line.y1() == line.y2()) {
            ++horizontal;
            EXPECT_LT(line.y1(), 960);
        } else {
            ++vertical;
        }
    }
    // 24 hour slots have 23 boundaries between them and seven columns have 6, which leaves no line
    // for the outer edges.
    EXPECT_EQ(horizontal, 23);
    EXPECT_EQ(vertical, 6);
    // Monday and Tuesday whole, Wednesday down to 09:30.
    ASSERT_EQ(layout.shadedRects.size(), 3);
    // Wednesday's column starts at 2 * 100 and is shaded for 9.5 * 40 = 380 pixels. The maximum in
    // 2030 adds no rectangle.
    EXPECT_EQ(layout.shadedRects[2], QRectF(200, 0, 100, 9.5 * 40));
}

// A limit inside the page shades one rectangle on its far side: with a minimum on Wednesday 09:30,
// everything from 0 to 960 + 190 = 1150. A blackout date shades its own day slot, and does so in
// the month alone.
TEST(PageLayout, TimelineShadingOutsideTheLimitsAndOnBlackoutDays)
{
    struct Case {
        const char *name;
        CalendarView view;
        int days;
        std::optional<QDateTime> minDate;
        std::optional<QDateTime> maxDate;
        QList<QDateTime> blackout;
        // Rectangles lie along the whole timeline and can pass the 1000 pixels given as width: the
        // last evening starts at 6 * 480 + 18 * 20 = 3240. Their height is 300 - 30 = 270.
        QList<QRectF> expected;
    };
    // Slots 20 wide of 60 minutes: days 480 wide in the week, 20 in the month.
    const QList<Case> cases = {
        {"a minimum on Wednesday 09:30 of a week", CalendarView::timelineWeek, 7, localAt("2025-09-17 09:30"),
         std::nullopt, {}, {QRectF(0, 0, 2 * 480 + 9.5 * 20, 270)}},
        {"a maximum on the last day at 18:00", CalendarView::timelineWeek, 7, std::nullopt, localAt("2025-09-21 18:00"),
         {}, {QRectF(6 * 480 + 18 * 20, 0, 6 * 20, 270)}},
        {"a maximum before the page shades nothing", CalendarView::timelineWeek, 7, std::nullopt,
         localAt("2025-09-01 18:00"), {}, {}},
        {"a blackout day of a timeline month", CalendarView::timelineMonth, 30, std::nullopt, std::nullopt,
         {localAt("2025-09-17 00:00")}, {QRectF(2 * 20, 0, 20, 270)}},
        {"blackout days shade nothing in a timeline week", CalendarView::timelineWeek, 7, std::nullopt,
         std::nullopt, {localAt("2025-09-17 00:00")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PageLayoutInputs in;
        in.view = c.view;
        // Both views start on Monday 15 September, so the 17th is day 2 in each case.
        in.visibleDates = daysFrom("2025-09-15 00:00", c.days);
        in.minDate = c.minDate;
        in.maxDate = c.maxDate;
        in.blackoutDates = c.blackout;
        const PageLayout layout = computePageLayout(in, {1000, 300, 30, 0, 20, kBand});
        // Compares the whole list, so an extra rectangle fails as well as a wrong one.
        EXPECT_EQ(layout.shadedRects, c.expected);
    }
}

} // namespace
