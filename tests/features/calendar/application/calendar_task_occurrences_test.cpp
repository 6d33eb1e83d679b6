/*
 * Checks that eventWithOccurrence sets the start and end of one occurrence on a copy of a stored
 * series and leaves the rest of the event as it was.
 */
#include "app/features/calendar/application/calendar_task_occurrences.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/event_list_steps.h"
#include "app/features/calendar/data/google_event.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace quorin;

TEST(EventWithOccurrence, OnlyTheOccurrenceChangesAndNothingStaysNothing)
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("work");
    calendar.email = QStringLiteral("ann@gmail.com");
    // A weekly series that begins on 2 March, with a sequence number that a rebuilt event would
    // not have by chance.
    const QJsonObject json{{"id", "series"},
                           {"sequence", 3},
                           {"etag", "\"e1\""},
                           {"start", QJsonObject{{"dateTime", "2026-03-02T09:00:00Z"}}},
                           {"end", QJsonObject{{"dateTime", "2026-03-02T10:00:00Z"}}},
                           {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY"}}};
    const EventEntity series = googleEventEntity(GoogleEvent::fromJson(json), calendar);
    // Two weeks after the start of the series, so the occurrence and the stored start cannot be
    // confused.
    const QDateTime start(QDate(2026, 3, 16), QTime(9, 0), Qt::UTC);
    const QDateTime end = start.addSecs(3600);

    const std::optional<EventEntity> copy = eventWithOccurrence(series, {start, end});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->occurrenceStart, std::optional(start));
    EXPECT_EQ(copy->occurrenceEnd, std::optional(end));
    // The same stored event: its key, sequence, start and flag are those of the series.
    EXPECT_EQ(eventKey(*copy), eventKey(series));
    EXPECT_EQ(eventSequence(*copy), 3);
    EXPECT_EQ(eventStartAt(*copy), eventStartAt(series));
    EXPECT_FALSE(copy->isLocallyChanged);
    // With no event there is nothing to copy, even though an occurrence is given.
    EXPECT_FALSE(eventWithOccurrence(std::nullopt, {start, end}).has_value());
}
