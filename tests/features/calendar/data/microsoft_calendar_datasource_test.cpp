/*
 * Exercises the Microsoft calendar data source against a GraphCalendarPeer, which answers as a
 * test sets it up and records what it was asked. The fixture gives both sides the same token and
 * points the source at the peer's root. A test fills the peer, runs a source call to its end with
 * runAsync, then checks the result and the recorded requests. The last test uses stored accounts
 * and token renewal instead, through process-wide settings that it has to undo at its end. The
 * first test needs no peer and checks graphRelativeLink alone.
 */
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/core/integrations/service_http.h"
#include "app/features/calendar/data/microsoft_calendar_datasource.h"
#include "tests/features/calendar/data/provider_fixture.h"
#include "tests/peers/graph_calendar/graph_calendar_peer.h"
#include "tests/support/async_test.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace quorin;
using quorin::test::GraphCalendarPeer;
using quorin::test::runAsync;

namespace {

const QString kAccount = QStringLiteral("ada@example.org");

QJsonObject graphEvent(const QString &id, const QString &start, const QString &type = QStringLiteral("singleInstance"))
{
    // A start without an offset is parsed as local time and printed again without conversion, so
    // "2024-03-05T09:00:00" keeps its 09:00 and is merely labelled UTC. The end is 3600 seconds
    // later, here 10:00.
    const QDateTime begins = QDateTime::fromString(start, Qt::ISODate);
    return QJsonObject{{"id", id},
                       {"subject", "Review"},
                       {"type", type},
                       {"start", QJsonObject{{"dateTime", begins.toString("yyyy-MM-ddTHH:mm:ss.zzz")}, {"timeZone", "UTC"}}},
                       {"end", QJsonObject{{"dateTime", begins.addSecs(3600).toString("yyyy-MM-ddTHH:mm:ss.zzz")}, {"timeZone", "UTC"}}}};
}

QJsonObject graphCalendar(const QString &id, const QString &owner)
{
    // The key set is kept full because getCalendars throws on an entry that lacks a required key,
    // as the case that removes canEdit shows. The id doubles as the name.
    return QJsonObject{{"id", id}, {"name", id}, {"color", "auto"}, {"isDefaultCalendar", false}, {"changeKey", "k"},
                       {"canShare", true}, {"canViewPrivateItems", true}, {"hexColor", "#0078d4"}, {"canEdit", true},
                       {"isTallyingResponses", true}, {"isRemovable", false},
                       {"owner", QJsonObject{{"name", "Ada"}, {"address", owner}}}};
}

class GraphCalendarTest : public ::testing::Test {
protected:
    // The token given to the peer and the one the account access hands out must be equal, or the
    // peer would have reason to refuse the source's requests.
    void SetUp() override
    {
        peer.setAccessToken(QStringLiteral("graph-token"));
        access = std::make_shared<test::FixedAccountAccess>(QList<IntegrationAccount>{{kAccount, IntegrationService::microsoft}},
                                                            QStringLiteral("graph-token"));
        source = std::make_unique<MicrosoftCalendarDatasource>(access, peer.graphRoot());
    }
    CalendarEventFetchResult fetch(const QList<CalendarEntity> &calendars)
    {
        // The later bound is the first argument and the earlier one the second, so this asks for
        // March 2024 in UTC. Both have the same type, so the compiler would not notice a swap.
        return runAsync(source->fetchEvents(calendars, QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                            QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
                        std::chrono::seconds(30));
    }
    // Builds the entity through the same JSON conversion a fetched event can take, with a fixed
    // start. Tests of changes care about its id and calendar, not its time.
    EventEntity event(const QString &id, const CalendarEntity &calendar)
    {
        return outlookEventEntity(outlookEventFromJson(graphEvent(id, "2024-03-05T09:00:00")), calendar);
    }
    // Needs at least one recorded request, because constLast on an empty list is undefined. Call
    // it again after every operation instead of keeping the reference.
    const GraphCalendarPeer::Request &lastRequest() const { return peer.requests().constLast(); }

    // Members are destroyed in reverse order, so the source goes first and the peer it talks to
    // outlives it.
    GraphCalendarPeer peer;
    std::shared_ptr<test::FixedAccountAccess> access;
    std::unique_ptr<MicrosoftCalendarDatasource> source;
};

} // namespace

// A link is accepted when its scheme, host, port and path prefix match the root and it has no user
// part or dot segments. The result is what follows the root, with the query and the
// percent-encoding untouched.
TEST(GraphNextLink, OnlyLinksBelowTheGraphRootAreFollowed)
{
    const QUrl root(QStringLiteral("https://graph.microsoft.com/v1.0"));
    // In the second row a%2Fb has to stay encoded, since decoding it would make two path segments
    // out of one id. The v1.0evil row shows that the prefix must end at a segment boundary. The
    // %2e%2e row is refused although it would resolve to /v1.0/x, still below the root: dot
    // segments are turned down as such, not by where they lead.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"https://graph.microsoft.com/v1.0/me/events?$skip=10", QStringLiteral("/me/events?$skip=10")},
        {"https://graph.microsoft.com/v1.0/me/calendars/a%2Fb/events", QStringLiteral("/me/calendars/a%2Fb/events")},
        {"https://evil.example.com/v1.0/me/events", std::nullopt},
        {"http://graph.microsoft.com/v1.0/me/events", std::nullopt},
        {"https://graph.microsoft.com:8443/v1.0/me/events", std::nullopt},
        {"https://graph.microsoft.com/beta/me/events", std::nullopt},
        {"https://graph.microsoft.com/v1.0evil/me", std::nullopt},
        {"https://graph.microsoft.com/v1.0/me/../../beta/me", std::nullopt},
        {"https://graph.microsoft.com/v1.0/me/%2e%2e/x", std::nullopt},
        {"https://user@graph.microsoft.com/v1.0/me/events", std::nullopt},
        {"/v1.0/me/events", std::nullopt},
    };
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(graphRelativeLink(QString::fromLatin1(link), root), expected) << link;
}

