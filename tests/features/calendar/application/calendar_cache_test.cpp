/*
 * Checks that calendars and events written through the cache data source come back from the
 * database as they went in, and that malformed stored text makes the decoders throw. The round
 * trip writes, flushes the pending entries of the shared test database, then reads through the
 * same data source. The malformed texts skip the database and go straight to the two decoding
 * functions, with the empty object and empty list as the accepted lower bound.
 */
#include "app/core/errors.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/data/google_event.h"
#include "tests/features/calendar/application/list_test_support.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::test;

namespace {

// Gives the colours, reminders, ownership and type real values, nested list included, so the round
// trip has more to carry than an id and a name.
CalendarEntity cachedCalendar(const QString &id, const QString &email, CalendarEntityType type)
{
    CalendarEntity calendar;
    calendar.id = id;
    calendar.name = QStringLiteral("Calendar ") + id;
    calendar.email = email;
    calendar.backgroundColor = QStringLiteral("#4caf50");
    calendar.foregroundColor = QStringLiteral("#ffffff");
    calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}};
    calendar.owned = true;
    calendar.type = type;
    return calendar;
}

// Decodes a small Google event of one hour, then sets isLocallyChanged by hand. The flag is what
// the round trip expects to find dropped, so without it that check would pass for an event that
// was never marked.
EventEntity cachedEvent(const QString &id, const CalendarEntity &calendar)
{
    const QJsonObject json{{"id", id},
                           {"summary", QString("Event " + id)},
                           {"start", QJsonObject{{"dateTime", "2026-03-16T09:00:00Z"}}},
                           {"end", QJsonObject{{"dateTime", "2026-03-16T10:00:00Z"}}}};
    EventEntity event = googleEventEntity(GoogleEvent::fromJson(json), calendar);
    event.isLocallyChanged = true;
    return event;
}

} // namespace

TEST(CalendarCache, CalendarsAndEventsReadBackAsTheyWereWritten)
{
    DriftCalendarDatasource cache(listTestDatabase());
    const CalendarEntity work = cachedCalendar(QStringLiteral("work"), QStringLiteral("a@example.com"), CalendarEntityType::google);
    // A second account on the other service, so both the grouping by account and the type of each
    // calendar have to survive storage.
    const CalendarEntity team = cachedCalendar(QStringLiteral("team"), QStringLiteral("b@example.org"), CalendarEntityType::microsoft);
    const CalendarsByAccount calendars{{QStringLiteral("a@example.com"), {work}}, {QStringLiteral("b@example.org"), {team}}};
    runAsync(cache.cacheCalendars(calendars));
    // The cache writes within a second; what it reads is what the file holds.
    runAsync(listTestDatabase().flushCacheEntries());
    EXPECT_EQ(runAsync(cache.getCalendars()), calendars);

    runAsync(cache.cacheEvents({cachedEvent("e1", work), cachedEvent("e2", work), cachedEvent("e3", work)}));
    // A later list replaces the whole earlier one.
    runAsync(cache.cacheEvents({cachedEvent("e2", work), cachedEvent("e1", work)}));
    runAsync(listTestDatabase().flushCacheEntries());
    // No calendars and no dates are given, yet the cached events come back, grouped by calendar
    // id.
    const CalendarEventFetchResult read = runAsync(cache.fetchEvents({}, {}, {}));
    ASSERT_EQ(read.events.keys(), QStringList{QStringLiteral("work")});
    const QList<EventEntity> events = read.events.value(QStringLiteral("work"));
    ASSERT_EQ(events.size(), 2);
    // The order is that of the last write, e2 before e1, not sorted by id; e3 was only in the
    // replaced list.
    EXPECT_EQ(eventId(events.at(0)), std::optional<QString>(QStringLiteral("e2")));
    EXPECT_EQ(eventId(events.at(1)), std::optional<QString>(QStringLiteral("e1")));
    EXPECT_EQ(events.at(0).calendar, work);
    // Read back from the cache, no event counts as changed on this device.
    EXPECT_FALSE(events.at(0).isLocallyChanged);
    EXPECT_TRUE(read.nextPageTokens.isEmpty());
}

TEST(CalendarCache, AValueThatIsNotWhatWasWrittenFailsTheRead)
{
    struct Case {
        const char *name;
        QString text;
        bool calendars;
    };
    // The texts go wrong one level deeper each time: broken JSON, wrong outer type, wrong type per
    // account, wrong fields.
    const QList<Case> cases{
        {"calendars not JSON", QStringLiteral("{\"a\": ["), true},
        {"calendars not an object", QStringLiteral("[]"), true},
        {"an account's calendars not a list", QStringLiteral("{\"a@example.com\": {}}"), true},
        {"a calendar without its fields", QStringLiteral("{\"a@example.com\": [{\"name\": 3}]}"), true},
        {"events not JSON", QStringLiteral("[{"), false},
        {"events not a list", QStringLiteral("{}"), false},
        {"an event not an object", QStringLiteral("[1]"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.calendars)
            EXPECT_THROW(decodeCachedCalendars(c.text), Error);
        else
            EXPECT_THROW(decodeCachedEvents(c.text), Error);
    }
    // An empty container is a valid stored value and decodes to nothing, unlike the wrong
    // container type above.
    EXPECT_TRUE(decodeCachedCalendars(QStringLiteral("{}")).isEmpty());
    EXPECT_TRUE(decodeCachedEvents(QStringLiteral("[]")).isEmpty());
}
