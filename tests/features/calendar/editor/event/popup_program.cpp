/*
 * Runs the whole program against a local Google Calendar peer so that popup tests start from a
 * signed-in window with events already loaded. The constructor prepares the peer and the stored
 * session, starts the program, then waits in turn for sign-in, calendars and the events around 15
 * December 2026. A step that fails leaves a reason in m_failure and m_providers null, so started()
 * must be checked before providers() or shownEvent() is used. Tests then read the list through
 * shownEvent() and the requests through writes(), both evaluated afresh on each call. The
 * destructor takes the window's routes down and restores the process-wide services.
 */
#include "tests/features/calendar/editor/event/popup_program.h"

#include "app/core/asset_bundle.h"
#include "app/ui/design_system.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/google/batch_requests.h"
#include "app/db/app_database.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/contacts.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "tests/support/async_test.h"
#include "tests/support/program_services.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/build_paths.h"

#include <QDate>

using namespace std::chrono_literals;

namespace quorin::test {

namespace {

// Counts by path shape: POST calendars/<id>/events has three segments and matches, as does PATCH
// calendars/<id>/events/<id>. The size test must stay ahead of the at() calls, which need those
// indexes to exist.
bool isEventWrite(const GoogleCalendarPeer::Request &request)
{
    return request.method != QLatin1String("GET") && request.segments.size() >= 3
           && request.segments.at(0) == QLatin1String("calendars") && request.segments.at(2) == QLatin1String("events");
}

} // namespace

QJsonObject popupEventJson(const QString &id, const QString &summary, const QDateTime &start, int minutes,
                           const QJsonObject &extra)
{
    QJsonObject json{{"id", id},
                     {"summary", summary},
                     {"status", "confirmed"},
                     {"sequence", 0},
                     {"organizer", QJsonObject{{"email", kPopupAccount}, {"self", true}}},
                     {"start", QJsonObject{{"dateTime", start.toUTC().toString(Qt::ISODate)}, {"timeZone", "UTC"}}},
                     {"end", QJsonObject{{"dateTime", start.addSecs(60 * minutes).toUTC().toString(Qt::ISODate)},
                                         {"timeZone", "UTC"}}}};
    // Insertion replaces a key that is already there, whole and without merging: an `extra`
    // holding "start" must bring both its dateTime and its timeZone.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json.insert(it.key(), it.value());
    return json;
}

PopupProgram::PopupProgram(const QJsonArray &events)
{
    // Read before setRoot replaces it; the destructor hands this value back.
    m_previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));
    m_peer.setAccessToken(QStringLiteral("ya29.first"));
    m_peer.setRefreshToken(QStringLiteral("refresh-1"));
    m_peer.setCalendarList(QJsonArray{QJsonObject{{"id", kPopupAccount},
                                                  {"summary", "Ada"},
                                                  {"primary", true},
                                                  {"accessRole", "owner"},
                                                  {"backgroundColor", "#4285f4"},
                                                  {"foregroundColor", "#ffffff"}}});
    m_peer.setEvents(kPopupAccount, events);
    m_peer.keepStore(true);
    // Has to precede startProgram, so that the requests made during startup already go to the
    // peer.
    pointGoogleServicesAt(m_peer.baseUrl());
    storeSignedInHomeWithCalendarAccount(kPopupAccount);
    signedInNotifier().setValue(false);
    m_gate = startProgram(m_window, m_plugins, m_owner, m_modules);
    // Waits for the preference record as well as the container, because the code below
    // dereferences that record without another check.
    const bool up = spinUntil([&] {
        startup::AppContainer *container = signedInContainer(m_gate);
        if (!container || !container->providers().read(localPrefControllerProvider).valueOrNull())
            return false;
        m_providers = &container->providers();
        return true;
    }, 20s);
    if (!up) {
        m_failure = QStringLiteral("the program did not sign in: ") + m_gate->splash()->failureText();
        m_providers = nullptr;
        return;
    }
    // The account as connecting it leaves it, when the record read at the start did not
    // carry it yet.
    const auto prefs = m_providers->notifier(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs->state().valueOrNull();
    if (!record->calendarOAuths || record->calendarOAuths->isEmpty()) {
        auto storing = prefs->update({.calendarOAuths = QList<OAuthEntity>{storedGoogleCalendarAccount(kPopupAccount)}});
        (void)runAsync(std::move(storing), 10s);
    }
    const auto calendars = m_providers->notifier(calendarListControllerProvider);
    const Result<std::optional<QStringList>> loaded = runAsync(calendars->loadCalendars(), 20s);
    // A load that succeeds with no calendars also counts as a failure, since there would be
    // nothing to fetch events for.
    if (loaded.isFailure() || flattenedCalendars(calendars->calendars()).isEmpty()) {
        m_failure = QStringLiteral("the calendars did not load");
        m_providers = nullptr;
        return;
    }
    // The calendar tab loads the weeks it shows as soon as its calendars are known: once it
    // has, it is moved to the tests' week, as a person would before opening an event there.
    const QDateTime testWeek(QDate(2026, 12, 15), QTime(12, 0));
    for (calendar_view::CalendarScreen *screen : m_window.findChildren<calendar_view::CalendarScreen *>()) {
        spinUntil([&] { return screen->isLoaded(); }, 10s);
        screen->moveCalendarTo(testWeek);
    }
    // Same provider and tab as in shownEvent(). Waiting for this load here means the events can be
    // looked up as soon as the constructor returns.
    const auto tab = m_providers->notifier(calendarEventListControllerProvider(TabType::calendar));
    const UnitResult shown = runAsync(tab->loadCalendarEvents(flattenedCalendars(calendars->calendars()), false, testWeek),
                                      20s);
    if (shown.isFailure()) {
        m_failure = QStringLiteral("the events did not load");
        m_providers = nullptr;
        return;
    }
    m_peer.clear();
}