TEST_F(GraphCalendarTest, CalendarsAreOwnedByTheirOwnerAddressAndGetTheEarliestReminder)
{
    // Ownership comes from comparing the owner's address with the account's email, so the first
    // calendar counts as owned and the second, which belongs to another address, does not.
    peer.setCalendars(QJsonArray{graphCalendar("mine", kAccount), graphCalendar("shared", "bob@example.org")});
    const CalendarsByAccount first = runAsync(source->getCalendars());
    ASSERT_EQ(first.value(kAccount).size(), 2);
    EXPECT_TRUE(*first.value(kAccount).at(0).owned);
    EXPECT_FALSE(*first.value(kAccount).at(1).owned);
    EXPECT_EQ(first.value(kAccount).at(0).backgroundColor, QStringLiteral("#0078d4"));
    // With no earliest event set on the peer, the reminder is 15 minutes. The next step supplies
    // an event with 30 and expects that value instead.
    EXPECT_EQ(first.value(kAccount).at(0).defaultReminders, (QList<EventReminderEntity>{{QStringLiteral("app"), 15}}));

    peer.setEarliestEvent(QJsonObject{{"reminderMinutesBeforeStart", 30}});
    const CalendarsByAccount second = runAsync(source->getCalendars());
    EXPECT_EQ(second.value(kAccount).at(0).defaultReminders, (QList<EventReminderEntity>{{QStringLiteral("app"), 30}}));

    // Graph pages the calendars: every page is read through its next link.
    peer.setPageSize(1);
    // With one calendar to a page, the third entry can be reached only after following two next
    // links. Finding "c" at index 2 also shows that the pages are joined in order.
    peer.setCalendars(QJsonArray{graphCalendar("a", kAccount), graphCalendar("b", kAccount), graphCalendar("c", kAccount)});
    const CalendarsByAccount paged = runAsync(source->getCalendars());
    ASSERT_EQ(paged.value(kAccount).size(), 3);
    EXPECT_EQ(paged.value(kAccount).at(2).id, QStringLiteral("c"));
    peer.setPageSize(0);

    // A calendar without a key it must have fails the whole list.
    QJsonObject broken = graphCalendar("broken", kAccount);
    broken.remove("canEdit");
    peer.setCalendars(QJsonArray{broken});
    EXPECT_THROW((void)runAsync(source->getCalendars()), TypeError);
}

