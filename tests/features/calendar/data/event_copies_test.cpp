// Copies with changed fields, new events from editor fields, time moves, the cancellation
// markers and local ids.

#include "app/features/calendar/data/event_copies.h"
#include "tests/features/calendar/data/pinned_zone.h"

#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

CalendarEntity calendar()
{
    CalendarEntity c;
    c.id = QStringLiteral("primary");
    c.name = QStringLiteral("Work");
    c.email = QStringLiteral("me@example.com");
    c.backgroundColor = QStringLiteral("#009688");
    c.foregroundColor = QStringLiteral("#ffffff");
    return c;
}

// Text that is not valid JSON parses to an empty object, so a slip in a literal gives an event
// without fields rather than an error. calendarType keeps its default, while outlook() below sets
// it.
EventEntity google(const QByteArray &json)
{
    EventEntity event;
    event.calendar = calendar();
    event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(json).object());
    return event;
}

EventEntity outlook(const QByteArray &json)
{
    EventEntity event;
    event.calendar = calendar();
    event.calendarType = CalendarEntityType::microsoft;
    event.msEvent = outlookEventFromJson(QJsonDocument::fromJson(json).object());
    return event;
}

QJsonObject googleJson(const EventEntity &event)
{
    return event.googleEvent->toJson();
}

// Local times whose expected texts hold only where the local zone is two hours ahead of UTC on
// this date: 14:00 is expected as 12:00Z, and 15:00 would be 13:00Z.
const QDateTime kStart(QDate(2025, 9, 17), QTime(14, 0), Qt::LocalTime);
const QDateTime kEnd(QDate(2025, 9, 17), QTime(15, 0), Qt::LocalTime);

} // namespace

// The rule for a missing sequence differs from the one for cancelling: a plain copy of an event
// without a sequence has 0, while cancelledEventCopy below gives such an event 1. A given value
// such as 7 is taken as it stands and not raised.
TEST(EventCopies, GoogleSequenceRisesUnlessGiven)
{
    struct Case {
        const char *json;
        std::optional<qint64> given;
        qint64 expected;
    };
    const Case cases[] = {{R"({"id":"a","sequence":3})", std::nullopt, 4},
                          {R"({"id":"a"})", std::nullopt, 0},
                          {R"({"id":"a","sequence":3})", 7, 7}};
    for (const Case &c : cases) {
        EventChanges changes;
        changes.sequence = c.given;
        const EventEntity copy = copyWith(google(c.json), changes);
        EXPECT_EQ(copy.googleEvent->sequence(), c.expected) << c.json;
        EXPECT_TRUE(copy.isLocallyChanged);
    }
}

// An occurrence copy leaves the Outlook event almost untouched: the new times go to the occurrence
// fields of the entity, and start still says 16 September. The given sequence 9 and clearId change
// nothing in msEvent either, so its id stays "m".
TEST(EventCopies, OccurrenceCopyKeepsEveryOutlookFieldButHasAttachments)
{
    const EventEntity event = outlook(R"({"id":"m","subject":"Sync","hasAttachments":true,"reminderMinutesBeforeStart":15,)"
                                      R"("isReminderOn":true,"start":{"dateTime":"2025-09-16T08:00:00.0000000","timeZone":"UTC"}})");
    EventChanges changes;
    changes.occurrenceStart = kStart;
    changes.occurrenceEnd = kEnd;
    changes.sequence = 9;
    changes.clearId = true;
    const EventEntity copy = copyWith(event, changes);
    // The expectation is the source with one field reset and is compared as a whole, so a copy
    // that altered another compared field would fail here without a check of its own.
    OutlookEventEntity expected = *event.msEvent;
    expected.hasAttachments.reset();
    EXPECT_EQ(*copy.msEvent, expected);
    EXPECT_EQ(copy.occurrenceStart, kStart);
}

