/*
 * Checks the way from a data source's objects to the items a view shows: building them and moving
 * them to the view's zone, choosing a record's type, comparing items, and expanding and cutting
 * them for a date range. A table-driven source supplies objects and times by position, and results
 * are mostly compared as wall-clock text. A listener list is tested as well, for changes made to
 * it during a call. The zone tests expect a local clock one hour ahead of UTC in January.
 */
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/core/listener_list.h"
#include "app/features/calendar/engine/core/visible_items.h"

#include <gtest/gtest.h>

using namespace quorin::calendar_engine;

namespace {

QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
// Prints the clock time without its zone, so a comparison sees only what a view would show.
QString printed(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

// Objects are ids; times come from a small table by position.
class TableDataSource : public EngineDataSource {
public:
    struct Row {
        const char *id;
        const char *start;
        const char *end;
        const char *rule;
    };
    explicit TableDataSource(QList<Row> rows)
        : m_rows(std::move(rows))
    {
        // The loop reads m_rows because rows has already been moved from. Object i and row i stay
        // in step, which the accessors by position rely on.
        QList<QVariant> objects;
        for (const Row &row : m_rows)
            objects << QString::fromLatin1(row.id);
        appointments = objects;
    }
    QDateTime startTimeAt(qsizetype i) const override { return at(m_rows.at(i).start); }
    QDateTime endTimeAt(qsizetype i) const override { return at(m_rows.at(i).end); }
    std::optional<QString> recurrenceRuleAt(qsizetype i) const override
    {
        // A null rule has to become nullopt; converted to a string it would give an optional that
        // holds a value.
        if (!m_rows.at(i).rule)
            return std::nullopt;
        return QString::fromLatin1(m_rows.at(i).rule);
    }
    QList<QDateTime> exceptionDatesAt(qsizetype) const override { return {}; }
    SourceObjectFields fieldsAt(qsizetype i) const override
    {
        SourceObjectFields fields;
        fields.subject = QStringLiteral("Item ") + QString::fromLatin1(m_rows.at(i).id);
        // The position is part of the id, so the first row "a" becomes "a_0", which differs from
        // the bare object "a".
        fields.id = QString::fromLatin1(m_rows.at(i).id) + QStringLiteral("_") + QString::number(i);
        return fields;
    }

private:
    QList<Row> m_rows;
};

TEST(EngineListeners, ListenersMayAddAndRemoveListenersWhileTheyAreCalled)
{
    ListenerList<int> list;
    QStringList calls;
    ListenerList<int>::Handle first;
    ListenerList<int>::Handle second;
    ListenerList<int>::Handle added;
    // The handles are captured by reference because add returns them only after the callback has
    // been made; they are set by the time notify runs.
    first = list.add([&](int n) {
        calls << QStringLiteral("first %1").arg(n);
        list.remove(first);
        added = list.add([&](int m) { calls << QStringLiteral("added %1").arg(m); });
    });
    second = list.add([&](int n) {
        calls << QStringLiteral("second %1").arg(n);
        list.remove(second);
    });
    list.add([&](int n) { calls << QStringLiteral("third %1").arg(n); });
    // In the first round two listeners remove themselves, yet none after them is skipped, and the
    // one added meanwhile has to wait. The second round finds the third and the added listener, in
    // the order they were added.
    list.notify(1);
    list.notify(2);
    EXPECT_EQ(calls, (QStringList{"first 1", "second 1", "third 1", "third 2", "added 2"}));
}

TEST(EngineListeners, AListenerRemovedByAnEarlierOneIsNotCalled)
{
    ListenerList<> list;
    int laterCalls = 0;
    ListenerList<>::Handle later;
    // Removal counts at once, even in the middle of a round: the second listener is taken out
    // before its turn and must not run.
    list.add([&] { list.remove(later); });
    later = list.add([&] { ++laterCalls; });
    list.notify();
    EXPECT_EQ(laterCalls, 0);
}

TEST(EngineItems, ObjectsBecomeItemsTimedInTheViewsZone)
{
    TableDataSource source({{"a", "2024-01-10T10:00", "2024-01-10T11:00", nullptr},
                            {"b", "2024-01-10T10:00", "2024-01-10T09:00", nullptr},
                            {"c", "2024-01-08T22:00", "2024-01-09T02:00", nullptr},
                            {"d", "2024-01-08T10:00", "2024-01-09T10:00", "FREQ=WEEKLY"}});
    const QList<CalendarItem> items = buildCalendarItems(source, QStringLiteral("Tokyo Standard Time"));
    ASSERT_EQ(items.size(), 4);
    // 10:00 at one hour ahead of UTC is 09:00 UTC, which is 18:00 in Tokyo. The plain startTime is
    // not moved; only the actual times are in the view's zone.
    EXPECT_EQ(printed(items[0].actualStartTime), "2024-01-10T18:00:00");
    EXPECT_EQ(items[0].subject, "Item a");
    EXPECT_EQ(items[0].id, "a_0");
    EXPECT_EQ(items[0].data, QVariant(QStringLiteral("a")));
    // An end before the start becomes the start plus 30 minutes, in local time too.
    EXPECT_EQ(printed(items[1].endTime), "2024-01-10T10:30:00");
    EXPECT_EQ(printed(items[1].actualEndTime), "2024-01-10T18:30:00");
    EXPECT_FALSE(items[2].isSpanned) << "22:00 to 02:00 is less than a day";
    // Exactly 24 hours is enough to count as spanned.
    EXPECT_TRUE(items[3].isSpanned);
    EXPECT_EQ(items[3].recurrenceRule, "FREQ=WEEKLY");
}

TEST(EngineItems, RecordsAndItemsAreTakenAsTheyCome)
{
    TableDataSource source({});
    AppointmentRecord record;
    record.startTime = at("2024-01-10T10:00");
    record.endTime = at("2024-01-10T09:00");
    record.isAllDay = true;
    record.subject = QStringLiteral("Holiday");
    // Objects passed as the third argument are used in place of the source's own, which is empty
    // here.
    const QList<CalendarItem> fromRecords =
        buildCalendarItems(source, std::nullopt, QList<QVariant>{QVariant::fromValue(record)});
    ASSERT_EQ(fromRecords.size(), 1);
    // The end lies before the start, which for a timed item would be replaced by the start plus 30
    // minutes; an all-day item is exempt.
    EXPECT_EQ(fromRecords[0].endTime, record.endTime) << "an all-day item keeps its end";
    EXPECT_EQ(fromRecords[0].subject, "Holiday");

    CalendarItem item;
    item.startTime = at("2024-01-10T10:00");
    item.endTime = at("2024-01-11T10:00");
    item.data = QStringLiteral("stale");
    const QList<CalendarItem> fromItems = buildCalendarItems(source, std::nullopt, QList<QVariant>{QVariant::fromValue(item)});
    ASSERT_EQ(fromItems.size(), 1);
    EXPECT_FALSE(fromItems[0].data.isValid()) << "an item is its own source";
    EXPECT_TRUE(fromItems[0].isSpanned);
}

TEST(EngineItems, RecordTypeFollowsRuleAndRecurrenceId)
{
    CalendarItem item;
    item.recurrenceRule = QStringLiteral("FREQ=DAILY");
    EXPECT_EQ(appointmentRecordFromItem(item).appointmentType, AppointmentType::pattern);
    // A recurrence id outweighs the rule: the item is now a single changed occurrence, and the
    // record made from it drops the rule.
    item.recurrenceId = QStringLiteral("series");
    const AppointmentRecord changed = appointmentRecordFromItem(item);
    EXPECT_EQ(changed.appointmentType, AppointmentType::changedOccurrence);
    EXPECT_FALSE(changed.recurrenceRule.has_value());
    item.recurrenceId.reset();
    // The optional holds an empty string here rather than nothing, and that too means no
    // recurrence.
    item.recurrenceRule = QString();
    EXPECT_EQ(appointmentRecordFromItem(item).appointmentType, AppointmentType::normal);
}

TEST(EngineItems, EqualityIgnoresSecondsAndTheTimeOfExceptionDays)
{
    CalendarItem a;
    a.startTime = at("2024-01-10T10:00:05");
    // Start times are equal if they share the minute, exception dates if they share the day.
    // 10:00:05 matches 10:00:55, and 09:00 matches 18:00 on 12 January. The data object is still
    // compared.
    a.recurrenceExceptionDates = QList<QDateTime>{at("2024-01-12T09:00")};
    CalendarItem b = a;
    b.startTime = at("2024-01-10T10:00:55");
    b.recurrenceExceptionDates = QList<QDateTime>{at("2024-01-12T18:00")};
    EXPECT_EQ(a, b);
    b.data = QStringLiteral("other");
    EXPECT_NE(a, b);
}

// One item, the inclusive days of the range, the two flags handed to visibleItemsInRange, and the
// parts expected in order. Empty parts mean that the item is not visible.
struct VisibleCase {
    const char *name;
    const char *start;
    const char *end;
    bool allDay;
    const char *rule;
    const char *first;
    const char *last;
    bool monthOrTimeline;
    bool split;
    QStringList parts; // "actualStart..actualEnd spanned?"
};

// A piece cut at a day's end stops at 23:59:59 and the next starts at 00:00:00. Day views cut at
// midnight, while the month cases cut only at the edges of the range. The edges differ: an item
// that ends exactly at the first midnight is in, one that starts at 23:59:59 on the last day is
// out. The weekly series falls on Monday the 8th and Thursday the 11th.
const VisibleCase kVisible[] = {
    {"a night item is cut at midnight", "2024-01-08T22:00", "2024-01-09T02:00", false, nullptr, "2024-01-08",
     "2024-01-14", false, true,
     {"2024-01-08T22:00:00..2024-01-08T23:59:59", "2024-01-09T00:00:00..2024-01-09T02:00:00"}},
    {"an item ending at midnight stays whole", "2024-01-08T22:00", "2024-01-09T00:00", false, nullptr, "2024-01-08",
     "2024-01-14", false, true, {"2024-01-08T22:00:00..2024-01-09T00:00:00"}},
    {"the agenda does not split", "2024-01-08T22:00", "2024-01-09T02:00", false, nullptr, "2024-01-08", "2024-01-14",
     false, false, {"2024-01-08T22:00:00..2024-01-09T02:00:00"}},
    {"an all-day item is not split", "2024-01-08T22:00", "2024-01-09T02:00", true, nullptr, "2024-01-08",
     "2024-01-14", false, true, {"2024-01-08T22:00:00..2024-01-09T02:00:00"}},
    {"the month view cuts at the range start", "2024-04-28T10:00", "2024-05-03T10:00", false, nullptr, "2024-05-01",
     "2024-05-31", true, true, {"2024-05-01T00:00:00..2024-05-03T10:00:00 spanned"}},
    {"the month view cuts both edges", "2024-04-20T10:00", "2024-06-10T10:00", false, nullptr, "2024-05-01",
     "2024-05-31", true, true, {"2024-05-01T00:00:00..2024-05-31T23:59:59 spanned"}},
    {"the month view cuts at the range end", "2024-05-30T10:00", "2024-06-02T10:00", false, nullptr, "2024-05-01",
     "2024-05-31", true, true, {"2024-05-30T10:00:00..2024-05-31T23:59:59 spanned"}},
    {"an item ending at the range's first midnight overlaps", "2024-01-07T20:00", "2024-01-08T00:00", false, nullptr,
     "2024-01-08", "2024-01-14", false, true, {"2024-01-07T20:00:00..2024-01-08T00:00:00"}},
    {"an item at the range end does not", "2024-01-14T23:59:59", "2024-01-15T01:00", false, nullptr, "2024-01-08",
     "2024-01-14", false, true, {}},
    {"occurrences replace a series", "2024-01-01T09:00", "2024-01-01T10:00", false, "FREQ=WEEKLY;BYDAY=MO,TH",
     "2024-01-08", "2024-01-14", false, true,
     {"2024-01-08T09:00:00..2024-01-08T10:00:00", "2024-01-11T09:00:00..2024-01-11T10:00:00"}},
    {"a series that begins later gives nothing", "2024-02-01T09:00", "2024-02-01T10:00", false, "FREQ=DAILY",
     "2024-01-08", "2024-01-14", false, true, {}},
};

TEST(EngineVisibleItems, RangesCutItemsTheWayTheViewNeeds)
{
    TableDataSource source({});
    for (const VisibleCase &c : kVisible) {
        CalendarItem item;
        item.startTime = at(c.start);
        item.endTime = at(c.end);
        item.isAllDay = c.allDay;
        if (c.rule)
            item.recurrenceRule = QString::fromLatin1(c.rule);
        // A named list is needed because the function also changes the list it is given.
        QList<CalendarItem> items{item};
        const QList<CalendarItem> visible =
            visibleItemsInRange(QDate::fromString(c.first, Qt::ISODate), QDate::fromString(c.last, Qt::ISODate), items,
                                std::nullopt, c.monthOrTimeline, c.split);
        QStringList parts;
        for (const CalendarItem &part : visible) {
            parts << printed(part.actualStartTime) + QStringLiteral("..") + printed(part.actualEndTime) +
                         (part.isSpanned ? QStringLiteral(" spanned") : QString());
            // A cut moves only the actual times, so each part still knows the item's real start.
            // Occurrences of a series have starts of their own and are left out of this check.
            if (!c.rule) {
                EXPECT_EQ(part.exactStartTime, item.startTime) << c.name;
                EXPECT_EQ(part.startTime, item.startTime) << c.name;
            }
        }
        EXPECT_EQ(parts, c.parts) << c.name;
    }
}

TEST(EngineVisibleItems, AViewZoneRetimesTheListOfAllItems)
{
    CalendarItem item;
    item.startTime = at("2024-01-10T10:00");
    item.endTime = at("2024-01-10T11:00");
    QList<CalendarItem> items{item};
    const QList<CalendarItem> visible = visibleItemsInRange(QDate(2024, 1, 8), QDate(2024, 1, 14), items,
                                                            QStringLiteral("Tokyo Standard Time"), false);
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(printed(visible[0].actualStartTime), "2024-01-10T18:00:00");
    // The passed list is retimed as well as the result: 11:00 local time becomes 19:00 in Tokyo.
    EXPECT_EQ(printed(items[0].exactEndTime), "2024-01-10T19:00:00");
}

} // namespace