TEST_F(GraphCalendarTest, ListingFollowsNextLinksAndBringsInMastersWithTheirExceptions)
{
    peer.setPageSize(1);
    peer.setEvents("work", QJsonArray{graphEvent("w1", "2024-03-04T09:00:00"), graphEvent("w2", "2024-03-05T09:00:00")});
    // An occurrence in the window whose series began before it.
    peer.setCalendarView("work", QJsonArray{QJsonObject{{"id", "occ-1"}, {"seriesMasterId", "master"}, {"type", "occurrence"}},
                                            QJsonObject{{"id", "w1"}, {"type", "singleInstance"}}});
    // The series starts on 1 January, outside the March window, and is not among the calendar's
    // events. The source has to fetch it by the seriesMasterId of the occurrence found in the
    // view.
    QJsonObject master = graphEvent("master", "2024-01-01T08:00:00", "seriesMaster");
    // The moved occurrence is nested inside the master and appears nowhere else, so it can reach
    // the result only if the source unpacks this list.
    master.insert("exceptionOccurrences", QJsonArray{graphEvent("moved", "2024-03-12T10:00:00", "exception")});
    peer.setMaster(master);

    const CalendarEventFetchResult result = fetch({test::outlookCalendar("work")});
    // Paged events come first, then the master followed by its exceptions. The plain occurrence
    // occ-1 is represented by its master and is not listed itself, and w1, which is also in the
    // view, is not repeated.
    EXPECT_EQ(test::eventIdsOf(result.events.value("work")), (QStringList{"w1", "w2", "master", "moved"}));
    EXPECT_TRUE(result.failedCalendarIds.isEmpty());
    // Checked on all four entries because the master and its exception arrive by another route
    // than the paged events, yet need the same calendar attached.
    for (const EventEntity &listed : result.events.value("work")) {
        EXPECT_EQ(listed.calendarType, CalendarEntityType::microsoft);
        EXPECT_EQ(listed.calendar.id, QStringLiteral("work"));
    }
    // Two pages of events, two of the view, one batch of masters.
    EXPECT_EQ(peer.batchPosts(), 5);
    for (const GraphCalendarPeer::Request &request : peer.requests())
        EXPECT_TRUE(request.inBatch);
}

TEST_F(GraphCalendarTest, ANextLinkToAnotherHostIsNotFollowedAndFailsTheListing)
{
    // The second peer accepts the same token, so a link that was followed would be answered and
    // recorded there instead of failing for some other reason.
    GraphCalendarPeer elsewhere;
    elsewhere.setAccessToken(QStringLiteral("graph-token"));
    peer.setPageSize(1);
    peer.setEvents("work", QJsonArray{graphEvent("w1", "2024-03-04T09:00:00"), graphEvent("w2", "2024-03-05T09:00:00")});
    peer.setForeignNextLink("work", elsewhere.graphRoot().toString() + QStringLiteral("/me/calendars/work/events?$skip=1"));
    // The whole fetch throws. Returning the first page alone would pass off a partial listing as a
    // complete one.
    EXPECT_THROW((void)fetch({test::outlookCalendar("work")}), ServiceRequestError);
    // Single requests and batch posts are checked separately, so neither way of contacting the
    // other host goes unnoticed.
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(elsewhere.batchPosts(), 0);
}

TEST_F(GraphCalendarTest, ARefusedListingIsSkippedAndItsCalendarMarked)
{
    peer.setEvents("good", QJsonArray{graphEvent("g1", "2024-03-04T09:00:00")});
    peer.setEvents("denied", QJsonArray{graphEvent("d1", "2024-03-04T09:00:00")});
    peer.failFor("denied", 403);
    // Unlike a foreign next link, a 403 for one calendar does not throw: the other calendar's
    // events are still delivered.
    const CalendarEventFetchResult result = fetch({test::outlookCalendar("good"), test::outlookCalendar("denied")});
    EXPECT_EQ(test::eventIdsOf(result.events.value("good")), QStringList{"g1"});
    // The refused calendar has no entry at all. An empty list would look like a calendar without
    // events.
    EXPECT_FALSE(result.events.contains("denied"));
    EXPECT_EQ(result.failedCalendarIds, QSet<QString>{"denied"});
}

TEST_F(GraphCalendarTest, EventsByIdKeepOnlyAnswersWithStatus200)
{
    peer.setEvents("work", QJsonArray{graphEvent("a", "2024-03-04T09:00:00"), graphEvent("b", "2024-03-05T09:00:00")});
    peer.failFor("b", 404);
    // The 404 for "b" only drops that event. The call neither throws nor leaves a gap in the list.
    const QList<EventEntity> events = runAsync(source->fetchEventsByIds(test::outlookCalendar("work"), {"a", "b"}));
    EXPECT_EQ(test::eventIdsOf(events), QStringList{"a"});
}

