/*
 * Runs GoogleCalendarDatasource over HTTP against a peer that plays Google's calendar service and
 * records what it receives, so the tests check both the entities returned and the requests sent. A
 * test first fills the peer with calendars, events or failures, then calls the datasource and
 * waits for the result with runAsync. Listings and lookups by id travel as parts of batch POSTs,
 * whose address is a process-wide setting apart from the datasource's own base URL; both must
 * point at the peer. The last test leaves the fixture aside and uses stored tokens, to follow a
 * refused token through its renewal.
 */
#include "app/core/google/batch_requests.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/core/integrations/service_http.h"
#include "app/features/calendar/data/google_calendar_datasource.h"
#include "tests/features/calendar/data/provider_fixture.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GoogleCalendarPeer;
using quorin::test::runAsync;

namespace {

// The only account the fixture knows. A calendar of another address has no account to send its
// requests with, which several tests rely on.
const QString kAccount = QStringLiteral("ada@example.com");

// Gives each test a fresh peer, account access and datasource. The batch address is the one piece
// of state here that outlives a test.
class GoogleCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The peer's token must be the one that the fixed access hands out; the single-request
        // test checks it in the Authorization header.
        peer.setAccessToken(QStringLiteral("ya29.calendar"));
        setGoogleBatchBaseUrl(peer.baseUrl());
        access = std::make_shared<test::FixedAccountAccess>(QList<IntegrationAccount>{{kAccount, IntegrationService::google}});
        source = std::make_unique<GoogleCalendarDatasource>(access, peer.baseUrl());
    }
    // The batch address applies to the whole process. Left alone, it would send later tests to a
    // peer that no longer exists.
    void TearDown() override { setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com"))); }

    // The datasource takes the later date first: 1 April, then 1 March. The events from eventsFrom
    // lie within that month.
    CalendarEventFetchResult fetch(const QList<CalendarEntity> &calendars)
    {
        return runAsync(source->fetchEvents(calendars, QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
                        std::chrono::seconds(30));
    }
    // Builds an event the way a listing would, from JSON. Keys in `extra` replace those of the
    // basic event as a whole; nested objects are not merged.
    EventEntity event(const QString &id, const CalendarEntity &calendar, QJsonObject extra = {})
    {
        QJsonObject json = test::googleEventJson(id, QStringLiteral("2024-03-05T09:00:00Z"));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            json.insert(it.key(), it.value());
        return googleEventEntity(GoogleEvent::fromJson(json), calendar);
    }
    // Needs at least one recorded request. The peer records the parts of a batch one by one, so
    // after a batch this is its last part, not the POST around it.
    const GoogleCalendarPeer::Request &lastRequest() const { return peer.requests().constLast(); }

    // Members are destroyed from the bottom up, so the datasource goes before the access and the
    // peer that it works with.
    GoogleCalendarPeer peer;
    std::shared_ptr<test::FixedAccountAccess> access;
    std::unique_ptr<GoogleCalendarDatasource> source;
};

// Numbers the ids from 0 and gives each event its own day from 2 March on, so up to 30 events fit
// into March and keep a clear order.
QJsonArray eventsFrom(const QString &prefix, int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(test::googleEventJson(prefix + QString::number(i), QStringLiteral("2024-03-%1T09:00:00Z").arg(i + 2, 2, 10, QLatin1Char('0'))));
    return items;
}

} // namespace

