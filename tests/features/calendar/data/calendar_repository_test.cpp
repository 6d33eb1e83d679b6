/*
 * Runs the calendar repository against three recording data sources that write to one common log,
 * so tests can check which source was asked, in what order, and how answers are merged. A source
 * can be told to refuse an operation, which shows how exceptions turn into failed results. A
 * callback collects the announced changes alongside the log. The last test replaces these fakes
 * with a backend peer and follows one announcement as far as the widget function.
 */
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/errors.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/task_backend.h"
#include "tests/features/calendar/data/provider_fixture.h"
#include "tests/support/async_test.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

using namespace quorin;
using quorin::test::runAsync;
using namespace std::chrono_literals;

namespace {

// A data source that records what it is asked and answers from its settings.
class RecordingDatasource : public CalendarDatasource {
public:
    // The log is borrowed, not owned, and several sources append to it, which is what makes the
    // order of calls across providers visible. It must outlive them all.
    explicit RecordingDatasource(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}

    CalendarEventFetchResult fetchAnswer;
    CalendarsByAccount calendarsAnswer;
    // Compared as a prefix of the logged operation; while it is empty, nothing is refused.
    QString failing; // the operation that throws
    QList<CalendarEntity> fetchedCalendars;

    QCoro::Task<CalendarsByAccount> getCalendars() override
    {
        record("getCalendars");
        CalendarsByAccount answer = calendarsAnswer;
        co_return answer;
    }
    QCoro::Task<CalendarEventFetchResult> fetchEvents(QList<CalendarEntity> calendars, QDateTime, QDateTime) override
    {
        // Stored before the wait and before a possible throw, so a test can see what was requested
        // even when the call fails.
        fetchedCalendars = calendars;
        // A later answer, so the other sources are still under way when one fails.
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(5));
        co_await waiting;
        record("fetchEvents");
        CalendarEventFetchResult answer = fetchAnswer;
        co_return answer;
    }
    QCoro::Task<QList<EventEntity>> fetchEventsByIds(CalendarEntity, QStringList ids) override
    {
        record("fetchEventsByIds");
        QList<EventEntity> none;
        Q_UNUSED(ids);
        co_return none;
    }
    QCoro::Task<std::optional<EventEntity>> insertEvent(EventEntity event) override
    {
        // The entry carries the event's id and its calendar, which lets the move test tell the new
        // copy from the original. An event without an id is logged as "null".
        record("insertEvent:" + eventId(event).value_or("null") + "@" + event.calendar.id);
        std::optional<EventEntity> stored = event;
        co_return stored;
    }
    QCoro::Task<std::optional<EventEntity>> updateEvent(EventEntity event, std::optional<EventEntity>) override
    {
        record("updateEvent:" + eventId(event).value_or("null"));
        std::optional<EventEntity> stored = event;
        co_return stored;
    }
    QCoro::Task<std::optional<EventEntity>> deleteEvent(EventEntity event) override
    {
        record("deleteEvent:" + eventId(event).value_or("null") + "@" + event.calendar.id);
        std::optional<EventEntity> deleted = event;
        co_return deleted;
    }
    QCoro::Task<std::optional<EventEntity>> fetchInstance(CalendarEntity, QString seriesId, QDateTime) override
    {
        // Logs the id it was handed, so a test can check which one the repository passes on for a
        // given event.
        record("fetchInstance:" + seriesId);
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<EventEntity>> respondToEvent(EventEntity event, EventAttendeeEntity, CalendarEntity) override
    {
        record("respondToEvent");
        std::optional<EventEntity> answered = event;
        co_return answered;
    }

private:
    void record(const QString &operation)
    {
        // Logged before the throw, so a refused call still leaves an entry; the failed move below
        // counts on finding exactly one.
        m_log->append(m_name + ":" + operation);
        // A prefix match is needed because entries such as insertEvent:e1@new carry details after
        // the name. It also means that "fetchEvents" refuses fetchEventsByIds as well.
        if (!failing.isEmpty() && operation.startsWith(failing))
            throw StateError(m_name + " refused " + operation);
    }
    QString m_name;
    QStringList *m_log;
};

EventEntity googleEventIn(const CalendarEntity &calendar, const QString &id)
{
    return googleEventEntity(GoogleEvent::fromJson(test::googleEventJson(id, "2024-03-05T09:00:00Z")), calendar);
}

// Sets nothing but the id, which is enough here because the tests look only at routing and ids.
EventEntity outlookEventIn(const CalendarEntity &calendar, const QString &id)
{
    OutlookEventEntity event;
    event.id = id;
    return outlookEventEntity(event, calendar);
}

class CalendarRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        google = std::make_shared<RecordingDatasource>("google", &log);
        microsoft = std::make_shared<RecordingDatasource>("microsoft", &log);
        local = std::make_shared<RecordingDatasource>("drift", &log);
        // One connected account per provider; a calendar belonging to any other address counts as
        // orphaned in the fetch test.
        accounts = std::make_shared<test::FixedAccountAccess>(QList<IntegrationAccount>{
            {"ada@example.com", IntegrationService::google}, {"ada@example.org", IntegrationService::microsoft}});
        repository = std::make_unique<CalendarRepository>(
            CalendarRepository::Datasources{{DatasourceType::google, google},
                                            {DatasourceType::microsoft, microsoft},
                                            {DatasourceType::drift, local}},
            accounts, [this](const QString &action, const EventEntity &event) {
                // Notices are kept apart from the log as "action:id", so a test can tell what was
                // announced from what was asked of a source.
                notices << action + ":" + eventId(event).value_or("null");
            });
    }

    Result<CalendarEventFetchResult> fetch(const QList<CalendarEntity> &calendars, bool localOnly = false)
    {
        // The later bound comes first: the window runs from now to 30 days ahead, with its end
        // passed before its start.
        return runAsync(repository->fetchEvents(calendars, QDateTime::currentDateTime().addDays(30),
                                                QDateTime::currentDateTime(), localOnly));
    }

    // Members are destroyed in reverse order, so the log and the notices outlive the data sources
    // holding a pointer to the log and the repository whose callback writes to the notices.
    QStringList log;
    QStringList notices;
    std::shared_ptr<RecordingDatasource> google, microsoft, local;
    std::shared_ptr<test::FixedAccountAccess> accounts;
    std::unique_ptr<CalendarRepository> repository;
};

} // namespace

