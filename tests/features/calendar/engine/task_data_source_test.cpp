/*
 * Fills a table of task facts, hands it to a task data source, builds calendar items from that
 * source and compares them, and what one week shows of them, with written-out expectations. Tasks
 * travel as id strings; the source gets the facts behind an id through a callback into the table,
 * so the facts must be stored before the ids are published. One test covers defaults, minimum
 * length, cancelled and event-linked tasks, the other a daily series with one day excluded and one
 * replaced.
 */
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/visible_items.h"
#include "app/features/calendar/engine/sources/task_data_source.h"

#include "engine_event_fixture.h"

#include <gtest/gtest.h>


using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

// Text without an offset is read as local time, so the expectations compare local clock readings.
QDateTime at(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QString local(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

EventEntity googleEvent(const char *json) { return test::googleEventOf(json, "lena@example.com", "#33b679"); }

// The tasks are their ids; their facts come from a table.
struct TaskTable {
    QHash<QString, TaskSourceFacts> facts;
    // The callback holds this table's address, so a TaskTable must not be copied or moved once
    // built. An id without facts yields default facts.
    TaskDataSource source{[this](const QVariant &task) { return facts.value(task.toString()); }};

    // Adding an id again replaces its facts but lists the id a second time.
    void add(const char *id, TaskSourceFacts task)
    {
        facts.insert(QString::fromLatin1(id), std::move(task));
        order << QString::fromLatin1(id);
    }
    void publish() { source.setTasks(order); }
    QList<QVariant> order;
};

// A null start leaves facts.start at its default, while end is always converted.
TaskSourceFacts task(const char *id, const char *start, const char *end)
{
    TaskSourceFacts facts;
    facts.id = QString::fromLatin1(id);
    if (start)
        facts.start = at(start);
    facts.displayEnd = at(end);
    return facts;
}

TEST(EngineTaskSource, TasksAndTheirLinkedEventsBecomeItems)
{
    TaskTable table;
    TaskSourceFacts plain = task("t1", "2024-05-15T09:00", "2024-05-15T09:10");
    plain.title = QStringLiteral("Write the report");
    plain.backgroundColor = QColor(QStringLiteral("#ff8a65"));
    table.add("t1", plain);
    table.add("t2", task("t2", "2024-05-15T11:00", "2024-05-15T12:00"));
    TaskSourceFacts allDay = task("t3", "2024-05-16T00:00", "2024-05-16T00:00");
    allDay.isAllDay = true;
    allDay.title = QStringLiteral("Holiday");
    table.add("t3", allDay);
    TaskSourceFacts cancelled = task("t4", "2024-05-15T14:00", "2024-05-15T15:00");
    cancelled.isCancelled = true;
    table.add("t4", cancelled);
    // The task's own date, 1 May, lies outside the week queried below, so its appearance there
    // depends on the linked event's times.
    TaskSourceFacts linked = task("t5", "2024-05-01T08:00", "2024-05-01T09:00");
    linked.title = QStringLiteral("the task's own title");
    linked.linkedEvent = googleEvent(R"({"id":"ev","start":{"dateTime":"2024-05-17T15:00:00+02:00"},
                                         "end":{"dateTime":"2024-05-17T16:00:00+02:00"}})");
    table.add("t5", linked);
    table.publish();

    QList<CalendarItem> items = buildCalendarItems(table.source, std::nullopt);
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].subject, "Write the report");
    EXPECT_EQ(items[0].color, QColor(QStringLiteral("#ff8a65")));
    EXPECT_EQ(local(items[0].endTime), "2024-05-15 09:30") << "never shorter than 30 minutes";
    EXPECT_EQ(items[0].id, QStringLiteral("t1"));
    EXPECT_EQ(items[1].subject, "New Task");
    EXPECT_EQ(items[1].color, QColor::fromRgba(0xFFF44336));
    EXPECT_TRUE(items[2].isAllDay);
    EXPECT_EQ(local(items[2].endTime), "2024-05-16 23:00") << "all day to 23:00 of its last day";
    EXPECT_EQ(items[3].startTime.date().year(), 0) << "a cancelled task lies where no view goes";
    // A task linked to an event shows the event: its times, title ("New Event" when it has
    // none), calendar colour and key.
    EXPECT_EQ(local(items[4].startTime), "2024-05-17 15:00");
    EXPECT_EQ(items[4].subject, "New Event");
    EXPECT_EQ(items[4].color, QColor(QStringLiteral("#33b679")));
    EXPECT_EQ(items[4].id, eventKey(*linked.linkedEvent));

    // Four of the five items remain, the cancelled one being left out.
    QStringList week;
    for (const CalendarItem &item : visibleItemsInRange(QDate(2024, 5, 12), QDate(2024, 5, 18), items, std::nullopt, false))
        week << item.subject;
    EXPECT_EQ(week, (QStringList{"Write the report", "New Task", "Holiday", "New Event"}));
}

TEST(EngineTaskSource, ASeriesLeavesOutItsMovedAndExcludedOccurrences)
{
    TaskTable table;
    TaskSourceFacts series = task("gym", "2024-05-13T07:00", "2024-05-13T08:00");
    series.title = QStringLiteral("Gym");
    // Five daily starts, 13 to 17 May. The 15th is excluded and the 14th belongs to the separate
    // task below, which leaves the 13th, 16th and 17th.
    series.rule = QStringLiteral("RRULE:FREQ=DAILY;COUNT=5");
    series.excludedDates = {at("2024-05-15T07:00")};
    table.add("gym", series);
    TaskSourceFacts moved = task("gym-2", "2024-05-14T07:00", "2024-05-14T08:00");
    moved.title = QStringLiteral("Gym, later");
    // This link makes the task's start, 14 May 07:00, an exception of the series; without it the
    // 14th would show twice.
    moved.recurringTaskId = QStringLiteral("gym");
    table.add("gym-2", moved);
    table.publish();

    // The moved task's date and the excluded one are expected merged in order of time.
    EXPECT_EQ(table.source.exceptionDatesAt(0), (QList<QDateTime>{at("2024-05-14T07:00"), at("2024-05-15T07:00")}));
    QList<CalendarItem> items = buildCalendarItems(table.source, std::nullopt);
    QStringList shown;
    for (const CalendarItem &item : visibleItemsInRange(QDate(2024, 5, 12), QDate(2024, 5, 18), items, std::nullopt, false))
        shown << local(item.actualStartTime) + QLatin1Char(' ') + item.subject;
    // Occurrences come grouped by item, so the replacement for the 14th follows the series' 17th.
    EXPECT_EQ(shown, (QStringList{"2024-05-13 07:00 Gym", "2024-05-16 07:00 Gym", "2024-05-17 07:00 Gym",
                                  "2024-05-14 07:00 Gym, later"}));
    EXPECT_EQ(items[1].recurrenceId, QStringLiteral("gym"));
}

} // namespace