// The gate is deleted by hand while the window, plugins, owner and modules it was started with
// still exist; as members they are destroyed only after this body. It also works after a failed
// start, because m_gate is set before the first early return.
PopupProgram::~PopupProgram()
{
    closeRoutesAboveMain();
    // Pops whatever is still above the first route, and does nothing when one route is left.
    while (m_window.routes().size() > 1)
        m_window.pop();
    delete m_gate;
    restoreProgramServices(m_previousRoot);
}

std::optional<EventEntity> PopupProgram::shownEvent(const QString &id)
{
    const auto tab = m_providers->notifier(calendarEventListControllerProvider(TabType::calendar));
    // The first match wins and is returned as a copy, so a test has to call again to see a later
    // change.
    for (const EventEntity &event : tab->events()) {
        if (eventId(event) == id)
            return event;
    }
    return std::nullopt;
}

QList<GoogleCalendarPeer::Request> PopupProgram::writes() const
{
    QList<GoogleCalendarPeer::Request> found;
    for (const GoogleCalendarPeer::Request &request : m_peer.requests()) {
        if (isEventWrite(request))
            found << request;
    }
    return found;
}

QStringList PopupProgram::writeLines() const
{
    QStringList lines;
    for (const GoogleCalendarPeer::Request &request : writes())
        lines << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
    return lines;
}

bool PopupProgram::waitForWrites(int count, int ms)
{
    // `count` is a total, not an increase: with one write already recorded, waiting for 1 returns
    // at once and a second write needs 2. More writes than asked for also pass, so an exact number
    // has to be checked separately.
    return spinUntil([&] { return writes().size() >= count; }, std::chrono::milliseconds(ms));
}

void PopupProgram::closeRoutesAboveMain()
{
    const QList<ui::Route *> routes = m_window.routes();
    if (routes.size() < 2)
        return;
    ui::Route *main = routes.first();
    // With main, popup and menu open, this closes the menu and then the popup, and stops at main.
    // The null test ends the popping if no route is left on top.
    m_window.popUntil([main](ui::Route *top) { return top == main || top == nullptr; });
    spin(50ms);
}

} // namespace quorin::test
