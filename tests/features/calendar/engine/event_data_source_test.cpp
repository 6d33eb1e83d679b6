/*
 * Feeds Google events in their JSON form to the app's event source and checks what the engine
 * makes of them: usable end times, series with a moved occurrence, and the way back from a shown
 * item to its event. The events go in through setEvents, buildCalendarItems turns them into items,
 * and visibleItemsInRange spreads a series over the days asked for. An item's id joins the event's
 * key and its position, and both must fit for an occurrence to find its event again.
 */
#include "app/features/calendar/engine/core/calendar_items.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/visible_items.h"
#include "app/features/calendar/engine/sources/event_data_source.h"

#include "engine_event_fixture.h"

#include <gtest/gtest.h>


using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

EventEntity googleEvent(const char *json) { return test::googleEventOf(json); }

// Compared as local text, so a time given with +02:00 in May reads the same as Berlin's own.
QString local(const QDateTime &t) { return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

TEST(EngineEventSource, EndsAreMadeFitForTheViews)
{
    struct Case {
        const char *what;
        const char *json;
        const char *end;
    };
    // The end date of an all-day event is the day after its last, so the 18th becomes the 17th at
    // 23:00, and an end on or before the start stays on the first day. A timed event that ends
    // before it starts gets one hour, and ten minutes are drawn out to thirty.
    const Case cases[] = {
        {"timed", R"({"id":"a","start":{"dateTime":"2024-05-15T09:00:00+02:00"},"end":{"dateTime":"2024-05-15T10:00:00+02:00"}})",
         "2024-05-15 10:00"},
        {"all day, end the next day", R"({"id":"b","start":{"date":"2024-05-15"},"end":{"date":"2024-05-16"}})",
         "2024-05-15 23:00"},
        {"all day, end on its start", R"({"id":"c","start":{"date":"2024-05-15"},"end":{"date":"2024-05-15"}})",
         "2024-05-15 23:00"},
        {"all day over three days", R"({"id":"d","start":{"date":"2024-05-15"},"end":{"date":"2024-05-18"}})",
         "2024-05-17 23:00"},
        {"all day, end before its start", R"({"id":"e","start":{"date":"2024-05-15"},"end":{"date":"2024-05-14"}})",
         "2024-05-15 23:00"},
        {"timed, end before its start", R"({"id":"f","start":{"dateTime":"2024-05-15T09:00:00+02:00"},"end":{"dateTime":"2024-05-15T08:00:00+02:00"}})",
         "2024-05-15 10:00"},
        {"ten minutes", R"({"id":"g","start":{"dateTime":"2024-05-15T09:00:00+02:00"},"end":{"dateTime":"2024-05-15T09:10:00+02:00"}})",
         "2024-05-15 09:30"},
    };
    for (const Case &c : cases) {
        EventDataSource source;
        source.setEvents({googleEvent(c.json)});
        EXPECT_EQ(local(source.endTimeAt(0)), QLatin1String(c.end)) << c.what;
    }
}

TEST(EngineEventSource, AMovedOccurrenceReplacesItsPlaceInTheSeries)
{
    EventDataSource source;
    int resets = 0;
    const auto handle = source.listeners.add([&resets](CalendarDataSourceAction action, const QList<QVariant> &) {
        // True counts as 1, so other actions leave the number alone.
        resets += action == CalendarDataSourceAction::reset;
    });
    source.setEvents({
        googleEvent(R"({"id":"standup","summary":"Team stand-up","recurrence":["RRULE:FREQ=DAILY;COUNT=5"],
                        "start":{"dateTime":"2024-05-13T09:00:00+02:00"},"end":{"dateTime":"2024-05-13T09:15:00+02:00"}})"),
        googleEvent(R"({"id":"standup_0516","summary":"Team stand-up","recurringEventId":"standup",
                        "originalStartTime":{"dateTime":"2024-05-16T09:00:00+02:00"},
                        "start":{"dateTime":"2024-05-16T11:00:00+02:00"},"end":{"dateTime":"2024-05-16T11:15:00+02:00"}})"),
    });
    EXPECT_EQ(resets, 1);
    // The moved occurrence names its original start, 16 May at 09:00, which the series at position
    // 0 must now leave out.
    EXPECT_EQ(source.exceptionDatesAt(0).size(), 1);

    QList<CalendarItem> items = buildCalendarItems(source, std::nullopt);
    QStringList starts;
    // The series loses its 09:00 on the 16th and the moved event adds 11:00, so there are still
    // five starts.
    for (const CalendarItem &item : visibleItemsInRange(QDate(2024, 5, 13), QDate(2024, 5, 19), items, std::nullopt, false))
        starts << local(item.actualStartTime) + QLatin1Char(' ') + item.subject;
    // The order of the items is not what is checked; texts that begin with the date sort by time.
    starts.sort();
    EXPECT_EQ(starts, (QStringList{"2024-05-13 09:00 Team stand-up", "2024-05-14 09:00 Team stand-up",
                                   "2024-05-15 09:00 Team stand-up", "2024-05-16 11:00 Team stand-up",
                                   "2024-05-17 09:00 Team stand-up"}));
    ASSERT_EQ(items.size(), 2);
    // The item must lead to the very event in the source's list and not to a copy, hence the
    // comparison of addresses.
    EXPECT_EQ(source.eventOf(items[1].data), &source.events()[1]);
    EXPECT_EQ(items[1].recurrenceId, QStringLiteral("standup"));
}

