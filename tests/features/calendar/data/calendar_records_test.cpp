// Calendar, reminder, attendee, attachment and Outlook records: JSON forms, printable
// forms, equality, and the golden provider files.

#include "app/core/errors.h"
#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/data/event_parts.h"
#include "app/features/calendar/data/outlook_event_entity.h"
#include "tests/features/calendar/data/pinned_zone.h"
#include "tests/support/build_paths.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace quorin;

namespace {

// Text that does not parse gives an empty object, because no parse error is checked; a mistyped
// case therefore shows up as missing keys.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order their
// literals were written in, and a failed comparison prints readable JSON.
std::string compact(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).toStdString();
}

// Sets only the four fields that are written for every calendar and leaves the optional ones
// unset, so tests can add just what they examine.
CalendarEntity workCalendar()
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("primary");
    calendar.name = QStringLiteral("Work");
    calendar.backgroundColor = QStringLiteral("#9fe1e7");
    calendar.foregroundColor = QStringLiteral("#000000");
    return calendar;
}

} // namespace

TEST(CalendarEnumerations, PrintAsTypeDotValueAndKeepTheirOrder)
{
    EXPECT_EQ(enumToString(RecurringEventEditType::thisAndFutureEvents),
              QStringLiteral("RecurringEventEditType.thisAndFutureEvents"));
    EXPECT_EQ(enumToString(CalendarEntityType::microsoft), QStringLiteral("CalendarEntityType.microsoft"));
    // The text is the enumerator's own spelling, so renaming the enumerator would change every
    // printed form of it.
    EXPECT_EQ(enumName(RecurrenceOptionType::annualy), QStringLiteral("annualy"));
    // The position is pinned as well as the name: an option inserted ahead of this one would shift
    // it from 6. Its minutes are 13 times 60, or 780.
    EXPECT_EQ(int(ReminderOptionType::thirteenHourBefore), 6);
    EXPECT_EQ(reminderOptionMinutes(ReminderOptionType::thirteenHourBefore), 780);
    // No reminder is an absent value, which keeps it distinct from a reminder at zero minutes.
    EXPECT_EQ(reminderOptionMinutes(ReminderOptionType::none), std::nullopt);
    EXPECT_EQ(calendarTypeLabel(CalendarType::week), QStringLiteral("7"));
    EXPECT_EQ(calendarTypeLabel(CalendarType::month), QStringLiteral("Month"));
    EXPECT_EQ(recurringEventEditLabel(RecurringEventEditType::single), QString());
}

TEST(CalendarRecord, MicrosoftTypeIsWrittenOutlookAndReadBack)
{
    CalendarEntity calendar = workCalendar();
    calendar.foregroundColor = QString();
    calendar.type = CalendarEntityType::microsoft;
    const QJsonObject json = calendarToJson(calendar);
    // The calendar record stores this type under a different word from the enumerator's name, and
    // the malformed-input test below shows that "microsoft" is refused on reading.
    EXPECT_EQ(json.value(QLatin1String("type")).toString(), QStringLiteral("outlook"));
    EXPECT_EQ(json.value(QLatin1String("foreground_color")).toString(), QString());
    // Reading back also proves that the empty foreground colour was written: toString gives an
    // empty string for a missing key too, but calendarFromJson throws when foreground_color is
    // absent.
    EXPECT_EQ(calendarFromJson(json), calendar);
}

TEST(CalendarRecord, MinimalCalendarWritesOnlyTheRequiredKeys)
{
    const QJsonObject json = calendarToJson(workCalendar());
    // Unset optional fields are left out altogether instead of being written as null. The list is
    // alphabetical because keys() returns sorted keys.
    EXPECT_EQ(json.keys(), (QStringList{"background_color", "foreground_color", "id", "name"}));
}