TEST_F(GoogleCalendarTest, CalendarListTakesFlagsFromTheAccessRoleAndDropsIncompleteEntries)
{
    struct Case {
        QJsonValue role;
        bool owned, writable;
    };
    // An owner and a writer differ only in `owned`; both may change, share and remove the
    // calendar. An entry without a role gets no rights at all.
    const Case cases[] = {{"owner", true, true}, {"writer", false, true}, {"reader", false, false}, {QJsonValue(), false, false}};
    QJsonArray items;
    for (int i = 0; i < 4; ++i) {
        QJsonObject entry{{"id", QStringLiteral("cal-%1").arg(i)}, {"summary", "Team"}, {"backgroundColor", "#123456"},
                          {"foregroundColor", "#ffffff"}, {"defaultReminders", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 10}}}}};
        // The null case leaves the key out, as opposed to sending a JSON null.
        if (!cases[i].role.isNull())
            entry.insert("accessRole", cases[i].role);
        items.append(entry);
    }
    // One entry lacks its summary and the other its foreground colour. Six entries go in and four
    // must come out, without the whole list failing.
    items.append(QJsonObject{{"id", "no-summary"}, {"backgroundColor", "#123456"}, {"foregroundColor", "#ffffff"}});
    items.append(QJsonObject{{"id", "no-colour"}, {"summary", "x"}, {"backgroundColor", "#123456"}});
    peer.setCalendarList(items);

    const CalendarsByAccount calendars = runAsync(source->getCalendars());
    ASSERT_EQ(calendars.value(kAccount).size(), 4);
    for (int i = 0; i < 4; ++i) {
        const CalendarEntity &calendar = calendars.value(kAccount).at(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(calendar.email, kAccount);
        EXPECT_EQ(calendar.owned, cases[i].owned);
        EXPECT_EQ(calendar.modifiable, cases[i].writable);
        EXPECT_EQ(calendar.shareable, cases[i].writable);
        EXPECT_EQ(calendar.removable, cases[i].writable);
        EXPECT_EQ(calendar.defaultReminders, (QList<EventReminderEntity>{{QStringLiteral("popup"), 10}}));
        EXPECT_EQ(calendar.type, CalendarEntityType::google);
    }
    EXPECT_EQ(lastRequest().segments, (QStringList{"users", "me", "calendarList"}));

    // Google pages the list: a page of two leaves the rest behind its token.
    peer.setPageSize(2);
    // The six entries make three pages, the last two behind the tokens list/2 and list/4. That
    // last page holds just the incomplete entries, so it has to be requested but adds nothing. The
    // token is compared decoded, because its slash may travel percent-encoded.
    const CalendarsByAccount paged = runAsync(source->getCalendars());
    EXPECT_EQ(paged.value(kAccount).size(), 4);
    EXPECT_EQ(lastRequest().query.queryItemValue("pageToken", QUrl::FullyDecoded), QStringLiteral("list/4"));
}

TEST_F(GoogleCalendarTest, ListingPagesOnlyTheCalendarsThatHaveMoreAndMatchesCalendarsExactly)
{
    // "work" occurs within "work-team": each calendar's answer must still go to itself.
    peer.setEvents(QStringLiteral("work-team"), eventsFrom(QStringLiteral("team-"), 5));
    // One event fits on a page of two, so this calendar is finished after the first POST while the
    // other still has pages left.
    peer.setEvents(QStringLiteral("work"), eventsFrom(QStringLiteral("work-"), 1));
    peer.setPageSize(2);
    const CalendarEventFetchResult result = fetch({test::googleCalendar("work"), test::googleCalendar("work-team"),
                                                   test::googleCalendar("elsewhere", "other@example.com")});

    EXPECT_EQ(test::eventIdsOf(result.events.value("work-team")), (QStringList{"team-0", "team-1", "team-2", "team-3", "team-4"}));
    EXPECT_EQ(test::eventIdsOf(result.events.value("work")), QStringList{"work-0"});
    // The calendar without an account is in neither result: it has no events, and it does not
    // count as failed.
    EXPECT_FALSE(result.events.contains("elsewhere"));
    EXPECT_TRUE(result.failedCalendarIds.isEmpty());
    for (const EventEntity &listed : result.events.value("work-team"))
        EXPECT_EQ(listed.calendar.id, QStringLiteral("work-team"));

    // Three POSTs: both calendars, then only the one with more, twice.
    ASSERT_EQ(peer.batchPosts(), 3);
    // The path is calendars, id, events, so segment 1 is the calendar. Five events in pages of two
    // need the first page, page/2 and page/4; together with the one page of "work" that makes four
    // parts in three POSTs.
    QStringList pages;
    for (const GoogleCalendarPeer::Request &request : peer.requests())
        pages << request.segments.at(1) + QLatin1Char(':') + request.query.queryItemValue("pageToken", QUrl::FullyDecoded);
    EXPECT_EQ(pages, (QStringList{"work:", "work-team:", "work-team:page/2", "work-team:page/4"}));
}

