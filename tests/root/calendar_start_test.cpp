#include "app/core/asset_bundle.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/google/batch_requests.h"
#include "app/core/integrations/account_access.h"
#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/core/flags/app_flags.h"
#include "app/core/time/sample_dates.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/calendar_cache.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/demo_accounts.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/peers/graph_calendar/graph_calendar_peer.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/async_test.h"
#include "tests/support/program_services.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kAccount = QStringLiteral("ada@example.com");

QJsonObject eventJson(const QString &id, const QString &start)
{
    const QDateTime begins = QDateTime::fromString(start, Qt::ISODate);
    return QJsonObject{{"id", id},
                       {"summary", "Stand-up"},
                       {"start", QJsonObject{{"dateTime", begins.toString(Qt::ISODate)}}},
                       {"end", QJsonObject{{"dateTime", begins.addSecs(1800).toString(Qt::ISODate)}}}};
}

} // namespace

// The program as started: the calendar module's repository in the signed-in container
// reaches the Google account of the stored preferences through the accounts module, and
// a token refused mid-way is renewed once by the accounts' shared renewal, which stores
// the new token back in the preferences.
TEST(CalendarStart, TheContainersRepositoryListsTheStoredAccountsEventsAndRenewsARefusedToken)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    test::GoogleCalendarPeer peer;
    peer.setAccessToken(QStringLiteral("ya29.first"));
    peer.setRefreshToken(QStringLiteral("refresh-1"));
    peer.setCalendarList(QJsonArray{QJsonObject{{"id", "primary"},
                                                {"summary", "Ada"},
                                                {"backgroundColor", "#4285f4"},
                                                {"foregroundColor", "#ffffff"}}});
    peer.setEvents("primary", QJsonArray{eventJson("e1", "2024-03-05T09:00:00Z"), eventJson("e2", "2024-03-06T09:00:00Z")});
    peer.revokeTokenAfter(1); // the calendar list is answered, the listing meets a revoked token
    test::pointGoogleServicesAt(peer.baseUrl());
    test::storeSignedInHomeWithCalendarAccount(kAccount);
    // A process starts signed out; an earlier start in this process may have left it set.
    signedInNotifier().setValue(false);

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    // The signed-in container with its stored record loaded.
    state::ProviderContainer *providers = test::signedInProvidersWithCalendarAccount(gate, 20s);
    ASSERT_TRUE(providers) << qPrintable(gate->splash()->failureText());

    // The calendar module keeps its repository alive in every container.
    EXPECT_TRUE(providers->exists(calendarRepositoryProvider));
    const std::shared_ptr<CalendarRepository> repository = providers->read(calendarRepositoryProvider);
    ASSERT_TRUE(repository);
    const Result<CalendarsByAccount> calendars = test::runAsync(repository->getCalendars(), 20s);
    ASSERT_FALSE(calendars.isFailure()) << qPrintable(calendars.failure().toString());
    ASSERT_EQ(calendars.value().value(kAccount).size(), 1);
    const CalendarEntity primary = calendars.value().value(kAccount).first();

    const Result<CalendarEventFetchResult> listed = test::runAsync(
        repository->fetchEvents({primary}, QDateTime(QDate(2024, 4, 1), QTime(0, 0), Qt::UTC),
                                QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC)),
        20s);
    ASSERT_FALSE(listed.isFailure()) << qPrintable(listed.failure().toString());
    EXPECT_EQ(listed.value().events.value("primary").size(), 2);
    EXPECT_TRUE(listed.value().failedCalendarIds.isEmpty());
    EXPECT_EQ(peer.renewals(), 1);
    EXPECT_EQ(peer.requests().constLast().authorization, QByteArray("Bearer renewed-1"));
    // The renewed token went into the container's own preference record.
    ASSERT_TRUE(test::spinUntil([&] {
        const state::AsyncValue<LocalPrefEntity> prefs = providers->read(localPrefControllerProvider);
        const LocalPrefEntity *record = prefs.valueOrNull();
        return record && record->calendarOAuths && !record->calendarOAuths->isEmpty()
               && integrations::TokenRecord::fromJson(record->calendarOAuths->first().accessToken).data
                      == QStringLiteral("renewed-1");
    }, 5s));

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    test::restoreProgramServices(previousRoot);
}