TEST(CalendarRecord, ReadFailsOnEveryMalformedInput)
{
    struct Case {
        const char *json;
        const char *message;
    };
    // Each message is a fragment that has to occur in the error text, so the error must name the
    // offending key. For a list element it names the position too, as in default_reminders[0] for
    // minutes given as a string.
    const Case cases[] = {
        {R"({"id":"a","name":"n","background_color":"#fff","foreground_color":"#000","type":"microsoft"})",
         R"("type": "microsoft" is not one of the supported values: google, outlook)"},
        {R"({"name":"n","background_color":"#fff","foreground_color":"#000"})", "id"},
        {R"({"id":"a","name":"n","background_color":"#fff"})", "foreground_color"},
        {R"({"id":"a","name":"n","background_color":"#fff","foreground_color":"#000","owned":"yes"})", "owned"},
        {R"({"id":"a","name":"n","background_color":"#fff","foreground_color":"#000","default_reminders":[{"minutes":"5"}]})",
         "default_reminders[0]"},
    };
    for (const Case &c : cases) {
        try {
            calendarFromJson(parse(c.json));
            // Reached only when the read returns normally; without it, input that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "read " << c.json;
        } catch (const Error &error) {
            // Only Error is caught, so a different exception type escapes the loop and fails the
            // test.
            EXPECT_TRUE(error.message().contains(QLatin1String(c.message))) << error.message().toStdString();
        }
    }
}

TEST(CalendarRecord, PrintableFormEqualityAndHashFollowEveryField)
{
    CalendarEntity calendar = workCalendar();
    // Unset fields print as null, which keeps them apart from fields holding empty text.
    EXPECT_EQ(calendar.toString(),
              QStringLiteral("CalendarEntity(id: primary, name: Work, email: null, backgroundColor: #9fe1e7, "
                             "foregroundColor: #000000, defaultReminders: null, owned: null, modifiable: null, "
                             "shareable: null, removable: null, type: null)"));
    calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}, {QStringLiteral("email"), 30}};
    calendar.type = CalendarEntityType::google;
    EXPECT_TRUE(calendar.toString().contains(
        QLatin1String("defaultReminders: [EventReminderEntity(method: popup, minutes: 10), "
                      "EventReminderEntity(method: email, minutes: 30)], owned: null")));
    EXPECT_TRUE(calendar.toString().endsWith(QLatin1String("type: CalendarEntityType.google)")));

    CalendarEntity same = workCalendar();
    same.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("popup"), 10}, {QStringLiteral("email"), 30}};
    same.type = CalendarEntityType::google;
    EXPECT_EQ(calendar, same);
    // Equal calendars must hash alike, or lookups in a QSet or QHash would miss them.
    EXPECT_EQ(qHash(calendar), qHash(same));
    // Both lists still hold the same two reminders, so the inequality that follows shows that
    // their order counts.
    std::swap((*same.defaultReminders)[0], (*same.defaultReminders)[1]);
    EXPECT_NE(calendar, same);

    // An absent colour means "keep the current one" here, unlike withResponseStatus on an
    // attendee, where an absent value clears the field.
    const CalendarEntity recoloured = calendar.withColors(std::nullopt, QStringLiteral("#ffffff"));
    EXPECT_EQ(recoloured.backgroundColor, calendar.backgroundColor);
    EXPECT_EQ(recoloured.foregroundColor, QStringLiteral("#ffffff"));
}

TEST(CalendarRecord, RemindersRoundTripAndReadMinutesAsIntegers)
{
    // The fraction is cut off, not rounded: 10.9 becomes 10, where rounding would give 11.
    const EventReminderEntity popup = eventReminderFromJson(parse(R"({"method":"popup","minutes":10.9})"));
    EXPECT_EQ(popup, (EventReminderEntity{QStringLiteral("popup"), 10}));
    EXPECT_EQ(eventReminderToJson(EventReminderEntity{std::nullopt, 5}), parse(R"({"minutes":5})"));
}

TEST(EventParts, AttendeeCopyClearsOrKeepsTheAnswer)
{
    EventAttendeeEntity attendee;
    attendee.email = QStringLiteral("priya.shah@example.com");
    attendee.responseStatus = EventAttendeeResponseStatus::accepted;
    // Passing no status clears the answer in the returned copy. The attendee itself keeps
    // "accepted", which the JSON check further down relies on.
    EXPECT_EQ(attendee.withResponseStatus(std::nullopt).responseStatus, std::nullopt);
    EXPECT_EQ(attendee.withResponseStatus(EventAttendeeResponseStatus::declined).responseStatus,
              EventAttendeeResponseStatus::declined);
    EXPECT_EQ(eventAttendeeToJson(attendee),
              parse(R"({"email":"priya.shah@example.com","response_status":"accepted"})"));
    EXPECT_TRUE(attendee.toString().startsWith(QLatin1String("EventAttendeeEntity(comment: null, displayName: null")));
}

