// Provider-neutral accessors of EventEntity under Europe/Berlin and a pinned day, across
// both daylight-saving changes of 2025, and the reminder rows built from them.

#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/core/time/sample_dates.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_reminder_rows.h"
#include "tests/features/calendar/data/pinned_zone.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Each test writes a small provider event as JSON text, turns it into an EventEntity with google
// or outlook, and compares what the accessors answer with fixed values, mostly as local time text.
// The fixture sets the shared signed-in flag and sample day before each test and resets them after
// it, since both change the times that the accessors return. Later tests go on to labels and
// reminder rows, which add a time to look from, given as an argument instead of read from the
// clock.
QJsonObject parse(const QByteArray &text)
{
    // Text that does not parse gives an empty object and no error, so a typo in a raw string shows
    // up as an event without fields.
    return QJsonDocument::fromJson(text).object();
}

CalendarEntity calendarOf(CalendarEntityType type)
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("primary");
    calendar.name = QStringLiteral("Work");
    // Several tests depend on this address: it is part of the event key, and it is compared with
    // the organizer and with the attendee who declined. The edit right and the default reminders
    // stay unset here, so tests that need them set them on the result.
    calendar.email = QStringLiteral("me@example.com");
    calendar.backgroundColor = QStringLiteral("#009688");
    calendar.foregroundColor = QStringLiteral("#ffffff");
    calendar.type = type;
    return calendar;
}

EventEntity google(const QByteArray &json)
{
    EventEntity event;
    event.calendarType = CalendarEntityType::google;
    event.calendar = calendarOf(CalendarEntityType::google);
    event.googleEvent = GoogleEvent::fromJson(parse(json));
    return event;
}

EventEntity outlook(const QByteArray &json)
{
    EventEntity event;
    event.calendarType = CalendarEntityType::microsoft;
    event.calendar = calendarOf(CalendarEntityType::microsoft);
    event.msEvent = outlookEventFromJson(parse(json));
    return event;
}

QString local(const QDateTime &time)
{
    // Expected texts are local times, so an instant given in UTC reads one hour later in winter
    // and two hours later in summer.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A signed-in user and a fixed day unless a test says otherwise.
class EventAccessors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Signed in, events keep their stored times. Signed out, they count as samples and are
        // moved relative to the day set below.
        signedInNotifier().setValue(true);
        setSampleDateTodayForTesting(QDate(2026, 1, 10));
    }
    void TearDown() override
    {
        // The flag and the day outlive the test object, and some tests leave the flag switched
        // off, so both are reset here for whatever runs next.
        signedInNotifier().setValue(false);
        setSampleDateTodayForTesting(std::nullopt);
    }
};

} // namespace