// A rule line is picked by its prefix, not its place: here the EXDATE comes first and is dropped.
// The day is filled in from the start on 15 March. An event without any rule line keeps what it
// has.
TEST_F(GoogleCalendarTest, ListedRulesAreNormalisedToOneLineAndOtherEventsKeepTheirRecurrence)
{
    QJsonObject repeating = test::googleEventJson("monthly", "2024-03-15T09:00:00Z");
    repeating.insert("recurrence", QJsonArray{"EXDATE:20240415T090000Z", "RRULE:FREQ=MONTHLY"});
    QJsonObject exceptionsOnly = test::googleEventJson("plain", "2024-03-16T09:00:00Z");
    exceptionsOnly.insert("recurrence", QJsonArray{"EXDATE:20240415T090000Z"});
    peer.setEvents("primary", QJsonArray{repeating, exceptionsOnly});

    const QList<EventEntity> events = fetch({test::googleCalendar("primary")}).events.value("primary");
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0).googleEvent->recurrence(), QStringList{"RRULE:FREQ=MONTHLY;BYMONTHDAY=15"});
    EXPECT_EQ(events.at(1).googleEvent->recurrence(), QStringList{"EXDATE:20240415T090000Z"});
}

// Only the part for one calendar fails, so the other's events must still arrive. The failed
// calendar is absent from `events` rather than present with an empty list, which would look like a
// calendar whose events are all gone.
TEST_F(GoogleCalendarTest, AFailedPartIsSkippedAndItsCalendarMarkedSoStoredEventsStay)
{
    peer.setEvents("good", eventsFrom("good-", 2));
    peer.setEvents("broken", eventsFrom("broken-", 2));
    peer.failFor("broken", 500);
    const CalendarEventFetchResult result = fetch({test::googleCalendar("good"), test::googleCalendar("broken")});
    EXPECT_EQ(test::eventIdsOf(result.events.value("good")), (QStringList{"good-0", "good-1"}));
    EXPECT_FALSE(result.events.contains("broken"));
    EXPECT_EQ(result.failedCalendarIds, QSet<QString>{"broken"});
}

// A part answered with 404 costs only its own event, and the lookup as a whole succeeds. The
// answers have to be matched to the ids asked for, since taking them as they arrive would give e2
// before e0.
TEST_F(GoogleCalendarTest, EventsByIdLeaveOutErrorParts)
{
    peer.setEvents("primary", eventsFrom("e", 3));
    peer.failFor("e1", 404);
    const QList<EventEntity> events =
        runAsync(source->fetchEventsByIds(test::googleCalendar("primary"), {"e0", "e1", "e2"}), std::chrono::seconds(30));
    // In the order asked, though the peer answers last part first.
    EXPECT_EQ(test::eventIdsOf(events), (QStringList{"e0", "e2"}));
    // An empty list of ids is a valid call and gives an empty list.
    EXPECT_TRUE(runAsync(source->fetchEventsByIds(test::googleCalendar("primary"), {})).isEmpty());
}

TEST_F(GoogleCalendarTest, IdsTravelAsSinglePathSegmentsAndNeverAsHeaderLines)
{
    // The calendar id holds characters that would end a path, start a query or fragment, or break
    // the line. A batch part is itself the text of an HTTP request, so a raw line break would turn
    // the rest of the id into a header. The event id would lead to another resource if its slashes
    // counted as separators.
    const QString hostileCalendar = QStringLiteral("team/ops?x=1#top\r\nX-Injected: yes");
    const QString hostileEvent = QStringLiteral("../../users/me/calendarList");
    peer.setEvents(hostileCalendar, QJsonArray{test::googleEventJson(hostileEvent, "2024-03-05T09:00:00Z")});
    const CalendarEntity calendar = test::googleCalendar(hostileCalendar);

    const CalendarEventFetchResult listed = fetch({calendar});
    EXPECT_EQ(test::eventIdsOf(listed.events.value(hostileCalendar)), QStringList{hostileEvent}) << peer.lastProblem().toStdString();
    // Guards constLast, which must not be called on an empty list.
    ASSERT_FALSE(peer.requests().isEmpty());
    EXPECT_EQ(peer.requests().constLast().segments, (QStringList{"calendars", hostileCalendar, "events"}));

    // The id now stands at the end of the path, again in a batch part. The deletion after it goes
    // out as a request of its own, so both ways of building a path are covered.
    EXPECT_EQ(runAsync(source->fetchEventsByIds(calendar, {hostileEvent}), std::chrono::seconds(30)).size(), 1);
    EXPECT_EQ(lastRequest().segments, (QStringList{"calendars", hostileCalendar, "events", hostileEvent}));

    const std::optional<EventEntity> deleted = runAsync(source->deleteEvent(event(hostileEvent, calendar)));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(lastRequest().method, QStringLiteral("DELETE"));
    EXPECT_EQ(lastRequest().segments, (QStringList{"calendars", hostileCalendar, "events", hostileEvent}));
}