TEST(EventParts, ReminderRowWritesEveryKeyWithZonesAsTheTableNeeds)
{
    CalendarReminderEntity row;
    row.id = QStringLiteral("u_e_10");
    row.targetDateTime = QDateTime(QDate(2025, 9, 17), QTime(13, 50), Qt::LocalTime);
    row.startDate = QDateTime(QDate(2025, 9, 17), QTime(12, 0), Qt::UTC);
    row.endDate = QDateTime(QDate(2025, 9, 17), QTime(15, 0), Qt::LocalTime);
    const QJsonObject json = calendarReminderToJson(row);
    EXPECT_EQ(json.size(), 16); // every key but the unset e-mail
    EXPECT_FALSE(json.contains(QLatin1String("email")));
    // The target time is converted to UTC and marked with Z: Berlin is two hours ahead in
    // September, so 13:50 local becomes 11:50.
    EXPECT_EQ(json.value(QLatin1String("target_date_time")).toString(), QStringLiteral("2025-09-17T11:50:00.000Z"));
    // The start goes the other way: 12:00 UTC is written as 14:00 local time with no zone suffix,
    // so a reader has to know that this column holds local time.
    EXPECT_EQ(json.value(QLatin1String("start_date")).toString(), QStringLiteral("2025-09-17T14:00:00.000"));
    EXPECT_EQ(json.value(QLatin1String("end_date")).toString(), QStringLiteral("2025-09-17T15:00:00.000"));
    // The row never sets this flag, so the check pins its default, and code that builds an
    // unencrypted row has to clear it.
    EXPECT_EQ(json.value(QLatin1String("is_encrypted")).toBool(), true);
    EXPECT_EQ(json.value(QLatin1String("iv")).toString(), QString());
}

TEST(OutlookModels, WriteOnlyWhatTheyHoldAndNullsForAllKeyModels)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // The event and its start omit what they do not hold, while attendees, addresses, coordinates
    // and attachments write every key, with null for unset ones. A location address holding only a
    // city therefore comes back with four more keys, all null. Unknown keys are dropped, and an
    // attachment's time gains milliseconds, 03:04:05Z becoming 03:04:05.000Z.
    const Case cases[] = {
        {R"({"id":"A","subject":"S","start":{"dateTime":"2025-03-01T09:00:00.0000000"}})",
         R"({"id":"A","start":{"dateTime":"2025-03-01T09:00:00.0000000"},"subject":"S"})"},
        {R"({"reminderMinutesBeforeStart":15.0})", R"({"reminderMinutesBeforeStart":15})"},
        {R"({"attendees":[{"emailAddress":{"address":"a@example.org"}}]})",
         R"({"attendees":[{"emailAddress":{"address":"a@example.org","name":null},"status":null,"type":null}]})"},
        {R"({"location":{"address":{"city":"Berlin"}}})",
         R"({"location":{"address":{"city":"Berlin","countryOrRegion":null,"postalCode":null,"state":null,"street":null}}})"},
        {R"({"location":{"coordinates":{"latitude":52}}})",
         R"({"location":{"coordinates":{"latitude":52,"longitude":null}}})"},
        {R"({"onlineMeetingProvider":"teamsForBusiness"})", R"({"onlineMeetingProvider":"teamsForBusiness"})"},
        {R"({"attachments":[{"lastModifiedDateTime":"2025-01-02T03:04:05Z"}]})",
         R"({"attachments":[{"contentBytes":null,"contentId":null,"contentType":null,"id":null,"isInline":null,)"
         R"("lastModifiedDateTime":"2025-01-02T03:04:05.000Z","name":null,"size":null}]})"},
        {R"({"unknown":1,"id":"A"})", R"({"id":"A"})"},
    };
    // The expected text is parsed and printed again, so only content can differ, not key order or
    // the way a number was written.
    for (const Case &c : cases)
        EXPECT_EQ(compact(outlookEventToJson(outlookEventFromJson(parse(c.in)))), compact(parse(c.out))) << c.in;
}

TEST(OutlookModels, ReadFailsAsAWhole)
{
    // One bad value, even inside a nested list, rejects the whole event; nothing is skipped or
    // half read. The second case fails because its attendee has no emailAddress.
    const char *cases[] = {
        R"({"onlineMeetingProvider":"zoom"})",
        R"({"attendees":[{"type":"required"}]})",
        R"({"subject":5})",
        R"({"exceptionOccurrences":[{"isAllDay":"no"}]})",
    };
    for (const char *json : cases)
        EXPECT_THROW(outlookEventFromJson(parse(json)), Error) << json;
    // The loop above has already proved that this input throws, so this block checks only the
    // message and needs no failure marker after the call.
    try {
        outlookEventFromJson(parse(R"({"onlineMeetingProvider":"zoom"})"));
    } catch (const Error &error) {
        EXPECT_TRUE(error.message().contains(
            QLatin1String("is not one of the supported values: unknown, teamsForBusiness, skypeForBusiness, "
                          "skypeForConsumer")));
    }
}