TEST_F(EventAccessors, StartAndEndAcrossDaylightSavingChanges)
{
    // One event with the flag it is read under and the four answers expected. minutes follows the
    // local clock, not the time that really passes, which matters in the rows that cross a clock
    // change.
    struct Case {
        const char *what;
        EventEntity event;
        bool signedIn;
        const char *start;
        const char *end;
        bool shorterThanDay;
        qint64 minutes;
    };
    // In the spring row 00:30 UTC is 01:30 and 01:30 UTC is 03:30 local time: one hour passes, but
    // the clock difference of 120 minutes is expected. In the autumn row both texts are read as
    // UTC whatever zone is named, and both give 02:30, so the duration is 0. All-day events keep
    // their dates, and 25 to 27 October counts 2880 minutes although 49 hours pass. Samples move
    // by 119 days, or 17 weeks, which keeps weekdays; the two written at 09:00 local time both
    // land on 03:00, despite their different offsets.
    const Case cases[] = {
        {"Graph text without offset is UTC",
         outlook(R"({"start":{"dateTime":"2025-03-01T09:00:00.0000000"},"end":{"dateTime":"2025-03-01T09:30:00Z"}})"),
         true, "2025-03-01 10:00", "2025-03-01 10:30", true, 30},
        {"Graph times either side of the spring gap",
         outlook(R"({"start":{"dateTime":"2025-03-30T00:30:00.0000000","timeZone":"UTC"},)"
                 R"("end":{"dateTime":"2025-03-30T01:30:00.0000000","timeZone":"UTC"}})"),
         true, "2025-03-30 01:30", "2025-03-30 03:30", true, 120},
        {"Windows zone names are understood",
         outlook(R"({"start":{"dateTime":"2025-10-26T00:30:00.0000000","timeZone":"W. Europe Standard Time"},)"
                 R"("end":{"dateTime":"2025-10-26T01:30:00.0000000","timeZone":"Mars Standard Time"}})"),
         true, "2025-10-26 02:30", "2025-10-26 02:30", true, 0},
        {"Outlook all-day keeps its local dates",
         outlook(R"({"isAllDay":true,"start":{"dateTime":"2025-03-30T00:00:00.0000000","timeZone":"UTC"},)"
                 R"("end":{"dateTime":"2025-03-31T00:00:00.0000000","timeZone":"UTC"}})"),
         true, "2025-03-30 00:00", "2025-03-31 00:00", false, 1440},
        {"Google all-day over the autumn change",
         google(R"({"start":{"date":"2025-10-25"},"end":{"date":"2025-10-27"}})"), true, "2025-10-25 00:00",
         "2025-10-27 00:00", false, 2880},
        {"Google date-time with an offset", google(R"({"start":{"dateTime":"2025-03-03T09:00:00-05:00",)"
                                                   R"("timeZone":"America/New_York"},"end":{"dateTime":"2025-03-03T15:00:00Z"}})"),
         true, "2025-03-03 15:00", "2025-03-03 16:00", true, 60},
        {"Google all-day from 3 to 4 March", google(R"({"start":{"date":"2025-03-03"},"end":{"date":"2025-03-05"}})"),
         true, "2025-03-03 00:00", "2025-03-05 00:00", false, 2880},
        {"No start is year 0", outlook(R"({"id":"x"})"), true, "-0001-01-01 00:00", "-0001-01-01 00:00", true, 0},
        {"Sample event moved to the pinned day, keeping its wall time over the change",
         google(R"({"start":{"dateTime":"2025-09-13T09:00:00+02:00"},"end":{"dateTime":"2025-09-14T10:00:00+02:00"}})"),
         false, "2026-01-10 03:00", "2026-01-11 04:00", false, 1500},
        {"Sample written after the autumn change keeps its wall time too",
         google(R"({"start":{"dateTime":"2025-10-27T09:00:00+01:00"},"end":{"dateTime":"2025-10-27T09:30:00+01:00"}})"),
         false, "2026-02-23 03:00", "2026-02-23 03:30", true, 30},
        {"Sample all-day event moved by whole days",
         google(R"({"start":{"date":"2025-09-15"},"end":{"date":"2025-09-16"}})"), false, "2026-01-12 00:00",
         "2026-01-13 00:00", false, 1440},
    };
    for (const Case &c : cases) {
        // The events were all built while the flag was on, so the sample rows pass only if the
        // accessors look at the flag when they are called, not when the JSON is read.
        signedInNotifier().setValue(c.signedIn);
        EXPECT_EQ(local(eventStartAt(c.event)), QLatin1String(c.start)) << c.what;
        EXPECT_EQ(local(eventEndAt(c.event)), QLatin1String(c.end)) << c.what;
        EXPECT_EQ(eventIsShorterThanDay(c.event), c.shorterThanDay) << c.what;
        EXPECT_EQ(eventDuration(c.event).count(), c.minutes) << c.what;
    }
}

TEST_F(EventAccessors, ChangedSampleStaysWhereItWasPut)
{
    signedInNotifier().setValue(false);
    EventEntity event = google(R"({"start":{"dateTime":"2025-09-13T09:00:00+02:00"}})");
    // The mark switches the sample shift off even though the user is signed out: 09:00 on 13
    // September stays there instead of moving to January.
    event.isLocallyChanged = true;
    EXPECT_EQ(local(eventStartAt(event)), QStringLiteral("2025-09-13 09:00"));
    // The nullable accessor reports a missing start as nullopt, where eventStartAt answers with
    // the year 0 value from the table above.
    EXPECT_EQ(eventStartOrNull(outlook(R"({"id":"x"})")), std::nullopt);
}