// The cases share one peer and run in the order of the table. The checks after the loop count back
// from the end, so they depend on "instance" being the last case and "answer" the one before it.
TEST_F(GoogleCalendarTest, SingleRequestsSendTheirMethodPathAndQuery)
{
    const CalendarEntity primary = test::googleCalendar("primary");
    // An event that asks for a new meeting must be inserted with conferenceDataVersion=1, as
    // Google ignores conference data otherwise. The plain insert must not send the parameter.
    const QJsonObject conference{{"conferenceData", QJsonObject{{"createRequest", QJsonObject{{"requestId", "r1"}}}}}};
    // An occurrence of "series", there for the instance case to find at its start time.
    peer.setEvents("primary", QJsonArray{QJsonObject{{"id", "series_1"},
                                                     {"recurringEventId", "series"},
                                                     {"start", QJsonObject{{"dateTime", "2024-03-05T09:00:00Z"}}},
                                                     {"end", QJsonObject{{"dateTime", "2024-03-05T09:30:00Z"}}}}});
    // `run` delays the call until the loop, so that the last request belongs to the case being
    // checked. `query` lists parameters that must have the given value and `absent` those that
    // must not be sent; other parameters go unnoticed.
    struct Case {
        const char *name;
        std::function<std::optional<EventEntity>()> run;
        QString method;
        QStringList segments;
        QList<std::pair<QString, QString>> query;
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"insert", [&] { return runAsync(source->insertEvent(event("new", primary))); },
         "POST", {"calendars", "primary", "events"}, {{"sendUpdates", "all"}}, {"conferenceDataVersion"}},
        {"insert with a meeting", [&] { return runAsync(source->insertEvent(event("new", primary, conference))); },
         "POST", {"calendars", "primary", "events"}, {{"conferenceDataVersion", "1"}, {"sendUpdates", "all"}}, {}},
        {"update", [&] { return runAsync(source->updateEvent(event("e1", primary), std::nullopt)); },
         "PUT", {"calendars", "primary", "events", "e1"},
         {{"alwaysIncludeEmail", "true"}, {"conferenceDataVersion", "1"}, {"sendUpdates", "all"}}, {}},
        {"delete", [&] { return runAsync(source->deleteEvent(event("e1", primary))); },
         "DELETE", {"calendars", "primary", "events", "e1"}, {{"sendNotifications", "true"}, {"sendUpdates", "all"}}, {}},
        {"answer", [&] {
             EventAttendeeEntity me;
             me.email = QStringLiteral("ada@example.com");
             me.responseStatus = EventAttendeeResponseStatus::tentative;
             return runAsync(source->respondToEvent(event("e1", primary), me, primary));
         },
         "PATCH", {"calendars", "primary", "events", "e1"}, {{"alwaysIncludeEmail", "true"}, {"sendUpdates", "all"}},
         {"conferenceDataVersion"}},
        {"instance", [&] {
             // The occurrence is looked up by time: the window opens at its start, 09:00, and
             // closes one minute later, which leaves out the later occurrences of the series.
             return runAsync(source->fetchInstance(primary, "series", QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC)));
         },
         "GET", {"calendars", "primary", "events", "series", "instances"},
         {{"timeMin", "2024-03-05T09:00:00.000Z"}, {"timeMax", "2024-03-05T09:01:00.000Z"}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<EventEntity> result = c.run();
        ASSERT_TRUE(result) << peer.lastProblem().toStdString();
        // The entity must carry the calendar it was requested for.
        EXPECT_EQ(result->calendar, primary);
        EXPECT_EQ(lastRequest().method, c.method);
        EXPECT_EQ(lastRequest().segments, c.segments);
        EXPECT_EQ(lastRequest().authorization, QByteArray("Bearer ya29.calendar"));
        for (const auto &[key, value] : c.query)
            EXPECT_EQ(lastRequest().query.queryItemValue(key, QUrl::FullyDecoded), value) << key.toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(lastRequest().query.hasQueryItem(key)) << key.toStdString();
    }
    EXPECT_EQ(lastRequest().segments.size(), 5);
    // The answer sent only the attendee.
    const GoogleCalendarPeer::Request &answer = peer.requests().at(peer.requests().size() - 2);
    // The whole body is compared. With PATCH Google keeps the fields that are not sent, so
    // answering an invitation cannot overwrite the organiser's title or times.
    EXPECT_EQ(answer.body, (QJsonObject{{"attendees", QJsonArray{QJsonObject{{"email", "ada@example.com"}, {"responseStatus", "tentative"}}}}}));
}