// Signed out, the program's calendar list and home pane show the demonstration calendars
// and events, the events moved to the present day; neither a load nor a change reaches a
// calendar service, and nothing is written to the local cache.
TEST(CalendarStart, SignedOutTheDemonstrationCalendarsAndEventsShowMovedToTodayAndNothingLeaves)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));
    test::GoogleCalendarPeer google;
    test::GraphCalendarPeer graph;
    CalendarEndpoints calendarRoots;
    calendarRoots.googleApi = google.baseUrl();
    calendarRoots.microsoftGraph = graph.graphRoot();
    setCalendarEndpoints(calendarRoots);
    setGoogleBatchBaseUrl(google.baseUrl());
    signedInNotifier().setValue(false);
    // The database is the process's: what an earlier test cached stays, and must stay as it is.
    const QStringList cacheKeys{QString::fromLatin1(kCalendarsCacheKey), QString::fromLatin1(kCalendarEventsCacheKey)};
    test::runAsync(db::appDatabase().flushCacheEntries());
    const QList<db::CacheEntry> cachedBefore = test::runAsync(db::appDatabase().readCacheEntries(cacheKeys));

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);
    state::ProviderContainer *providers = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        startup::AppContainer *container = test::runningContainer(gate);
        if (!container || !container->providers().read(localPrefControllerProvider).valueOrNull())
            return false;
        providers = &container->providers();
        return true;
    }, 20s)) << qPrintable(gate->splash()->failureText());
    ASSERT_FALSE(signedInNotifier().value());

    const auto calendars = providers->notifier(calendarListControllerProvider);
    const Result<std::optional<QStringList>> loaded = test::runAsync(calendars->loadCalendars());
    ASSERT_FALSE(loaded.isFailure());
    EXPECT_EQ(calendars->calendars().keys(), (QStringList{QString::fromLatin1(kDemoGoogleCalendarAccount),
                                                           QString::fromLatin1(kDemoMicrosoftCalendarAccount)}));

    const auto pane = providers->notifierIfExists(calendarEventListControllerProvider(TabType::home));
    ASSERT_TRUE(pane) << "the program keeps the home pane's events";
    const UnitResult shown = test::runAsync(
        pane->loadCalendarEvents(flattenedCalendars(calendars->calendars()), true, QDateTime::currentDateTime()));
    ASSERT_FALSE(shown.isFailure());
    const EventList events = pane->events();
    ASSERT_FALSE(events.isEmpty());

    // Every demonstration event is its asset's event moved by the sample offset.
    QFile asset(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets/mock/calendar/google/events/maya.lindqvist@gmail.com.json"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
    int compared = 0;
    bool outlook = false;
    for (const QJsonValue &value : QJsonDocument::fromJson(asset.readAll()).array()) {
        const QJsonObject item = value.toObject();
        const QString stored = item.value("start").toObject().value("dateTime").toString();
        if (stored.isEmpty())
            continue;
        for (const EventEntity &event : events) {
            outlook = outlook || event.calendarType == CalendarEntityType::microsoft;
            if (eventId(event) == item.value("id").toString()) {
                EXPECT_EQ(eventStartAt(event), shiftSampleDate(QDateTime::fromString(stored, Qt::ISODate)))
                    << qPrintable(stored);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_TRUE(outlook);

    // A change signed out (of an event that does not repeat, which asks no scope) shows at
    // once and is written nowhere.
    const auto single = std::find_if(events.cbegin(), events.cend(), [](const EventEntity &event) {
        return !recurrenceRule(event) && !eventSeriesId(event);
    });
    ASSERT_NE(single, events.cend());
    const UnitResult removed = test::runAsync(saveOrDeleteEventWithUndo(*providers, false, std::nullopt, *single,
                                                                        eventEndAt(*single), eventStartAt(*single),
                                                                        TabType::home));
    EXPECT_FALSE(removed.isFailure());
    const EventList afterDelete = pane->events();
    EXPECT_TRUE(std::any_of(afterDelete.cbegin(), afterDelete.cend(), [&](const EventEntity &event) {
        return eventId(event) == eventId(*single) && eventIsCancelled(event);
    }));
    test::spin(300ms);
    EXPECT_TRUE(google.requests().isEmpty());
    EXPECT_TRUE(graph.requests().isEmpty());
    test::runAsync(db::appDatabase().flushCacheEntries());
    const QList<db::CacheEntry> cached = test::runAsync(db::appDatabase().readCacheEntries(cacheKeys));
    EXPECT_EQ(cached, cachedBefore);

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    setCalendarEndpoints({});
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}