TEST(EventCopies, GoogleFieldRules)
{
    const EventEntity allDay = google(R"({"id":"a","iCalUID":"a@google.com","start":{"date":"2025-09-17","timeZone":"Europe/Berlin"},)"
                                      R"("end":{"date":"2025-09-18"},"reminders":{"useDefault":true},"attendees":[{"email":"x@y"}],)"
                                      R"("conferenceData":{"conferenceId":"abc"},"focusTimeProperties":{"chatStatus":"doNotDisturb"}})");
    {
        EventChanges changes;
        // A new start without isAllDay turns the all-day date into a dateTime. The moment is
        // written in UTC, 14:00 local as 12:00Z, and the zone name already stored is kept; end is
        // not named in the changes and stays a date.
        changes.start = kStart;
        const QJsonObject json = googleJson(copyWith(allDay, changes));
        EXPECT_EQ(json.value("start").toObject(),
                  (QJsonObject{{"dateTime", "2025-09-17T12:00:00.000Z"}, {"timeZone", "Europe/Berlin"}}));
        EXPECT_EQ(json.value("end").toObject(), (QJsonObject{{"date", "2025-09-18"}}));
        EXPECT_FALSE(json.contains("focusTimeProperties"));
    }
    {
        EventChanges changes;
        changes.start = kStart;
        changes.isAllDay = true;
        EXPECT_EQ(googleJson(copyWith(allDay, changes)).value("start").toObject().value("date").toString(),
                  QStringLiteral("2025-09-17"));
    }
    {
        EventChanges changes;
        // An empty list is a given value, not an absent one, and the two fields treat it
        // differently: attendees lose their key, while reminders stay at useDefault true with no
        // overrides.
        changes.reminders = QList<EventReminderEntity>();
        changes.attendees = QList<EventAttendeeEntity>();
        changes.id = QString();
        changes.clearICalUID = true;
        const QJsonObject json = googleJson(copyWith(allDay, changes));
        EXPECT_EQ(json.value("reminders").toObject(), (QJsonObject{{"useDefault", true}}));
        EXPECT_FALSE(json.contains("attendees"));
        EXPECT_FALSE(json.contains("id"));
        EXPECT_FALSE(json.contains("iCalUID"));
    }
    {
        EventChanges changes;
        changes.timeZone = QStringLiteral("America/New_York");
        const QJsonObject json = googleJson(copyWith(allDay, changes));
        EXPECT_EQ(json.value("start").toObject(), (QJsonObject{{"date", "2025-09-17"}, {"timeZone", "America/New_York"}}));
    }
    {
        EventChanges changes;
        changes.rule = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=DAILY"));
        // removeRecurrence wins over a rule given in the same changes. Once the flag is cleared,
        // the same rule is written as a one-element array.
        changes.removeRecurrence = true;
        EXPECT_FALSE(googleJson(copyWith(allDay, changes)).contains("recurrence"));
        changes.removeRecurrence = false;
        EXPECT_EQ(googleJson(copyWith(allDay, changes)).value("recurrence").toArray(), QJsonArray{"RRULE:FREQ=DAILY"});
    }
    {
        const EventEntity bare = google(R"({"id":"b"})");
        EventChanges changes;
        changes.conference = QStringLiteral("added");
        const QJsonObject request = googleJson(copyWith(bare, changes)).value("conferenceData").toObject().value("createRequest").toObject();
        EXPECT_EQ(request.value("conferenceSolutionKey").toObject().value("type").toString(), QStringLiteral("hangoutsMeet"));
        // The request id is random, so only its kind can be compared. A text that is no UUID
        // parses to a null one, which is not of the Random kind, so this also checks the format.
        EXPECT_EQ(QUuid::fromString(request.value("requestId").toString()).version(), QUuid::Random);
        changes.removeConference = true;
        EXPECT_FALSE(googleJson(copyWith(bare, changes)).contains("conferenceData"));
        // The edited event's conference wins over a new request.
        changes.removeConference = false;
        // The changes hold the address of the edited event, so that event must outlive the
        // copyWith call; allDay lives to the end of the test.
        changes.editedEvent = &allDay;
        EXPECT_EQ(googleJson(copyWith(bare, changes)).value("conferenceData").toObject(), (QJsonObject{{"conferenceId", "abc"}}));
    }
}

