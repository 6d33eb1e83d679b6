// The card of one day's events: the order of its rows and what each row reads.

#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/view/event_preview_popup.h"

#include <QJsonObject>

#include <algorithm>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_view;

namespace {

// Builds calendar events from small JSON objects and checks the preview's sorting and row text
// against them. event() files the start and end under "date" for all-day events and "dateTime" for
// timed ones, then parses the JSON as a Google event; leaving out the title leaves out the summary
// key, which the untitled row relies on. idsOf() sorts with the preview's own comparison and
// reduces the list to ids for the order test, while the row test hands single events to
// previewRowText().
EventEntity event(const char *id, const char *calendarId, const char *start, const char *end, bool allDay,
                  std::optional<const char *> title = std::nullopt)
{
    EventEntity entry;
    entry.calendar.id = QString::fromLatin1(calendarId);
    entry.calendar.email = QStringLiteral("a@example.com");
    entry.calendarType = CalendarEntityType::google;
    const QString key = allDay ? QStringLiteral("date") : QStringLiteral("dateTime");
    QJsonObject json{
        {QStringLiteral("id"), QString::fromLatin1(id)},
        {QStringLiteral("start"), QJsonObject{{key, QString::fromLatin1(start)}}},
        {QStringLiteral("end"), QJsonObject{{key, QString::fromLatin1(end)}}},
    };
    if (title)
        json.insert(QStringLiteral("summary"), QString::fromLatin1(*title));
    entry.googleEvent = GoogleEvent::fromJson(json);
    entry.isLocallyChanged = true; // read as written, not moved to the sample dates
    return entry;
}

QStringList idsOf(QList<EventEntity> events)
{
    // std::sort does not keep equal elements in their given order, so the comparison itself has to
    // settle ties.
    std::sort(events.begin(), events.end(), compareEventsForPreview);
    QStringList ids;
    for (const EventEntity &e : events)
        ids.append(*eventId(e));
    return ids;
}

TEST(EventPreviewPopup, AllDayEventsComeFirstThenByTimeCalendarAndKey)
{
    const QList<EventEntity> events{
        event("late", "a", "2026-03-04T15:00:00", "2026-03-04T16:00:00", false),
        event("b-nine", "b", "2026-03-04T09:00:00", "2026-03-04T10:00:00", false),
        event("a-nine", "a", "2026-03-04T09:00:00", "2026-03-04T10:00:00", false),
        event("a-nine-2", "a", "2026-03-04T09:00:00", "2026-03-04T09:30:00", false),
        event("holiday", "z", "2026-03-04", "2026-03-05", true),
    };
    // The holiday is in calendar z and last in the input, yet comes first; b-nine stands before
    // a-nine in the input and lands after it, as both start at 9:00 and a sorts before b.
    EXPECT_EQ(idsOf(events), (QStringList{QStringLiteral("holiday"), QStringLiteral("a-nine-2"), QStringLiteral("a-nine"),
                                          QStringLiteral("b-nine"), QStringLiteral("late")}));
    // Equal starts in one calendar go by the event key as text ("a-nine-2-..." first).
    // A total order: every permutation sorts the same.
    QList<EventEntity> reversed(events.rbegin(), events.rend());
    EXPECT_EQ(idsOf(reversed), idsOf(events));
}

TEST(EventPreviewPopup, RowsReadTheStartTimeTitleAndTheRepeatForLongEvents)
{
    EXPECT_EQ(previewRowText(event("x", "a", "2026-03-04T09:00:00", "2026-03-05T10:00:00", false, "Offsite")),
              QStringLiteral("9 AM  Offsite · 9 AM "));
    // Ten hours across midnight get no repeated time, unlike the 25 hours of the row above.
    EXPECT_EQ(previewRowText(event("x", "a", "2026-03-04T22:00:00", "2026-03-05T08:00:00", false, "Night")),
              QStringLiteral("10 PM  Night"));
    EXPECT_EQ(previewRowText(event("x", "a", "2026-03-04T09:30:00", "2026-03-04T10:00:00", false)),
              QStringLiteral("9:30 AM  New Event"));
    EXPECT_EQ(previewRowText(event("x", "a", "2026-03-04", "2026-03-05", true, "Holiday")), QStringLiteral("Holiday"));
}

} // namespace