TEST(EngineEventSource, AnOccurrenceGoesBackAsACopyOfItsEventWithItsTimes)
{
    EventDataSource source;
    source.setEvents({googleEvent(R"({"id":"call","summary":"Call","start":{"dateTime":"2024-05-13T08:00:00+02:00"},
                                      "end":{"dateTime":"2024-05-13T08:30:00+02:00"}})"),
                      googleEvent(R"({"id":"yoga","summary":"Yoga","recurrence":["RRULE:FREQ=WEEKLY;BYDAY=TU"],
                        "start":{"dateTime":"2024-05-14T18:00:00+02:00"},"end":{"dateTime":"2024-05-14T19:00:00+02:00"}})")});
    QList<CalendarItem> items = buildCalendarItems(source, std::nullopt);
    const QList<CalendarItem> week =
        visibleItemsInRange(QDate(2024, 5, 20), QDate(2024, 5, 26), items, std::nullopt, false);
    // The call was on 13 May, so only Tuesday's yoga falls in this week.
    ASSERT_EQ(week.size(), 1);
    const QVariant object = publicObjectOf(week[0], &source);
    ASSERT_EQ(object.metaType(), QMetaType::fromType<EventEntity>());
    const EventEntity copy = object.value<EventEntity>();
    // The occurrence's times, a week after the first, stand beside the event's own start, which
    // stays as it was.
    EXPECT_EQ(local(*copy.occurrenceStart), "2024-05-21 18:00");
    EXPECT_EQ(local(*copy.occurrenceEnd), "2024-05-21 19:00");
    // Still the series itself, as the provider holds it.
    EXPECT_EQ(local(eventStartAt(copy)), "2024-05-14 18:00");
    EXPECT_EQ(eventTitle(copy), QStringLiteral("Yoga"));
    // A record whose id names no event of the list stays a record.
    AppointmentRecord stranger = appointmentRecordFromItem(week[0]);
    // Position 1 exists, but the key is not that of the event there.
    stranger.id = QStringLiteral("pilates-x_1");
    EXPECT_FALSE(source.objectForOccurrence(stranger));
    // Key and position are both real here but belong to different events: the key to the call,
    // position 1 to yoga.
    stranger.id = eventKey(source.events()[0]) + QStringLiteral("_1");
    EXPECT_FALSE(source.objectForOccurrence(stranger));
}

TEST(EngineEventSource, ItemsOfEventsCarryTheirTitleOrNewEventAndTheirKeyWithTheirPosition)
{
    EventDataSource source;
    source.setEvents({googleEvent(R"({"id":"a","summary":"Lunch","start":{"dateTime":"2024-05-15T12:00:00+02:00"},
                                      "end":{"dateTime":"2024-05-15T13:00:00+02:00"}})"),
                      googleEvent(R"({"id":"b","start":{"dateTime":"2024-05-15T14:00:00+02:00"},
                                      "end":{"dateTime":"2024-05-15T15:00:00+02:00"}})")});
    const QList<CalendarItem> items = buildCalendarItems(source, std::nullopt);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].subject, "Lunch");
    // An event without a summary still needs a text to show.
    EXPECT_EQ(items[1].subject, "New Event");
    // The position keeps the ids apart even if two events had the same key.
    EXPECT_EQ(items[1].id, eventKey(source.events()[1]) + QStringLiteral("_1"));
    // Taken from the calendar's background colour, which the event fixture sets by default.
    EXPECT_EQ(items[1].color, QColor(QStringLiteral("#039be5")));
}

} // namespace