TEST_F(EventAccessors, NullablePairTakesTheGoogleDateFirst)
{
    // With both fields present the two accessors disagree on purpose of this check:
    // eventStartOrNull takes the date and gives midnight, while eventStartAt takes the date-time,
    // 09:00 UTC, and gives 10:00.
    const EventEntity event = google(R"({"start":{"date":"2025-03-03","dateTime":"2025-03-03T09:00:00Z"}})");
    EXPECT_EQ(local(*eventStartOrNull(event)), QStringLiteral("2025-03-03 00:00"));
    EXPECT_EQ(local(eventStartAt(event)), QStringLiteral("2025-03-03 10:00"));
    EXPECT_EQ(eventEndOrNull(event), std::nullopt);
}

TEST_F(EventAccessors, KeysIdsAndFlags)
{
    EventEntity event = google(R"({"id":"abc","status":"cancelled","recurringEventId":"series"})");
    // The key is the event id, a hyphen, the calendar id and the calendar's address, with nothing
    // between the last two. An absent id or address is written as the word null.
    EXPECT_EQ(eventKey(event), QStringLiteral("abc-primaryme@example.com"));
    event.calendar.email.reset();
    EXPECT_EQ(eventKey(event), QStringLiteral("abc-primarynull"));
    EXPECT_TRUE(eventKey(outlook("{}")).startsWith(QLatin1String("null-")));
    EXPECT_TRUE(eventIsCancelled(event));
    EXPECT_EQ(eventSeriesId(event), QStringLiteral("series"));
    EXPECT_EQ(eventDatasourceType(outlook("{}")), DatasourceType::microsoft);
    // The calendar's #009688 read as decimal: 00 is 0, 96 is 150 and 88 is 136.
    EXPECT_EQ(eventColor(event), QColor(0, 150, 136));
    // This event is itself the cancelled occurrence, marked by its status and series id, so there
    // is no list of cancelled ones to return.
    EXPECT_EQ(eventCancelledOccurrences(event), std::nullopt);
}

TEST_F(EventAccessors, EditRightsOfGoogleEvents)
{
    struct Case {
        std::optional<bool> modifiable;
        const char *json;
        bool canEdit;
    };
    // An unset right counts as editable. When it is false, guestsCanModify or being the organizer
    // still allows editing, and the organizer's address has to match the calendar's in letter case
    // too.
    const Case cases[] = {
        {std::nullopt, "{}", true},
        {true, "{}", true},
        {false, "{}", false},
        {false, R"({"guestsCanModify":true})", true},
        {false, R"({"organizer":{"email":"me@example.com"}})", true},
        {false, R"({"organizer":{"email":"ME@example.com"}})", false},
    };
    for (const Case &c : cases) {
        EventEntity event = google(c.json);
        event.calendar.modifiable = c.modifiable;
        EXPECT_EQ(eventCanEdit(event), c.canEdit) << c.json;
    }
    EventEntity ms = outlook("{}");
    // The right is unset here as in the first Google row, yet an Outlook event without fields is
    // not editable.
    EXPECT_FALSE(eventCanEdit(ms));
}