TEST_F(GraphCalendarTest, IdsTravelAsSinglePathSegments)
{
    // Pasted unencoded into a URL, the slashes and dots would change the path, the question mark
    // would begin a query and the hash a fragment. The id therefore has to be percent-encoded as
    // one segment.
    const QString hostileCalendar = QStringLiteral("AAMk/../../users?x=1#y");
    const QString hostileEvent = QStringLiteral("../me/messages");
    const CalendarEntity calendar = test::outlookCalendar(hostileCalendar);
    peer.setEvents(hostileCalendar, QJsonArray{graphEvent(hostileEvent, "2024-03-04T09:00:00")});
    EXPECT_EQ(test::eventIdsOf(fetch({calendar}).events.value(hostileCalendar)), QStringList{hostileEvent});
    // The whole id comes back as a single segment, so nothing in it was taken as URL syntax.
    EXPECT_EQ(peer.requests().constFirst().segments, (QStringList{"me", "calendars", hostileCalendar, "events"}));

    // Deleting puts two such ids into one path, the calendar's and the event's, and each must stay
    // within its own segment.
    ASSERT_TRUE(runAsync(source->deleteEvent(event(hostileEvent, calendar))));
    EXPECT_EQ(lastRequest().segments, (QStringList{"me", "calendars", hostileCalendar, "events", hostileEvent}));
}

TEST_F(GraphCalendarTest, ChangesAreFailuresUnlessTheServiceAccepts)
{
    const CalendarEntity work = test::outlookCalendar("work");
    EventAttendeeEntity me;
    // This status selects the last path segment of the answer request, "accept", checked below.
    me.responseStatus = EventAttendeeResponseStatus::accepted;

    // Accepted: 2xx (202 for answers).
    ASSERT_TRUE(runAsync(source->insertEvent(event("x", work))));
    EXPECT_EQ(lastRequest().method, QStringLiteral("POST"));
    EXPECT_EQ(lastRequest().segments, (QStringList{"me", "calendars", "work", "events"}));
    EXPECT_EQ(lastRequest().contentType, QByteArray("application/json"));
    // The entity passed in has the id "x", but an insert must not send it, because Graph assigns
    // the id of a new event.
    EXPECT_FALSE(lastRequest().body.contains("id"));
    ASSERT_TRUE(runAsync(source->updateEvent(event("x", work), std::nullopt)));
    EXPECT_EQ(lastRequest().method, QStringLiteral("PATCH"));
    EXPECT_FALSE(lastRequest().body.contains("type"));
    ASSERT_TRUE(runAsync(source->respondToEvent(event("x", work), me, work)));
    EXPECT_EQ(lastRequest().segments, (QStringList{"me", "calendars", "work", "events", "x", "accept"}));

    // A 200 for an answer, and an error status for a change, are failures.
    peer.setAnswerStatus(200);
    // Graph answers an accept with 202, so even another success status is taken as a failure here.
    EXPECT_THROW((void)runAsync(source->respondToEvent(event("x", work), me, work)), ServiceRequestError);
    // Update and delete name the event in their path, so failing "x" reaches them. An insert has
    // no event id in its path, which is why the last case fails the calendar "work" instead.
    peer.failFor("x", 500);
    EXPECT_THROW((void)runAsync(source->updateEvent(event("x", work), std::nullopt)), ServiceRequestError);
    EXPECT_THROW((void)runAsync(source->deleteEvent(event("x", work))), ServiceRequestError);
    peer.failFor("work", 403);
    EXPECT_THROW((void)runAsync(source->insertEvent(event("x", work))), ServiceRequestError);
}

TEST_F(GraphCalendarTest, TheOrganizerCancelsAnOccurrenceAndAnAttendeeDeletesIt)
{
    // Graph lets only the organizer cancel; an attendee's cancel answers 400.
    const CalendarEntity work = test::outlookCalendar("work");
    QJsonObject invited = graphEvent("invited", "2024-03-05T09:00:00", "occurrence");
    invited.insert("isOrganizer", false);
    QJsonObject own = graphEvent("own", "2024-03-06T09:00:00", "occurrence");
    own.insert("isOrganizer", true);
    peer.setEvents("work", QJsonArray{invited, own});
    for (const QJsonObject &stored : {invited, own}) {
        QJsonObject cancelled = stored;
        // There is no separate cancel call: the entity's isCancelled flag makes updateEvent remove
        // the occurrence, and isOrganizer decides between a cancel request and a delete.
        cancelled.insert("isCancelled", true);
        const EventEntity entity = outlookEventEntity(outlookEventFromJson(cancelled), work);
        EXPECT_TRUE(runAsync(source->updateEvent(entity, std::nullopt))) << stored.value("id").toString().toStdString();
    }
    ASSERT_GE(peer.requests().size(), 2);
    // Counted from the end, where the last request belongs to "own" and the one before it to
    // "invited", in the order of the loop. Requests made earlier would not disturb this.
    const GraphCalendarPeer::Request &attendee = peer.requests().at(peer.requests().size() - 2);
    EXPECT_EQ(attendee.method, QStringLiteral("DELETE"));
    EXPECT_EQ(attendee.segments, (QStringList{"me", "calendars", "work", "events", "invited"}));
    EXPECT_EQ(lastRequest().method, QStringLiteral("POST"));
    EXPECT_EQ(lastRequest().segments, (QStringList{"me", "calendars", "work", "events", "own", "cancel"}));
}