TEST(EventCopies, OutlookFieldRules)
{
    const EventEntity event = outlook(R"({"id":"m","isCancelled":true,"start":{"dateTime":"2025-09-16T08:00:00.0000000","timeZone":"W. Europe Standard Time"},)"
                                      R"("attachments":[{"id":"A"}],"hasAttachments":true})");
    EventChanges changes;
    // A new status does not revive a cancelled Outlook event: isCancelled stays true after
    // "confirmed".
    changes.status = QStringLiteral("confirmed");
    changes.start = kStart;
    // QString() counts as a given description, so the copy gets a text body with no content; in
    // the creation test no description is given and body stays unset.
    changes.description = QString();
    changes.location = QStringLiteral("Room 2");
    changes.attachments = QList<EventAttachmentEntity>();
    changes.attendees = QList<EventAttendeeEntity>{EventAttendeeEntity{std::nullopt, QStringLiteral("Dana"),
                                                                       QStringLiteral("dana@example.org"), std::nullopt,
                                                                       std::nullopt, EventAttendeeResponseStatus::tentative}};
    // The rule's range takes its first day from the new start, 17 September, a Wednesday as
    // BYDAY=WE asks, and not from the source's 16 September. The zone name still comes from the
    // source.
    changes.rule = RecurrenceRule::fromString(QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=WE"));
    const OutlookEventEntity copy = *copyWith(event, changes).msEvent;
    EXPECT_EQ(copy.isCancelled, true);
    EXPECT_EQ(copy.start, (DateTimeTimeZone{QStringLiteral("2025-09-17T12:00:00.000Z"), QStringLiteral("W. Europe Standard Time")}));
    EXPECT_EQ(copy.body, (OutlookItemBody{QStringLiteral("text"), QString()}));
    EXPECT_EQ(copy.locations->size(), 1);
    EXPECT_EQ(copy.attachments, std::nullopt);
    EXPECT_EQ(copy.hasAttachments, std::nullopt);
    EXPECT_EQ(copy.attendees->first().status->response, QStringLiteral("tentativelyAccepted"));
    EXPECT_EQ(copy.recurrence->range->startDate, QStringLiteral("2025-09-17"));
    EXPECT_EQ(copy.recurrence->range->recurrenceTimeZone, QStringLiteral("W. Europe Standard Time"));

    // With no start in the event or in the changes there is no day to begin from, so startDate
    // stays unset.
    EventChanges ruleOnly;
    ruleOnly.rule = changes.rule;
    EXPECT_EQ(copyWith(outlook("{}"), ruleOnly).msEvent->recurrence->range->startDate, std::nullopt);
}

TEST(EventCreation, OutlookAndGoogleFromEditorFields)
{
    NewEventFields fields;
    fields.calendar = calendar();
    fields.calendarType = CalendarEntityType::microsoft;
    fields.start = kStart;
    fields.end = kEnd;
    fields.timeZone = QStringLiteral("Europe/Berlin");
    fields.title = QStringLiteral("Review");
    fields.sequence = 0;
    // Outlook has one reminder field: of 30, 10 and a reminder without minutes, 10 is taken.
    fields.reminders = {{QStringLiteral("popup"), 30}, {QStringLiteral("popup"), 10}, {QStringLiteral("popup"), std::nullopt}};
    OutlookEventEntity ms = *createEventEntity(fields).msEvent;
    EXPECT_EQ(ms.reminderMinutesBeforeStart, 10);
    EXPECT_EQ(ms.isReminderOn, true);
    EXPECT_EQ(ms.body, std::nullopt);
    EXPECT_EQ(ms.bodyPreview, std::nullopt);
    EXPECT_EQ(ms.transactionId, QStringLiteral("0"));
    fields.reminders.clear();
    ms = *createEventEntity(fields).msEvent;
    EXPECT_EQ(ms.isReminderOn, false);
    EXPECT_EQ(ms.reminderMinutesBeforeStart, std::nullopt);

    // The same fields are used again, so the reminder list is still empty. A new Google event then
    // gets empty overrides with useDefault false, unlike the copy above, which kept useDefault
    // true.
    fields.calendarType = CalendarEntityType::google;
    fields.conference = QStringLiteral("added");
    const QJsonObject json = createEventEntity(fields).googleEvent->toJson();
    EXPECT_EQ(json.value("reminders").toObject(), (QJsonObject{{"overrides", QJsonArray()}, {"useDefault", false}}));
    EXPECT_EQ(json.value("hangoutLink").toString(), QStringLiteral("added"));
    EXPECT_TRUE(json.value("conferenceData").toObject().contains("createRequest"));
    EXPECT_EQ(json.value("start").toObject().value("timeZone").toString(), QStringLiteral("Europe/Berlin"));
}

TEST(EventMarkers, TombstonesAndMoves)
{
    const EventEntity g = google(R"({"id":"a","sequence":3,"summary":"x"})");
    const QJsonObject tomb = cancelledEventCopy(g).googleEvent->toJson();
    EXPECT_EQ(tomb, (QJsonObject{{"id", "a"}, {"kind", "calendar#event"}, {"sequence", 4}, {"status", "cancelled"}}));
    EXPECT_EQ(cancelledEventCopy(google("{}")).googleEvent->toJson().value("id").toString(), QString());
    EXPECT_EQ(cancelledEventCopy(google("{}")).googleEvent->sequence(), 1);
    const OutlookEventEntity msTomb = *cancelledEventCopy(outlook(R"({"id":"m","subject":"x"})")).msEvent;
    EXPECT_EQ(msTomb.transactionId, QStringLiteral("0"));
    EXPECT_EQ(msTomb.subject, std::nullopt);

    // g has no start and the call passes no zone, so Europe/Berlin does not come from the event.
    // The Google form carries date, dateTime and zone together, the Outlook one below a single UTC
    // text.
    const QJsonObject occurrence = cancelledOccurrenceOf(g, QStringLiteral("a_1"), kStart, QStringLiteral("a")).googleEvent->toJson();
    EXPECT_EQ(occurrence.value("originalStartTime").toObject(),
              (QJsonObject{{"date", "2025-09-17"}, {"dateTime", "2025-09-17T12:00:00.000Z"}, {"timeZone", "Europe/Berlin"}}));
    const OutlookEventEntity msOccurrence = *cancelledOccurrenceOf(outlook("{}"), "m_1", kStart, "m").msEvent;
    EXPECT_EQ(msOccurrence.originalStart, QStringLiteral("2025-09-17T12:00:00.000Z"));
    EXPECT_EQ(msOccurrence.seriesMasterId, QStringLiteral("m"));

    // "x" and "y" are no times, which shows that the move does not depend on reading the old
    // texts; the zone beside them is kept.
    EventEntity moved = outlook(R"({"start":{"dateTime":"x","timeZone":"UTC"},"end":{"dateTime":"y","timeZone":"UTC"}})");
    moveEventTimes(moved, kStart, kEnd, true);
    EXPECT_TRUE(moved.isLocallyChanged);
    EXPECT_EQ(moved.msEvent->start, (DateTimeTimeZone{QStringLiteral("2025-09-17T12:00:00.000Z"), QStringLiteral("UTC")}));
    EXPECT_EQ(moved.msEvent->isAllDay, true);
    EventEntity movedGoogle = g;
    // Moving changes the event in place and leaves the sequence at 3, where copyWith would raise
    // it to 4.
    moveEventTimes(movedGoogle, kStart, kEnd, false, QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(movedGoogle.googleEvent->sequence(), 3);
}

TEST(EventMarkers, LocalIdsAreTheClockAndARandomNumber)
{
    // The number follows the clock without padding, so 7 adds one digit and 99998 adds five.
    EXPECT_EQ(localIdFrom(1757750400000, 7), QStringLiteral("17577504000007"));
    EXPECT_EQ(localIdFrom(1757750400000, 99998), QStringLiteral("175775040000099998"));
    const QString id = generateLocalId();
    // 13 clock digits and one to five random ones give 14 to 18 characters.
    EXPECT_GE(id.size(), 14);
    EXPECT_LE(id.size(), 18);
}