TEST_F(EventAccessors, RemindersAttendeesAndAttachments)
{
    EventEntity useDefault = google(R"({"reminders":{"useDefault":true,"overrides":[{"method":"email","minutes":5}]}})");
    // useDefault wins over the overrides: while the calendar has no defaults the answer is
    // nullopt, not the five-minute email.
    EXPECT_EQ(eventReminders(useDefault), std::nullopt);
    useDefault.calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}};
    EXPECT_EQ(eventReminders(useDefault), (QList<EventReminderEntity>{{QStringLiteral("popup"), 10}}));
    // The 15 minutes are returned although isReminderOn is false, so a caller cannot tell from
    // this list that the reminder is switched off.
    EXPECT_EQ(eventReminders(outlook(R"({"reminderMinutesBeforeStart":15,"isReminderOn":false})")),
              (QList<EventReminderEntity>{{QStringLiteral("app"), 15}}));

    // The four guests cover the organizer, who counts as accepted, an unanswered and a tentative
    // reply, and an entry without any status, which falls back to needsAction.
    const QList<EventAttendeeEntity> graph = eventAttendees(outlook(
        R"({"attendees":[{"emailAddress":{"name":"Dana","address":"dana@example.org"},"status":{"response":"organizer"}},)"
        R"({"emailAddress":{"address":"sam@example.org"},"status":{"response":"notResponded"}},)"
        R"({"emailAddress":{"address":"ines@example.org"},"status":{"response":"tentativelyAccepted"}},)"
        R"({"emailAddress":{"address":"tom@example.org"}}]})"));
    // ASSERT ends the test on a wrong size, because the indexed checks below would otherwise read
    // past the end of the list.
    ASSERT_EQ(graph.size(), 4);
    EXPECT_EQ(graph[0].organizer, true);
    EXPECT_EQ(graph[0].responseStatus, EventAttendeeResponseStatus::accepted);
    EXPECT_EQ(graph[0].displayName, QStringLiteral("Dana"));
    EXPECT_EQ(graph[1].responseStatus, EventAttendeeResponseStatus::needsAction);
    EXPECT_EQ(graph[2].responseStatus, EventAttendeeResponseStatus::tentative);
    EXPECT_EQ(graph[3].responseStatus, EventAttendeeResponseStatus::needsAction);
    EXPECT_EQ(graph[3].organizer, false);

    const QList<EventAttendeeEntity> goo = eventAttendees(
        google(R"({"attendees":[{"email":"a@x","responseStatus":"declined","comment":"away","id":"7"},{"email":"b@x","responseStatus":"odd"}]})"));
    ASSERT_EQ(goo.size(), 2);
    EXPECT_EQ(goo[0].responseStatus, EventAttendeeResponseStatus::declined);
    EXPECT_EQ(goo[0].comment, QStringLiteral("away"));
    // A status text that is not known falls back to needsAction instead of failing the whole
    // event.
    EXPECT_EQ(goo[1].responseStatus, EventAttendeeResponseStatus::needsAction);

    const QList<EventAttachmentEntity> files =
        eventAttachments(outlook(R"({"attachments":[{"id":"A1","name":"agenda.docx","contentType":"text/plain","size":12,"isInline":false}]})"));
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].fileId, QStringLiteral("A1"));
    EXPECT_EQ(files[0].title, QStringLiteral("agenda.docx"));
    EXPECT_EQ(files[0].size, 12);
    EXPECT_EQ(files[0].fileUrl, std::nullopt);
}

TEST_F(EventAccessors, ExceptionDatesReadGraphTimesAsUtcAndListEachInstantOnce)
{
    // The changed occurrence has no zone and is read as UTC, and the entry without a start is
    // skipped. A cancelled id ends in a date only, so its time comes from the series start:
    // 2025-09-25 becomes 08:00 UTC, or 10:00 local time. 2025-09-30 appears in both lists and is
    // kept once, which leaves two dates.
    const EventEntity series = outlook(
        R"({"start":{"dateTime":"2025-09-16T08:00:00.0000000","timeZone":"UTC"},)"
        R"("exceptionOccurrences":[{"start":{"dateTime":"2025-09-30T08:00:00.0000000"}},{"id":"no start"}],)"
        R"("cancelledOccurrences":["OID.AAMk.2025-09-25","OID.AAMk.2025-09-30"]})");
    const QList<QDateTime> dates = eventExceptionDates(series);
    ASSERT_EQ(dates.size(), 2);
    // Changed occurrences come before cancelled ones, so the result is not sorted by date.
    EXPECT_EQ(local(dates[0]), QStringLiteral("2025-09-30 10:00"));
    EXPECT_EQ(local(dates[1]), QStringLiteral("2025-09-25 10:00"));
    EXPECT_TRUE(eventExceptionDates(google("{}")).isEmpty());
    // An id whose last part is not a date throws instead of being skipped, unlike a changed
    // occurrence without a start.
    EXPECT_THROW(eventExceptionDates(outlook(R"({"start":{"dateTime":"2025-09-16T08:00:00"},"cancelledOccurrences":["OID.x.notadate"]})")),
                 Error);
}

