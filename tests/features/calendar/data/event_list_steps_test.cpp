/*
 * Checks how an incoming list of calendar events becomes the shown one: repeated events are
 * dropped by key, the list is compared with the shown one to decide whether it brings anything
 * new, and the merge filters, picks between copies and orders. Small builders make Google and
 * Outlook events, and merged lists are reduced to ids or keys, so one comparison covers both which
 * events remain and their order. The month test computes its expected order from the full start
 * and end readings. It also switches the global signed-in flag and must leave it off for the other
 * tests.
 */
#include "app/features/calendar/data/event_list_steps.h"

#include "app/core/flags/app_flags.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace quorin;

namespace {

// The e-mail matches the accounts the tests pass to the merge; an event whose calendar has another
// address is left out of the result.
CalendarEntity workCalendar()
{
    CalendarEntity calendar;
    calendar.id = QStringLiteral("work");
    calendar.email = QStringLiteral("maya@example.com");
    return calendar;
}

// extra is spliced in just before the closing brace, so it must begin with a comma. A slip there
// makes the whole text invalid JSON and leaves an event without an id or times.
EventEntity googleEvent(const char *id, int sequence, const char *etag, const char *extra = "")
{
    const QString json = QStringLiteral(R"({"id":"%1","sequence":%2,"etag":"%3","summary":"Design review",)"
                                        R"("start":{"dateTime":"2026-03-16T09:00:00Z"},"end":{"dateTime":"2026-03-16T10:00:00Z"}%4})")
                             .arg(QString::fromLatin1(id))
                             .arg(sequence)
                             .arg(QString::fromLatin1(etag), QString::fromLatin1(extra));
    EventEntity event;
    event.calendar = workCalendar();
    event.calendarType = CalendarEntityType::google;
    event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    return event;
}

EventEntity outlookEvent(const char *id)
{
    EventEntity event;
    event.calendar = workCalendar();
    event.calendarType = CalendarEntityType::microsoft;
    event.msEvent = OutlookEventEntity();
    event.msEvent->id = QString::fromLatin1(id);
    return event;
}

QStringList idsOf(const QList<EventEntity> &events)
{
    QStringList ids;
    for (const EventEntity &event : events)
        ids << eventId(event).value_or(QString());
    return ids;
}

} // namespace

TEST(EventListSteps, ANewListIsAppliedOnlyWhenItChangesSomething)
{
    const QList<EventEntity> current{googleEvent("a", 4, "e1"), googleEvent("b", 0, "e2")};
    struct Case {
        const char *name;
        bool force;
        QList<EventEntity> next;
        bool changed;
    };
    // Events are matched by key, so order does not matter. For a matched pair a higher sequence, 5
    // against 4, or the same sequence with another etag counts as news; sequence 3 against the
    // shown 4 does not. With equal counts, an unmatched key such as that of c is enough.
    const QList<Case> cases{
        {"the same events", false, {googleEvent("a", 4, "e1"), googleEvent("b", 0, "e2")}, false},
        {"the same events, reordered", false, {googleEvent("b", 0, "e2"), googleEvent("a", 4, "e1")}, false},
        {"forced", true, current, true},
        {"one event fewer", false, {googleEvent("a", 4, "e1")}, true},
        {"a higher sequence", false, {googleEvent("a", 5, "e3"), googleEvent("b", 0, "e2")}, true},
        {"an older server copy", false, {googleEvent("a", 3, "e1"), googleEvent("b", 0, "e2")}, false},
        // A change made elsewhere (a new title) leaves the sequence and changes the etag.
        {"the same sequence, a new etag", false, {googleEvent("a", 4, "e9"), googleEvent("b", 0, "e2")}, true},
        {"a new event", false, {googleEvent("a", 4, "e1"), googleEvent("c", 0, "e4")}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isEventListChanged(c.force, c.next, current), c.changed);
    }
    // Identical Outlook events still count as a change; these have no sequence or etag to compare
    // as the Google rows do.
    EXPECT_TRUE(isEventListChanged(false, {outlookEvent("o1")}, {outlookEvent("o1")}));
}