TEST_F(CalendarRepositoryTest, FetchSendsEachProviderTheCalendarsOfItsConnectedAccounts)
{
    const CalendarEntity work = test::googleCalendar("work");
    const CalendarEntity outlook = test::outlookCalendar("outlook");
    // Its account is not among the connected ones, so neither provider may receive it, and the
    // fetch still has to succeed.
    const CalendarEntity orphan = test::googleCalendar("orphan", "removed@example.com");
    const Result<CalendarEventFetchResult> result = fetch({work, outlook, orphan});
    ASSERT_TRUE(result.isValue());
    EXPECT_EQ(google->fetchedCalendars, QList<CalendarEntity>{work});
    EXPECT_EQ(microsoft->fetchedCalendars, QList<CalendarEntity>{outlook});
    // An ordinary fetch leaves the local source alone; only the localOnly flag brings it in.
    EXPECT_FALSE(log.contains("drift:fetchEvents"));
}

TEST_F(CalendarRepositoryTest, FetchMergesInProviderOrderWithTheLaterCalendarWinning)
{
    const CalendarEntity shared = test::googleCalendar("same-id");
    google->fetchAnswer.events.insert("same-id", {googleEventIn(shared, "from-google")});
    google->fetchAnswer.events.insert("g-only", {googleEventIn(shared, "g")});
    google->fetchAnswer.failedCalendarIds.insert("g-broken");
    microsoft->fetchAnswer.events.insert("same-id", {outlookEventIn(shared, "from-microsoft")});
    // Only a Google calendar is requested, yet the Microsoft answer is expected in the result, so
    // both providers are asked even when one has no calendar in the list.
    const Result<CalendarEventFetchResult> result = fetch({shared});
    ASSERT_TRUE(result.isValue());
    // The later provider's list replaces the earlier one under the same calendar id; the two are
    // not joined, so "from-google" is gone.
    EXPECT_EQ(test::eventIdsOf(result.value().events.value("same-id")), QStringList{"from-microsoft"});
    EXPECT_EQ(test::eventIdsOf(result.value().events.value("g-only")), QStringList{"g"});
    // A calendar that one provider reports as failed stays in the merged result without turning
    // the whole fetch into a failure.
    EXPECT_EQ(result.value().failedCalendarIds, QSet<QString>{"g-broken"});
}