TEST_F(EventAccessors, TimeRangeLabels)
{
    const QDateTime day(QDate(2025, 9, 17), QTime(0, 0), Qt::LocalTime);
    // 08:00 UTC is 10:00 in Berlin summer time. Minutes are left out on the full hour, so the
    // label has 10 AM beside 10:30 AM.
    EXPECT_EQ(eventTimeRangeLabel(google(R"({"start":{"dateTime":"2025-09-17T08:00:00Z"},"end":{"dateTime":"2025-09-17T08:30:00Z"}})"), day),
              QStringLiteral("10 AM - 10:30 AM"));
    EXPECT_EQ(eventTimeRangeLabel(google(R"({"start":{"date":"2025-09-17"},"end":{"date":"2025-09-18"}})"), day),
              QStringLiteral("All day"));
    // Once the event ends on another day, both sides of the label carry their date.
    EXPECT_EQ(eventTimeRangeLabel(google(R"({"start":{"dateTime":"2025-09-17T07:00:00Z"},"end":{"dateTime":"2025-09-18T16:15:00Z"}})"), day),
              QStringLiteral("Wed, Sep 17, 2025 \u2022 9 AM - Thu, Sep 18, 2025 \u2022 6:15 PM"));
    // A weekly series of 30 hours seen on the day after one of its occurrences began.
    const EventEntity longSeries = google(R"({"start":{"dateTime":"2025-09-01T20:00:00Z"},"end":{"dateTime":"2025-09-03T04:00:00Z"},)"
                                          R"("recurrence":["RRULE:FREQ=WEEKLY;BYDAY=MO"]})");
    // The series runs from Monday 10 PM to Wednesday 6 AM, so noon on Tuesday 16 September lies
    // inside the occurrence of Monday the 15th. The label has to find that one, not the first
    // occurrence on 1 September or one that starts on the Tuesday.
    const QDateTime tuesday(QDate(2025, 9, 16), QTime(12, 0), Qt::LocalTime);
    EXPECT_EQ(eventTimeRangeLabel(longSeries, tuesday),
              QStringLiteral("Mon, Sep 15, 2025 \u2022 10 PM - Wed, Sep 17, 2025 \u2022 6 AM"));
    EXPECT_EQ(eventStartTimeLabel(longSeries, tuesday), QStringLiteral("10 PM"));
}