TEST(EventListSteps, TheMergeKeepsNewerLocalCopiesAndDropsWhatCannotBeShown)
{
    const QList<IntegrationAccount> accounts{{QStringLiteral("maya@example.com"), IntegrationService::google}};
    const QList<EventEntity> current{googleEvent("a", 5, "local")};
    EventEntity otherAccount = googleEvent("d", 0, "x");
    otherAccount.calendar.email = QStringLiteral("someone@example.com");
    // a is older than the shown copy, 4 against 5; b has its only attendee declined, while c is
    // still unanswered and stays; the next belongs to an address without an account; then comes an
    // empty id; the last repeats c.
    const QList<EventEntity> next{
        googleEvent("a", 4, "server"),
        googleEvent("b", 0, "x", R"(,"attendees":[{"email":"x@example.com","responseStatus":"declined"}])"),
        googleEvent("c", 0, "x", R"(,"attendees":[{"email":"x@example.com","responseStatus":"needsAction"}])"),
        otherAccount,
        googleEvent("", 0, "x"),
        googleEvent("c", 1, "dup"),
    };
    const QList<EventEntity> merged =
        mergedEventList(next, current, accounts, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(idsOf(merged), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The etags tell which copy won. For a it is the shown one; for c it is the first of the two,
    // although the second has the higher sequence, so repeats within one list go by position.
    EXPECT_EQ(merged.first().googleEvent->text(QStringLiteral("etag")), QStringLiteral("local"));
    EXPECT_EQ(merged.last().googleEvent->text(QStringLiteral("etag")), QStringLiteral("x"));
}

// The month order reads the providers' texts straight where their shape allows; it
// places every event as the full reading of its start and end would.
TEST(EventListSteps, TheCurrentMonthComesFirstByTheSameRuleWhateverShapeTheTimesHave)
{
    const QList<IntegrationAccount> accounts{{QStringLiteral("maya@example.com"), IntegrationService::google},
                                             {QStringLiteral("maya@example.com"), IntegrationService::microsoft}};
    const auto google = [](const char *id, const char *start, const char *end) {
        const QString json = QStringLiteral(R"({"id":"%1","start":%2,"end":%3})")
                                 .arg(QString::fromLatin1(id), QString::fromLatin1(start), QString::fromLatin1(end));
        EventEntity event;
        event.calendar = workCalendar();
        event.googleEvent = GoogleEvent::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        return event;
    };
    const auto outlook = [](const char *id, const char *start, const char *end, bool allDay) {
        EventEntity event = outlookEvent(id);
        event.msEvent->start = DateTimeTimeZone{QString::fromLatin1(start), QStringLiteral("UTC")};
        event.msEvent->end = DateTimeTimeZone{QString::fromLatin1(end), QStringLiteral("UTC")};
        event.msEvent->isAllDay = allDay;
        return event;
    };
    // March 2025 in Berlin: from 28 February 23:00 UTC to 31 March 22:00 UTC (summer time
    // begins on the 30th).
    const QList<EventEntity> events{
        google("g-utc", R"({"dateTime":"2025-03-10T09:00:00Z"})", R"({"dateTime":"2025-03-10T10:00:00Z"})"),
        google("g-offset-late", R"({"dateTime":"2025-03-31T23:30:00+02:00"})", R"({"dateTime":"2025-04-01T00:30:00+02:00"})"),
        google("g-ends-at-start", R"({"dateTime":"2025-02-28T22:00:00Z"})", R"({"dateTime":"2025-02-28T23:00:00Z"})"),
        google("g-ends-just-in", R"({"dateTime":"2025-02-28T22:00:00Z"})", R"({"dateTime":"2025-02-28T23:00:00.001Z"})"),
        google("g-ends-at-end", R"({"dateTime":"2025-03-31T21:00:00Z"})", R"({"dateTime":"2025-03-31T22:00:00Z"})"),
        google("g-fraction", R"({"dateTime":"2025-03-31T21:00:00Z"})", R"({"dateTime":"2025-03-31T21:59:59.999Z"})"),
        google("g-local", R"({"dateTime":"2025-03-12T09:00:00"})", R"({"dateTime":"2025-03-12T10:00:00"})"),
        google("g-day", R"({"date":"2025-03-30"})", R"({"date":"2025-03-31"})"),
        google("g-day-last", R"({"date":"2025-03-31"})", R"({"date":"2025-04-01"})"),
        google("g-day-before", R"({"date":"2025-02-28"})", R"({"date":"2025-03-01"})"),
        google("g-april", R"({"dateTime":"2025-04-02T09:00:00Z"})", R"({"dateTime":"2025-04-02T10:00:00Z"})"),
        outlook("m-timed", "2025-03-20T08:00:00.0000000", "2025-03-20T09:00:00.0000000", false),
        outlook("m-late", "2025-03-31T21:30:00.0000000", "2025-03-31T22:30:00.0000000", false),
        outlook("m-day", "2025-03-05T00:00:00.0000000", "2025-03-06T00:00:00.0000000", true),
        outlook("m-day-april", "2025-03-31T00:00:00.0000000", "2025-04-01T00:00:00.0000000", true),
    };
    // The ids of the events that end in the month of `reference`, then those of the
    // others, each group in key order, by the full reading of their times.
    const auto expectedOrder = [&events](const QDateTime &reference) {
        const QDate day = reference.date();
        // The month runs from local midnight on the 1st to local midnight on the next 1st. Adding
        // a calendar month, not a fixed number of hours, keeps the end right across a clock
        // change.
        const QDateTime first = QDate(day.year(), day.month(), 1).startOfDay();
        const QDateTime next = first.addMonths(1);
        QList<std::pair<QString, QString>> inMonth;
        QList<std::pair<QString, QString>> others;
        for (const EventEntity &event : events) {
            const QDateTime start = eventStartAt(event);
            const QDateTime end = eventEndAt(event);
            // Both edges are exclusive for the end. An event ending at 23:00Z on 28 February,
            // local midnight, is out and one ending a millisecond later is in; 22:00Z on 31 March
            // is out and 21:59:59.999Z is in. An event that runs from March into April goes with
            // the others.
            const bool within = start < next && end > first && end < next;
            (within ? inMonth : others).append({eventKey(event), eventId(event).value_or(QString())});
        }
        std::sort(inMonth.begin(), inMonth.end());
        std::sort(others.begin(), others.end());
        QStringList ids;
        for (const auto &[key, id] : inMonth + others)
            ids << id;
        return std::make_pair(ids, qsizetype(inMonth.size()));
    };
    // While signed out the sample times move, so the fixed March dates need this flag. The pointer
    // below holds nothing, but its deleter still runs when the test is left, also when the ASSERT
    // further down returns early.
    signedInNotifier().setValue(true);
    // Signed out again whatever the outcome, as every other test expects it.
    const std::shared_ptr<void> signOut(nullptr, [](void *) { signedInNotifier().setValue(false); });
    const QDateTime march(QDate(2025, 3, 15), QTime(12, 0));
    const auto [signedInOrder, inMarch] = expectedOrder(march);
    // The table is worth something only with edges on both sides of both month ends.
    QStringList march2025 = signedInOrder.mid(0, inMarch);
    // Sorted by id because this check is about who is in the month; the order is checked right
    // after against the merge.
    march2025.sort();
    ASSERT_EQ(march2025, (QStringList{"g-day", "g-ends-just-in", "g-fraction", "g-local", "g-utc", "m-day", "m-timed"}));
    EXPECT_EQ(idsOf(mergedEventList(events, {}, accounts, march)), signedInOrder);
    // Signed out the sample times move to the present day; the full reading decides.
    signedInNotifier().setValue(false);
    // The clock is read once for both sides, so a month that turns between two readings cannot
    // give them different references.
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(idsOf(mergedEventList(events, {}, accounts, now)), expectedOrder(now).first);
}

// Keys are the texts eventKey makes: two events whose id and calendar split the same text
// differently are one key, and the order is the order of those texts, unit by unit.
TEST(EventListSteps, EventsAreMatchedAndOrderedByTheirWholeKeyText)
{
    const QString maya = QStringLiteral("maya@example.com");
    const QList<IntegrationAccount> accounts{{maya, IntegrationService::google}, {maya, IntegrationService::microsoft}};
    // The expected texts below show the key's layout: id, a hyphen, calendar id, e-mail, with null
    // written for a missing id or e-mail. Id "a" in calendar "b-c" and id "a-b" in calendar "c"
    // therefore both give a-b-c followed by the address.
    const auto event = [&](CalendarEntityType type, const std::optional<QString> &id, const QString &calendarId,
                           const std::optional<QString> &email) {
        EventEntity made;
        made.calendar.id = calendarId;
        made.calendar.email = email;
        made.calendarType = type;
        if (type == CalendarEntityType::microsoft) {
            made.msEvent = OutlookEventEntity();
            made.msEvent->id = id;
            made.msEvent->start = DateTimeTimeZone{QStringLiteral("2026-03-16T09:00:00"), QStringLiteral("UTC")};
            made.msEvent->end = DateTimeTimeZone{QStringLiteral("2026-03-16T10:00:00"), QStringLiteral("UTC")};
            return made;
        }
        QJsonObject json{{"start", QJsonObject{{"dateTime", "2026-03-16T09:00:00Z"}}},
                         {"end", QJsonObject{{"dateTime", "2026-03-16T10:00:00Z"}}}};
        // Without an id the key is left out of the JSON, which differs from an id that is empty or
        // spells null.
        if (id)
            json.insert("id", *id);
        made.googleEvent = GoogleEvent::fromJson(json);
        return made;
    };
    const auto google = [&](const char *id, const char *calendarId) {
        return event(CalendarEntityType::google, QString::fromUtf8(id), QString::fromUtf8(calendarId), maya);
    };
    const auto outlook = [&](const char *id, const char *calendarId) {
        return event(CalendarEntityType::microsoft, QString::fromUtf8(id), QString::fromUtf8(calendarId), maya);
    };
    // The times are alike, so the order rests on the keys alone. The last two entries collide as
    // well: no id, work, no e-mail and null, wor, knull both read null-worknull.
    const QList<EventEntity> next{
        google("a", "b-c"),
        google("a-b", "c"), // the same text as the one before
        google("ab", "c"),
        google("a", "z"),
        google("a", ""),
        outlook("\u00e9", "c"),
        outlook("\U0001d11e", "c"), // a surrogate pair against a unit above it
        outlook("\ufffd", "c"),
        google("a-b-", "cmaya@example.com"), // a prefix of no other key
        event(CalendarEntityType::google, std::nullopt, QStringLiteral("work"), std::nullopt),
        event(CalendarEntityType::google, QStringLiteral("null"), QStringLiteral("wor"), QStringLiteral("knull")),
    };
    // The first event of each key stays and the incoming order is kept: eleven events leave nine
    // keys.
    QStringList firstKeys;
    for (const EventEntity &kept : firstOfEachEventKey(next))
        firstKeys << eventKey(kept);
    QStringList expected{QStringLiteral("a-b-cmaya@example.com"), QStringLiteral("ab-cmaya@example.com"),
                         QStringLiteral("a-zmaya@example.com"), QStringLiteral("a-maya@example.com"),
                         QStringLiteral("\u00e9-cmaya@example.com"), QStringLiteral("\U0001d11e-cmaya@example.com"),
                         QStringLiteral("\ufffd-cmaya@example.com"), QStringLiteral("a-b--cmaya@example.commaya@example.com"),
                         QStringLiteral("null-worknull")};
    EXPECT_EQ(firstKeys, expected);

    // The same key found in the shown list: nothing new.
    EXPECT_FALSE(isEventListChanged(false, {google("a-b", "c")}, {google("a", "b-c")}));
    EXPECT_TRUE(isEventListChanged(false, {google("a-b", "c")}, {google("a", "b")}));

    QStringList mergedKeys;
    for (const EventEntity &kept :
         mergedEventList(next, {}, accounts, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime)))
        mergedKeys << eventKey(kept);
    expected.removeLast(); // no account e-mail: not shown
    // QString compares UTF-16 units. The character U+1D11E is stored as a pair beginning with
    // D834, so it sorts before U+FFFD, although its code point is higher.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(mergedKeys, expected);
    // The hyphen sorts before letters, so a-b-- comes ahead of a-b-c.
    EXPECT_EQ(mergedKeys.first(), QStringLiteral("a-b--cmaya@example.commaya@example.com"));
    EXPECT_EQ(mergedKeys.last(), QStringLiteral("\ufffd-cmaya@example.com"));
}

TEST(EventListSteps, AnEventLeavesTheListOnlyWhenEveryAttendeeDeclined)
{
    const QList<IntegrationAccount> accounts{{QStringLiteral("maya@example.com"), IntegrationService::google},
                                             {QStringLiteral("maya@example.com"), IntegrationService::microsoft}};
    struct Case {
        const char *name;
        QList<const char *> responses; // nullptr: no response at all
        bool shown;
    };
    // An empty attendee list must be told apart from one where all declined, since "everyone
    // declined" is also true of nobody. Case counts, so "Declined" does not match, and a missing
    // response is no refusal either.
    const QList<Case> cases{
        {"no attendees", {}, true},
        {"one, declined", {"declined"}, false},
        {"all declined", {"declined", "declined"}, false},
        {"one declined, one accepted", {"declined", "accepted"}, true},
        {"one accepted, one declined", {"accepted", "declined"}, true},
        {"declined written otherwise", {"Declined"}, true},
        {"one declined, one without a response", {"declined", nullptr}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray googleAttendees;
        QList<OutlookAttendee> outlookAttendees;
        // Each response is written in both providers' shapes, so one row puts the same question to
        // both; a null response leaves the status out rather than empty.
        for (const char *response : c.responses) {
            QJsonObject attendee{{"email", "x@example.com"}};
            OutlookAttendee outlook;
            if (response) {
                attendee.insert("responseStatus", QString::fromLatin1(response));
                outlook.status = AttendeeStatus{QString::fromLatin1(response), std::nullopt};
            }
            googleAttendees.append(attendee);
            outlookAttendees.append(outlook);
        }
        EventEntity google = googleEvent("g", 0, "x");
        // The key is set only when there are attendees, so the first row tests an event without
        // the field, not one with an empty array.
        if (!googleAttendees.isEmpty())
            google.googleEvent = google.googleEvent->with(QStringLiteral("attendees"), googleAttendees);
        EventEntity outlook = outlookEvent("o");
        if (!outlookAttendees.isEmpty())
            outlook.msEvent->attendees = outlookAttendees;
        const QList<EventEntity> merged =
            mergedEventList({google, outlook}, {}, accounts, QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime));
        const QStringList expected = c.shown ? QStringList{QStringLiteral("g"), QStringLiteral("o")} : QStringList();
        QStringList ids = idsOf(merged);
        // Sorted because the Outlook event has no times here and this test does not ask about
        // order.
        ids.sort();
        EXPECT_EQ(ids, expected);
    }
}