TEST(OutlookModels, ValueEqualityPrintableFormsAndEmptyLists)
{
    const QJsonObject json = calendar_test::readObject(quorin::test::buildPath("CALENDAR_FIXTURES_DIR", "/graph_event_record.json"))
                                 .value(QLatin1String("msEvent"))
                                 .toObject();
    // Reading the same JSON twice gives two separate objects, so equality and hash have to follow
    // the values and not the identity of nested parts.
    const OutlookEventEntity first = outlookEventFromJson(json);
    const OutlookEventEntity second = outlookEventFromJson(json);
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));
    OutlookEventEntity changed = second;
    // The change sits one level down, so this fails if equality compares only the top-level
    // fields. The fixture must contain a body for this access to be valid.
    changed.body->content = QStringLiteral("other");
    EXPECT_NE(first, changed);

    EXPECT_TRUE(first.organizer->toString().startsWith(QLatin1String("Recipient(emailAddress: ")));
    EXPECT_EQ((DateTimeTimeZone{QStringLiteral("2025-09-16T08:00:00"), QStringLiteral("UTC")}).toString(),
              QStringLiteral("DateTimeTimeZone(dateTime: 2025-09-16T08:00:00, timeZone: UTC)"));
    // A list that was never set and one that is set but empty count as different values.
    OnlineMeetingInfo none;
    OnlineMeetingInfo empty;
    empty.phones = QList<Phone>();
    EXPECT_NE(none, empty);
}

TEST(GoldenFiles, ProviderRecordsRoundTripUnchanged)
{
    for (const char *name : {"google_event_record.json", "graph_event_record.json"}) {
        const QJsonObject golden = calendar_test::readObject(quorin::test::buildPath("CALENDAR_FIXTURES_DIR", "/") + QLatin1String(name));
        // Ends the test with the file's name when nothing was read, before the round trip can fail
        // for a less obvious reason.
        ASSERT_FALSE(golden.isEmpty()) << name;
        const EventEntity event = eventFromJson(golden);
        // The golden file must hold exactly what eventToJson writes: a key that is dropped, added
        // or reformatted on the way breaks the match.
        EXPECT_EQ(compact(eventToJson(event)), compact(golden)) << name;
        EXPECT_FALSE(event.isLocallyChanged);
        EXPECT_FALSE(event.occurrenceStart);
    }
}

TEST(EventRecordJson, SelectsTheProviderByCalendarType)
{
    const QJsonObject calendar = calendarToJson(workCalendar());
    const QJsonObject google{{"calendar", calendar}, {"googleEvent", QJsonObject{{"id", "abc"}}}};
    EXPECT_EQ(eventFromJson(google).calendarType, CalendarEntityType::google);
    QJsonObject outlook = google;
    outlook.insert(QStringLiteral("calendarType"), QStringLiteral("outlook"));
    // Calendar records write "outlook" for Microsoft, but this key does not recognise that word
    // and falls back to Google. Only "microsoft" selects the other provider.
    EXPECT_EQ(eventFromJson(outlook).calendarType, CalendarEntityType::google);
    QJsonObject microsoft = google;
    microsoft.insert(QStringLiteral("calendarType"), QStringLiteral("microsoft"));
    // The type now asks for a Microsoft event while the record still carries only googleEvent, so
    // the read fails instead of falling back to the data that is there.
    EXPECT_THROW(eventFromJson(microsoft), TypeError);
    EXPECT_THROW(eventFromJson(QJsonObject{{"googleEvent", QJsonObject{}}}), TypeError);
    // An unreadable time is an error too; the event is not returned with its start left empty.
    EXPECT_THROW(eventFromJson(QJsonObject{{"calendar", calendar},
                                           {"googleEvent", QJsonObject{{"start", QJsonObject{{"dateTime", "soon"}}}}}}),
                 Error);
}

TEST(EventRecordJson, GoogleTimesAreWrittenAsUtcInstants)
{
    const QJsonObject json{{"calendar", calendarToJson(workCalendar())},
                           {"googleEvent", QJsonObject{{"start", QJsonObject{{"dateTime", "2025-09-17T14:00:00+02:00"}}},
                                                       {"end", QJsonObject{{"date", "2025-09-18"}}}}}};
    const QJsonObject written = eventToJson(eventFromJson(json)).value(QLatin1String("googleEvent")).toObject();
    // The instant is kept but the original offset is not: 14:00 at +02:00 is written as 12:00Z.
    EXPECT_EQ(written.value(QLatin1String("start")).toObject().value(QLatin1String("dateTime")).toString(),
              QStringLiteral("2025-09-17T12:00:00.000Z"));
    // A date-only value must bypass the UTC conversion. Midnight on 18 September in Berlin is
    // 22:00 UTC on the 17th, so converting it would move the day.
    EXPECT_EQ(written.value(QLatin1String("end")).toObject().value(QLatin1String("date")).toString(),
              QStringLiteral("2025-09-18"));
}