TEST_F(EventAccessors, ReminderRowsOfSingleAndRecurringEvents)
{
    const QString passphrase = QStringLiteral("test passphrase");
    // A fixed current time keeps the rows the same on any day the test runs. It is a Monday, one
    // hour before an occurrence of the weekly series below.
    const QDateTime now(QDate(2025, 9, 15), QTime(8, 0), Qt::LocalTime);

    EventEntity single = google(R"({"id":"ev1","start":{"dateTime":"2025-09-17T12:00:00Z"},"end":{"dateTime":"2025-09-17T13:00:00Z"},)"
                                R"("reminders":{"useDefault":true}})");
    single.calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}, {QStringLiteral("email"), 30}};
    const QList<CalendarReminderEntity> rows = eventReminderRows(single, QStringLiteral("u1"), QStringLiteral("d1"), passphrase, now);
    ASSERT_EQ(rows.size(), 2);
    // A single event's row id is made of user, event and minutes, so its two reminders get
    // different ids.
    EXPECT_EQ(rows[0].id, QStringLiteral("u1_ev1_10"));
    EXPECT_EQ(rows[1].id, QStringLiteral("u1_ev1_30"));
    // The target is the start less the reminder time: 12:00 UTC minus 10 minutes is 11:50 UTC.
    EXPECT_EQ(rows[0].targetDateTime, QDateTime(QDate(2025, 9, 17), QTime(11, 50), Qt::UTC));
    EXPECT_EQ(rows[0].provider, QStringLiteral("google"));
    // The title is stored encrypted, so it is decrypted with the same passphrase before comparing.
    // An event without a title gets a placeholder.
    EXPECT_EQ(decryptText(rows[0].title, passphrase), QStringLiteral("(No title)"));
    EXPECT_EQ(rows[0].locale, QStringLiteral("en_US"));

    // All-day Outlook event over the spring change: the row ends on its last day.
    const EventEntity allDay = outlook(R"({"id":"ms1","subject":"Offsite","isAllDay":true,"reminderMinutesBeforeStart":15,)"
                                       R"("start":{"dateTime":"2026-03-29T00:00:00.0000000"},"end":{"dateTime":"2026-03-30T00:00:00.0000000"}})");
    const QList<CalendarReminderEntity> allDayRows = eventReminderRows(allDay, QStringLiteral("u1"), QStringLiteral("d1"), passphrase, now);
    ASSERT_EQ(allDayRows.size(), 1);
    // The stored end, 30 March, is the day after the event, so the row goes back to the 29th, the
    // last day it covers.
    EXPECT_EQ(local(allDayRows[0].endDate), QStringLiteral("2026-03-29 00:00"));
    EXPECT_TRUE(allDayRows[0].isAllDay);
    EXPECT_EQ(allDayRows[0].provider, QStringLiteral("microsoft"));

    // A weekly Outlook series that began a year ago: the next 28 days only.
    const EventEntity weekly = outlook(
        R"({"id":"ms2","reminderMinutesBeforeStart":5,"start":{"dateTime":"2024-09-16T07:00:00.0000000"},)"
        R"("end":{"dateTime":"2024-09-16T07:30:00.0000000"},)"
        R"("recurrence":{"pattern":{"type":"weekly","interval":1,"daysOfWeek":["monday"],"index":"first"},"range":{"type":"noEnd","startDate":"2024-09-16"}}})");
    const QList<CalendarReminderEntity> weeklyRows = eventReminderRows(weekly, QStringLiteral("u1"), QStringLiteral("d1"), passphrase, now);
    // The Mondays 15, 22 and 29 September and 6 October fall in the window. 13 October at 09:00 is
    // outside, because 28 days from now end that day at 08:00.
    ASSERT_EQ(weeklyRows.size(), 4);
    EXPECT_EQ(local(weeklyRows[0].startDate), QStringLiteral("2025-09-15 09:00"));
    EXPECT_EQ(local(weeklyRows[3].startDate), QStringLiteral("2025-10-06 09:00"));
    // Rows of a series also carry the occurrence's start in milliseconds; without it the four rows
    // would share one id.
    EXPECT_EQ(weeklyRows[0].id, QStringLiteral("u1_ms2_%1_5").arg(weeklyRows[0].startDate.toMSecsSinceEpoch()));
    EXPECT_EQ(local(weeklyRows[0].endDate), QStringLiteral("2025-09-15 09:30"));
    EXPECT_EQ(weeklyRows[0].provider, QStringLiteral("microsoft"));

    // The account's own decline silences the event; a decline in another letter case does not.
    EventEntity declined = single;
    // The declined guest has the calendar's own address, which is how the event is known to be
    // declined by this account.
    declined.googleEvent = declined.googleEvent->with(QStringLiteral("attendees"),
                                                      QJsonArray{QJsonObject{{"email", "me@example.com"}, {"responseStatus", "declined"}}});
    EXPECT_TRUE(eventReminderRows(declined, QStringLiteral("u1"), QStringLiteral("d1"), passphrase, now).isEmpty());
    declined.googleEvent = declined.googleEvent->with(QStringLiteral("attendees"),
                                                      QJsonArray{QJsonObject{{"email", "Me@example.com"}, {"responseStatus", "declined"}}});
    EXPECT_EQ(eventReminderRows(declined, QStringLiteral("u1"), QStringLiteral("d1"), passphrase, now).size(), 2);

    CalendarReminderEntity soon;
    // A target three minutes in the past is no longer due.
    soon.targetDateTime = now.addSecs(-180);
    EXPECT_FALSE(isReminderRowDue(soon, now));
}

TEST_F(EventAccessors, SeriesFarAheadGetsNoRowsButASingleEventDoes)
{
    const QDateTime now(QDate(2025, 9, 15), QTime(8, 0), Qt::LocalTime);
    // The window from this current time ends on 13 October at 08:00, and the series starts a day
    // later, so even a daily rule gives no rows yet.
    const EventEntity series = google(R"({"id":"s","start":{"dateTime":"2025-10-14T08:00:00Z"},"end":{"dateTime":"2025-10-14T09:00:00Z"},)"
                                      R"("recurrence":["RRULE:FREQ=DAILY"],"reminders":{"overrides":[{"method":"popup","minutes":10}]}})");
    EXPECT_TRUE(eventReminderRows(series, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("p"), now).isEmpty());
    const EventEntity later = google(R"({"id":"l","start":{"dateTime":"2025-11-14T08:00:00Z"},"end":{"dateTime":"2025-11-14T09:00:00Z"},)"
                                     R"("reminders":{"overrides":[{"method":"popup","minutes":10}]}})");
    // A single event is not held to the 28 days: this one is two months ahead and still gets its
    // row.
    EXPECT_EQ(eventReminderRows(later, QStringLiteral("u"), QStringLiteral("d"), QStringLiteral("p"), now).size(), 1);
}