TEST_F(GraphCalendarTest, AnInstanceIsLookedUpInAOneMinuteWindow)
{
    const CalendarEntity work = test::outlookCalendar("work");
    QJsonObject occurrence = graphEvent("occ", "2024-03-05T09:00:00", "occurrence");
    occurrence.insert("seriesMasterId", "series");
    peer.setCalendarView("work", QJsonArray{occurrence});
    const std::optional<EventEntity> found =
        runAsync(source->fetchInstance(work, "series", QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC)));
    ASSERT_TRUE(found);
    EXPECT_EQ(eventId(*found), QStringLiteral("occ"));
    // The window runs from the wanted start to one minute later, here 09:00 to 09:01 UTC. The
    // value is compared fully decoded, so the way the colons are encoded in the URL does not
    // matter.
    EXPECT_EQ(lastRequest().query.queryItemValue("startDateTime", QUrl::FullyDecoded), QStringLiteral("2024-03-05T09:00:00.000Z"));
    EXPECT_EQ(lastRequest().query.queryItemValue("endDateTime", QUrl::FullyDecoded), QStringLiteral("2024-03-05T09:01:00.000Z"));
    // Asked for 09:01, the source must not settle for the occurrence at 09:00. A miss is an empty
    // optional, not an error.
    EXPECT_FALSE(runAsync(source->fetchInstance(work, "series", QDateTime(QDate(2024, 3, 5), QTime(9, 1), Qt::UTC))));
}

TEST(GraphCalendarRenewal, ARefusedTokenMidListingIsRenewedOnceAndTheListingCompletes)
{
    GraphCalendarPeer peer;
    peer.setAccessToken(QStringLiteral("graph-first"));
    peer.setRefreshToken(QStringLiteral("graph-refresh"));
    integrations::ServiceEndpoints endpoints;
    // Sends token renewal to the peer too. Without it the renewal would go to the default login
    // endpoint.
    endpoints.microsoftLogin = peer.baseUrl();
    integrations::setServiceEndpoints(endpoints);
    // Keeps credentials cached by an earlier test from standing in for the ones stored below.
    integrations::resetCredentialsCache();
    // The stored token is recorded as valid for another hour, so a renewal in this test comes from
    // the peer's refusal, not from expiry.
    auto access = test::storedAccountAccess(
        {{{kAccount, IntegrationService::microsoft}, QStringLiteral("graph-first"), QStringLiteral("graph-refresh")}});
    MicrosoftCalendarDatasource source(access, peer.graphRoot());
    QJsonArray events;
    // Yields e0 to e3 on 2 to 5 March at 09:00. The date pattern leaves room for one digit, so i +
    // 2 must stay below 10.
    for (int i = 0; i < 4; ++i)
        events.append(graphEvent(QStringLiteral("e%1").arg(i), QStringLiteral("2024-03-0%1T09:00:00").arg(i + 2)));
    peer.setEvents("work", events);
    peer.setPageSize(1);
    // With one event to a page, the listing needs four pages, so the token is refused while it is
    // under way.
    peer.revokeTokenAfter(2);

    const CalendarEventFetchResult result =
        runAsync(source.fetchEvents({test::outlookCalendar("work")}, QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                    QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
                 std::chrono::seconds(30));
    EXPECT_EQ(peer.renewals(), 1);
    // All four ids, once each and in order, show that the refused request was repeated without
    // losing or doubling a page.
    EXPECT_EQ(test::eventIdsOf(result.events.value("work")), (QStringList{"e0", "e1", "e2", "e3"}));
    EXPECT_EQ(peer.requests().constLast().authorization, QByteArray("Bearer graph-renewed-1"));
    // These settings belong to the whole process and would leak into later tests. The checks above
    // are EXPECTs, so a failed one still gets here.
    test::restoreIntegrationPrefs();
    integrations::setServiceEndpoints({});
    integrations::resetCredentialsCache();
}