TEST_F(CalendarRepositoryTest, LocalOnlyReadsTheCacheWhateverTheCalendars)
{
    local->fetchAnswer.events.insert("cached", {googleEventIn(test::googleCalendar("cached"), "c")});
    const Result<CalendarEventFetchResult> result = fetch({}, true);
    ASSERT_TRUE(result.isValue());
    EXPECT_EQ(test::eventIdsOf(result.value().events.value("cached")), QStringList{"c"});
    // Comparing the whole log also proves that neither remote provider was contacted.
    EXPECT_EQ(log, QStringList{"drift:fetchEvents"});
}

TEST_F(CalendarRepositoryTest, EventOperationsGoToTheEventsProviderAndChangesAreAnnounced)
{
    const EventEntity outlook = outlookEventIn(test::outlookCalendar("o"), "o1");
    const EventEntity gmail = googleEventIn(test::googleCalendar("g"), "g1");
    EXPECT_TRUE(runAsync(repository->repositoryInsertEvent(outlook)).isValue());
    // Old and new event share a calendar, so this stays a single update; the move test covers the
    // case where they differ.
    EXPECT_TRUE(runAsync(repository->repositoryUpdateEvent(gmail, gmail)).isValue());
    EXPECT_TRUE(runAsync(repository->repositoryDeleteEvent(outlook)).isValue());
    EXPECT_TRUE(runAsync(repository->repositoryFetchInstance(gmail, QDateTime::currentDateTime())).isValue());
    EXPECT_TRUE(runAsync(repository->repositoryRespondToEvent(outlook, {}, outlook.calendar)).isValue());
    EXPECT_TRUE(runAsync(repository->repositoryFetchEventsByIds(test::outlookCalendar("o"), {"x"})).isValue());
    EXPECT_EQ(log, (QStringList{"microsoft:insertEvent:o1@o", "google:updateEvent:g1", "microsoft:deleteEvent:o1@o",
                                "google:fetchInstance:g1", "microsoft:respondToEvent", "microsoft:fetchEventsByIds"}));
    // Only insert, update and delete are announced. Reading events and answering an invitation
    // leave no notice, although they reached a provider.
    EXPECT_EQ(notices, (QStringList{"insert:o1", "update:g1", "delete:o1"}));
}

TEST_F(CalendarRepositoryTest, AMoveToAnotherCalendarStoresTheCopyBeforeDeletingTheOriginal)
{
    const EventEntity before = googleEventIn(test::googleCalendar("old"), "e1");
    const EventEntity after = googleEventIn(test::googleCalendar("new"), "e1");
    // The id is the same and only the calendar differs, which makes the repository replace the
    // update with an insert followed by a delete.
    const Result<std::optional<EventEntity>> moved = runAsync(repository->repositoryUpdateEvent(after, before));
    ASSERT_TRUE(moved.isValue());
    // Stops here when the count is wrong, because the at() calls below need both entries to exist.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).startsWith("google:insertEvent:")) << log.at(0).toStdString();
    EXPECT_TRUE(log.at(0).endsWith("@new"));
    EXPECT_FALSE(log.at(0).contains(":e1@")); // a fresh local id
    EXPECT_EQ(log.at(1), QStringLiteral("google:deleteEvent:e1@old"));
    // To listeners the move is one update under the original id, not an insert and a delete.
    EXPECT_EQ(notices, QStringList{"update:e1"});

    // When the copy cannot be stored the original is left alone.
    log.clear();
    notices.clear();
    // Refusing the insert tests the order of the two steps: the log then holds only the refused
    // insert. Had the delete come first, the event would be lost.
    google->failing = "insertEvent";
    EXPECT_TRUE(runAsync(repository->repositoryUpdateEvent(after, before)).isFailure());
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(notices.isEmpty());
}