TEST_F(GoogleCalendarTest, ADeletedEventInsertedAgainGetsANewIdInsteadOfARefusal)
{
    // Google keeps the ids of deleted events; an insert naming one answers 409.
    const CalendarEntity work = test::googleCalendar("work");
    peer.setEvents("work", QJsonArray{QJsonObject{{"id", "e1"}, {"summary", "Standup"}}});
    // The deletion has to come first, since it is what makes the id "e1" unusable for the insert
    // that follows.
    ASSERT_TRUE(runAsync(source->deleteEvent(event("e1", work))));
    const std::optional<EventEntity> restored = runAsync(source->insertEvent(event("e1", work)));
    ASSERT_TRUE(restored);
    EXPECT_EQ(lastRequest().method, QStringLiteral("POST"));
    // With no id in the body the service assigns one. Callers must therefore go on with the
    // returned event, as the id they passed in no longer names it.
    EXPECT_FALSE(lastRequest().body.contains("id"));
    EXPECT_NE(eventId(*restored), std::optional<QString>(QStringLiteral("e1")));
}

// The second argument of updateEvent is the event as it was before, with its old calendar. The
// edit goes to that calendar first, where the event still is, and the move to the new one comes
// last.
TEST_F(GoogleCalendarTest, AnUpdateAcrossCalendarsMovesTheReplyToTheNewCalendar)
{
    const CalendarEntity home = test::googleCalendar("home");
    const std::optional<EventEntity> moved =
        runAsync(source->updateEvent(event("e1", home), event("e1", test::googleCalendar("work"))));
    ASSERT_TRUE(moved);
    // The result names the new calendar, although both checked requests were addressed to the old
    // one.
    EXPECT_EQ(moved->calendar, home);
    ASSERT_GE(peer.requests().size(), 2);
    EXPECT_EQ(peer.requests().at(0).segments, (QStringList{"calendars", "work", "events", "e1"}));
    EXPECT_EQ(lastRequest().segments, (QStringList{"calendars", "work", "events", "e1", "move"}));
    EXPECT_EQ(lastRequest().query.queryItemValue("destination"), QStringLiteral("home"));
}

TEST_F(GoogleCalendarTest, ARefusedRequestIsAFailureAndIsReportedToTheAccount)
{
    const CalendarEntity primary = test::googleCalendar("primary");
    // Every request to this calendar is now refused, which lets one setting serve all five
    // operations.
    peer.failFor("primary", 403);
    EventAttendeeEntity me;
    me.responseStatus = EventAttendeeResponseStatus::accepted;
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"insert", [&] { (void)runAsync(source->insertEvent(event("e1", primary))); }},
        {"update", [&] { (void)runAsync(source->updateEvent(event("e1", primary), std::nullopt)); }},
        {"delete", [&] { (void)runAsync(source->deleteEvent(event("e1", primary))); }},
        {"answer", [&] { (void)runAsync(source->respondToEvent(event("e1", primary), me, primary)); }},
        {"instance", [&] { (void)runAsync(source->fetchInstance(primary, "e1", QDateTime::currentDateTimeUtc())); }},
    };
    for (const auto &[name, run] : operations) {
        SCOPED_TRACE(name);
        try {
            run();
            // Reached only if the operation returned normally. An exception of another type is not
            // caught below and fails the test as well.
            ADD_FAILURE() << "no failure";
        } catch (const ServiceRequestError &error) {
            EXPECT_EQ(error.status(), 403);
        }
    }
    // Five operations, five reports: each failure reaches the account exactly once.
    EXPECT_EQ(access->reportedFailures.size(), 5);
    // No account of the calendar's address: nothing is sent.
    const qsizetype sent = peer.requests().size();
    // The account is looked up before anything is sent, so this fails with StateError and not with
    // the 403 that the peer would give; the unchanged number of requests confirms it.
    EXPECT_THROW((void)runAsync(source->deleteEvent(event("e1", test::googleCalendar("primary", "stranger@example.com")))),
                 StateError);
    EXPECT_EQ(peer.requests().size(), sent);
}