// Whatever a data source throws comes back as a Failure, never as an exception.
TEST_F(CalendarRepositoryTest, EveryThrowBecomesAFailure)
{
    const EventEntity event = googleEventIn(test::googleCalendar("g"), "g1");
    // Each name both labels the case and becomes the refused operation, so it must be the start of
    // what the source logs. Calls are wrapped in functions so that they run only after the refusal
    // is set.
    const std::vector<std::pair<QString, std::function<bool()>>> operations = {
        {"fetchEvents", [&] { return fetch({event.calendar}).isFailure(); }},
        {"getCalendars", [&] { return runAsync(repository->getCalendars()).isFailure(); }},
        {"insertEvent", [&] { return runAsync(repository->repositoryInsertEvent(event)).isFailure(); }},
        {"updateEvent", [&] { return runAsync(repository->repositoryUpdateEvent(event, std::nullopt)).isFailure(); }},
        {"deleteEvent", [&] { return runAsync(repository->repositoryDeleteEvent(event)).isFailure(); }},
        {"fetchInstance", [&] { return runAsync(repository->repositoryFetchInstance(event, QDateTime())).isFailure(); }},
        {"respondToEvent", [&] { return runAsync(repository->repositoryRespondToEvent(event, {}, event.calendar)).isFailure(); }},
        {"fetchEventsByIds", [&] { return runAsync(repository->repositoryFetchEventsByIds(event.calendar, {"g1"})).isFailure(); }},
    };
    for (const auto &[operation, failed] : operations) {
        SCOPED_TRACE(operation.toStdString());
        google->failing = operation;
        notices.clear();
        EXPECT_TRUE(failed());
        // A change that was not stored must not be announced, or listeners would refresh for
        // nothing.
        EXPECT_TRUE(notices.isEmpty());
    }
    // One failing provider fails the whole fetch though the other answered.
    google->failing.clear();
    microsoft->failing = "fetchEvents";
    EXPECT_TRUE(fetch({event.calendar}).isFailure());
    EXPECT_TRUE(log.contains("google:fetchEvents"));

    // A provider with no data source in the map is a failure too.
    CalendarRepository onlyGoogle({{DatasourceType::google, google}}, accounts);
    EXPECT_TRUE(runAsync(onlyGoogle.repositoryDeleteEvent(outlookEventIn(test::outlookCalendar("o"), "o1"))).isFailure());
    EXPECT_TRUE(runAsync(onlyGoogle.fetchEvents({}, QDateTime(), QDateTime(), true)).isFailure());
}

// The program's repository tells the backend's widget function of a stored change, as the
// signed-in user and with the event as it was handed in; signed out it calls nothing.
TEST(CalendarChangeNotice, AStoredChangeReachesTheWidgetFunctionOnlyForASignedInUser)
{
    testpeer::BackendPeer peer;
    testpeer::TaskBackend tasks(peer);
    ASSERT_TRUE(peer.start());
    const QString userId = peer.createUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse 42"));
    backend::BackendClientOptions options;
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    options.requestTimeoutMs = 2'000;
    backend::BackendClient signedOut(peer.url(), peer.anonKey(), options);
    // A second store keeps the sessions apart; with a common one, signing in below could give the
    // first client a session too.
    options.sessionStore = std::make_shared<backend::MemorySessionStore>();
    backend::BackendClient signedIn(peer.url(), peer.anonKey(), options);
    runAsync(signedIn.auth().signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("correct horse 42")));

    const EventEntity event = googleEventIn(test::googleCalendar("g"), "g1");
    // The signed-out client goes first, so any call it makes is already under way when the
    // signed-in one sends its own.
    for (backend::BackendClient *client : {&signedOut, &signedIn}) {
        // The container goes away at the end of each pass, while the call is awaited only after
        // the loop, so a notice under way cannot count on it.
        state::ProviderContainer container(
            {calendarBackendClientProvider.overrideWithValue(QPointer<backend::BackendClient>(client))});
        const CalendarRepository::ChangeNotice notice = container.read(calendarChangeNoticeProvider);
        ASSERT_TRUE(notice);
        notice(QStringLiteral("update"), event);
    }
    // The notice returns without a result to wait for, so the test polls the peer for up to five
    // seconds.
    ASSERT_TRUE(test::spinUntil([&] { return !tasks.widgetRefreshes().isEmpty(); }, 5s));
    // The wait above ends at the first call. This pause gives an unwanted second one time to
    // arrive before the count is checked.
    test::spin(200ms);
    ASSERT_EQ(tasks.widgetRefreshes().size(), 1) << "the signed-out client called the function";
    const testpeer::WidgetRefreshCall call = tasks.widgetRefreshes().first();
    // The peer sees the id of the signed-in user, which shows that the call went out under that
    // session.
    EXPECT_EQ(call.userId, userId);
    EXPECT_EQ(call.body.value("type").toString(), QStringLiteral("event"));
    EXPECT_EQ(call.body.value("action").toString(), QStringLiteral("update"));
    // The data is the complete event record in the same JSON form that eventFromJson reads, not
    // just an id.
    EXPECT_EQ(call.body.value("data").toObject(), eventToJson(event));
    EXPECT_EQ(tasks.refusedCalls(), 0);
}