// A 401 in the middle of a listing renews the token once through the integrations'
// shared renewal, and the listing goes on to its last page.
TEST(GoogleCalendarRenewal, ARefusedTokenMidListingIsRenewedOnceAndTheListingCompletes)
{
    GoogleCalendarPeer peer;
    peer.setAccessToken(QStringLiteral("ya29.first"));
    peer.setRefreshToken(QStringLiteral("refresh-1"));
    // The renewal uses its own endpoint, so the OAuth address must point at the peer too. The
    // cached credentials are cleared so that nothing from an earlier test is used in place of this
    // account's tokens.
    integrations::ServiceEndpoints endpoints;
    endpoints.googleOAuth = peer.baseUrl();
    integrations::setServiceEndpoints(endpoints);
    integrations::resetCredentialsCache();
    setGoogleBatchBaseUrl(peer.baseUrl());

    // storedAccountAccess fills this in. It gives the test a view of the stored accounts, to see
    // later what the renewal wrote back.
    std::shared_ptr<integrations::MemoryIntegrationPrefs> record;
    auto access = test::storedAccountAccess(
        {{{kAccount, IntegrationService::google}, QStringLiteral("ya29.first"), QStringLiteral("refresh-1")}}, &record);
    GoogleCalendarDatasource source(access, peer.baseUrl());
    // Five events each in pages of two take three POSTs, each with a part for both calendars. The
    // token fails at the second, when both listings are half done.
    peer.setEvents("a", eventsFrom("a-", 5));
    peer.setEvents("b", eventsFrom("b-", 5));
    peer.setPageSize(2);
    peer.revokeTokenAfter(1); // the second POST meets a revoked token

    const CalendarEventFetchResult result =
        runAsync(source.fetchEvents({test::googleCalendar("a"), test::googleCalendar("b")},
                                    QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                    QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
                 std::chrono::seconds(30));
    // Two calendars wait on the refused POST, but the token is renewed once. All five events of
    // each arrive, so the first page is kept and the refused one is requested again.
    EXPECT_EQ(peer.renewals(), 1);
    EXPECT_EQ(result.events.value("a").size(), 5);
    EXPECT_EQ(result.events.value("b").size(), 5);
    EXPECT_TRUE(result.failedCalendarIds.isEmpty());
    EXPECT_EQ(peer.requests().constLast().authorization, QByteArray("Bearer renewed-1"));
    // The renewed token went back into the stored account.
    const QList<OAuthEntity> stored = record->current().calendarOAuths.value_or(QList<OAuthEntity>());
    ASSERT_EQ(stored.size(), 1);
    // The stored field is a serialised token record, not the bare token, and has to be parsed
    // before it can be compared.
    EXPECT_EQ(integrations::TokenRecord::fromJson(stored.first().accessToken).data, "renewed-1");

    // A token the service refuses again after its renewal fails the listing.
    peer.revokeTokenAfter(1);
    // The peer's refresh token is cleared while the account keeps its own, and the cache is
    // emptied so that credentials from the first listing play no part.
    peer.setRefreshToken(QString());
    integrations::resetCredentialsCache();
    // An account without a usable token makes the whole call throw. That differs from a single
    // failed part, which only puts its calendar into failedCalendarIds.
    EXPECT_THROW((void)runAsync(source.fetchEvents({test::googleCalendar("a")}, QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                                   QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
                                std::chrono::seconds(30)),
                 std::exception);

    // This test has no fixture to tidy up for it. The stored preferences, the endpoints, the
    // credentials cache and the batch address all belong to the process and would otherwise carry
    // over into later tests.
    test::restoreIntegrationPrefs();
    integrations::setServiceEndpoints({});
    integrations::resetCredentialsCache();
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
}
