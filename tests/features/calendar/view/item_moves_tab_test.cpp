// An event of the program's calendar tab dragged to another day and resized with the
// mouse, signed out (the demonstration events, changed in memory and written nowhere) and
// signed in (written to the local Google Calendar peer).

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/google/batch_requests.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/integrations/integration_prefs.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/editor/dialog/event_editor.h"
#include "app/features/calendar/editor/event/event_popup.h"
#include "app/features/calendar/editor/event/event_popup_model.h"
#include "app/features/calendar/engine/interaction/page_interaction.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/ui/design_system.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/async_test.h"
#include "tests/support/program_services.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_calendar_home.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::calendar_engine;
using namespace std::chrono_literals;

namespace {

// Starts the program in a temporary home, works its calendar tab with mouse events and checks what
// is kept afterwards. Program holds the window and the pointers that start() fills in, so start()
// has to succeed before page(), tile() or shown() is called. dragAndResize() picks a tile with
// tile(), moves it, stretches it, confirms both changes through shown() and leaves the event's id
// in lastId. The two editing tests point the global endpoints at a local peer before starting,
// then count the requests it received; the last test opens the event popup and the editor.
const QString kAccount = QStringLiteral("ada@example.com");

// The program started in a temporary home, its calendar tab shown.
struct Program {
    // Members are destroyed in reverse order, so the temporary home outlasts the window, plugins
    // and modules declared after it.
    test::TempHome home;
    // Read when Program is constructed, before start() replaces the root, so that the destructor
    // can put it back.
    QString previousRoot = AssetBundle::instance().root();
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    // Owned here and deleted by the destructor; providers and screen below are only borrowed and
    // stay null until start() finds them.
    root::SplashGate *gate = nullptr;
    state::ProviderContainer *providers = nullptr;
    calendar_view::CalendarScreen *screen = nullptr;

    // The ASSERT macros return from this function only, so each caller has to look at
    // HasFatalFailure() before going on.
    void start(bool signedIn)
    {
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil([&] {
            startup::AppContainer *container = signedIn ? test::signedInContainer(gate) : test::runningContainer(gate);
            // The container and the stored preferences arrive asynchronously; returning false
            // keeps the wait polling until both are there.
            if (!container || !container->providers().read(localPrefControllerProvider).valueOrNull())
                return false;
            providers = &container->providers();
            return true;
        }, 20s));
        currentShellNotifiers()->currentTab.setValue(TabType::calendar);
        ASSERT_TRUE(test::spinUntil([&] {
            // Cleared on each poll, so a screen seen earlier but no longer visible is not kept.
            screen = nullptr;
            for (calendar_view::CalendarScreen *found : window.findChildren<calendar_view::CalendarScreen *>())
                if (found->isVisible())
                    screen = found;
            // The events are awaited too, because tile() has nothing to pick from without them.
            return screen && screen->mainView() && screen->mainView()->pager() && !screen->dataSource().events().isEmpty();
        }, 20s));
    }

    // The body runs before the members are destroyed, so the routes are popped and the gate is
    // deleted while the window, plugins and owner still exist. If start() gave up early the gate
    // may be null, which delete accepts.
    ~Program()
    {
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
    }

    // Asks the pager each time instead of keeping a pointer, as the current page can change; needs
    // the screen that start() sets.
    CalendarPageWidget &page() { return *screen->mainView()->pager()->currentPage(); }

    // A timed event that does not repeat, whose tile is whole on the page with an hour's
    // room below it and topmost at its centre and bottom edge, and whose place one day
    // later, an hour longer, is free (so that the resize takes hold of this tile again); in
    // page coordinates, with its event.
    std::optional<std::pair<QRectF, EventEntity>> tile()
    {
        // The page scrolled through the day, from the morning, whatever the hour the test
        // runs at and the zone the sample's moments fall in; on a loaded machine the events
        // and their layout may still be on their way.
        std::optional<std::pair<QRectF, EventEntity>> found;
        test::spinUntil([&] {
            // Eight stops three hours apart: 7:30, 10:30 and so on to 22:30, then 1:30 and 4:30
            // through the remainder by 24. The date stays that of the page's first day.
            for (int hour = 7; hour < 7 + 24 && !found; hour += 3) {
                page().scrollToTime(QDateTime(page().dates().first().date(), QTime(hour % 24, 30)));
                // Lets the scroll take effect before laidOutTile() reads the page's geometry.
                QCoreApplication::processEvents();
                found = laidOutTile();
            }
            return found.has_value();
        }, 10s);
        return found;
    }

    // One pass over the layout as it stands, without waiting or scrolling; returns the first tile
    // that meets every condition, or nothing, in which case tile() scrolls on.
    std::optional<std::pair<QRectF, EventEntity>> laidOutTile()
    {
        const PageProbe p = probePage(page());
        if (!p.layout)
            return std::nullopt;
        for (const PlacedItem &placed : p.layout->items) {
            if (!placed.item || !placed.tile || placed.tile->rect.height() < 30 || placed.item->isAllDay)
                continue;
            const QRectF r = placed.tile->rect;
            // Layout rectangles ignore scrolling and the area above the body. A tile at 600 with
            // the body at 60 and a scroll offset of 400 is seen at 260, which is where the mouse
            // has to go.
            const QRectF shown = r.translated(0, p.bodyTop() - p.scrollOffset);
            // Pixels per hour: slots of 40 px for 30 minutes give 80.
            const double hour = p.slotSize() * 60.0 / p.minutesPerSlot();
            // Besides the room above and below, the right edge must lie within the first six
            // sevenths of the width, which leaves a seven-day page a column to move into.
            if (shown.top() < p.bodyTop() + 10 || shown.bottom() + hour > p.height() - 40
                || shown.right() > p.width() * 6 / 7)
                continue;
            // Events can overlap, and a press takes hold of whatever lies on top. The hit test
            // works on the layout rectangle r, not on the scrolled one.
            const auto topmost = [&](QPointF at) {
                const std::optional<PlacedItem> hit = p.itemAt(at);
                return hit && hit->item && *hit->item == *placed.item;
            };
            if (!topmost(r.center()) || !topmost(QPointF(r.center().x(), r.bottom() - 2)))
                continue;
            const double column = p.width() / double(p.dates().size());
            bool free = true;
            // Probes the next column every 5 px, from the tile's top to an hour below its bottom.
            // Finding the same item there does not count as occupied.
            for (double y = r.top() + 1; free && y <= r.bottom() + hour; y += 5) {
                const std::optional<PlacedItem> hit = p.itemAt(QPointF(r.center().x() + column, y));
                free = !hit || !hit->item || *hit->item == *placed.item;
            }
            if (!free)
                continue;
            const QVariant object = placed.item->data;
            const EventEntity *event = screen->dataSource().eventOf(object);
            if (!event || recurrenceRule(*event) || eventSeriesId(*event))
                continue;
            // The event is copied into the pair, so it still holds the original times after the
            // drag has changed the list.
            return std::make_pair(shown, *event);
        }
        return std::nullopt;
    }

    // Looks in the controller's list, not at the tiles, so a change counts once it is kept there;
    // a cancelled event is treated as missing.
    std::optional<EventEntity> shown(const QString &id)
    {
        const auto controller = providers->notifier(calendarEventListControllerProvider(TabType::calendar));
        for (const EventEntity &event : controller->events())
            if (eventId(event) == id && !eventIsCancelled(event))
                return event;
        return std::nullopt;
    }

    // Drags the event's tile one day column to the right, then its bottom edge one hour
    // down; checks each write as the controller keeps it.
    void dragAndResize()
    {
        const std::optional<std::pair<QRectF, EventEntity>> found = tile();
        ASSERT_TRUE(found) << "no whole tile of a plain timed event on the page";
        const auto &[rect, event] = *found;
        const QString id = eventId(event).value_or(QString());
        const QDateTime start = eventStartAt(event);
        const QDateTime end = eventEndAt(event);
        const PageProbe p = probePage(page());
        const double column = p.width() / double(p.dates().size());
        const QPoint grab = rect.center().toPoint();
        QTest::mouseMove(&page(), grab);
        QTest::mousePress(&page(), Qt::LeftButton, Qt::NoModifier, grab);
        // Eight moves instead of one jump, so the page sees a drag in progress: a column of 100 px
        // gives offsets of 12, 25, 37 and so on to 100.
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(&page(), grab + QPoint(int(column * step / 8), 0));
        QTest::mouseRelease(&page(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(int(column), 0));
        ASSERT_TRUE(test::spinUntil([&] {
            const std::optional<EventEntity> moved = shown(id);
            return moved && eventStartAt(*moved).date() == start.date().addDays(1);
        }, 5s)) << "the event did not move to the next day";
        const std::optional<EventEntity> moved = shown(id);
        // The drag is purely sideways, yet the start snaps down to a quarter of an hour: 9:50
        // becomes 9:45, since 50 / 15 * 15 is 45.
        EXPECT_EQ(eventStartAt(*moved).time(), QTime(start.time().hour(), start.time().minute() / 15 * 15));
        EXPECT_EQ(eventStartAt(*moved).secsTo(eventEndAt(*moved)), start.secsTo(end));

        // The bottom edge of the tile on its new day, one hour down.
        const std::optional<std::pair<QRectF, EventEntity>> again = [&]() -> std::optional<std::pair<QRectF, EventEntity>> {
            // Gives the page time to lay the event out in its new column; the loop then finds the
            // tile by id, as its rectangle has changed.
            test::spin(200ms);
            const PageProbe q = probePage(page());
            for (const PlacedItem &placed : q.layout->items) {
                if (!placed.item || !placed.tile)
                    continue;
                const EventEntity *e = screen->dataSource().eventOf(placed.item->data);
                if (e && eventId(*e) == id)
                    return std::make_pair(placed.tile->rect.translated(0, q.bodyTop() - q.scrollOffset), *e);
            }
            return std::nullopt;
        }();
        ASSERT_TRUE(again);
        // Two pixels above the bottom, so the point is still inside the tile and near enough to
        // its edge to resize it.
        const QPoint edge(int(again->first.center().x()), int(again->first.bottom() - 2));
        // The pointer comes to rest on the edge (the hover that offers the resize).
        for (const QPoint &at : {edge - QPoint(0, 8), edge}) {
            QMouseEvent hover(QEvent::MouseMove, at, page().mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&page(), &hover);
        }
        // Checked before the press: without the resize cursor, the same gesture could move the
        // event instead.
        ASSERT_EQ(screen->mainView()->interaction()->currentPageInteraction()->cursorKind(), QStringLiteral("resizeDown"));
        QTest::mousePress(&page(), Qt::LeftButton, Qt::NoModifier, edge);
        const int hour = int(std::lround(probePage(page()).slotSize() * 60.0 / probePage(page()).minutesPerSlot()));
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(&page(), edge + QPoint(0, hour * step / 6));
        QTest::mouseRelease(&page(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(0, hour));
        // Compares with the original length, which the move has left unchanged, so only the resize
        // can satisfy this wait.
        ASSERT_TRUE(test::spinUntil([&] {
            const std::optional<EventEntity> resized = shown(id);
            return resized && eventStartAt(*resized).secsTo(eventEndAt(*resized)) > start.secsTo(end);
        }, 5s)) << "the resize was not kept";
        const std::optional<EventEntity> resized = shown(id);
        EXPECT_EQ(eventStartAt(*resized), eventStartAt(*moved));
        EXPECT_EQ(eventEndAt(*resized).time().minute() % 15, 0);
        // The end snaps to a quarter of an hour, so an hour's drag may add anything from 45 to 75
        // minutes.
        EXPECT_NEAR(double(eventEndAt(*moved).secsTo(eventEndAt(*resized))), 3600.0, 15 * 60.0);
        lastId = id;
    }
    // Set as the last step of dragAndResize(), so it names an event only when every ASSERT before
    // it has held.
    QString lastId;
};

} // namespace

// Signed out the demonstration events change in memory: nothing reaches a calendar
// service.
TEST(CalendarTabEditing, SignedOutADraggedAndResizedEventChangesInMemoryOnly)
{
    test::GoogleCalendarPeer google;
    CalendarEndpoints roots;
    roots.googleApi = google.baseUrl();
    setCalendarEndpoints(roots);
    // Batch requests have a base URL of their own, so both settings must point at the peer for its
    // request list to show all calendar traffic.
    setGoogleBatchBaseUrl(google.baseUrl());
    {
        // The inner scope ends the program before the endpoints go back to the real services and
        // before the peer is destroyed.
        Program program;
        program.start(false);
        if (HasFatalFailure())
            return;
        program.dragAndResize();
        // A request sent late would still arrive within this pause and fail the check below.
        test::spin(300ms);
        EXPECT_TRUE(google.requests().isEmpty());
    }
    setCalendarEndpoints({});
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
}

// Signed in the moved and resized event is written to the calendar's service.
TEST(CalendarTabEditing, SignedInADraggedAndResizedEventIsWrittenToTheService)
{
    test::GoogleCalendarPeer peer;
    peer.setAccessToken(QStringLiteral("ya29.first"));
    peer.setRefreshToken(QStringLiteral("refresh-1"));
    peer.keepStore(true);
    peer.setCalendarList(QJsonArray{QJsonObject{{"id", "primary"},
                                                {"summary", "Ada"},
                                                {"accessRole", "owner"},
                                                {"backgroundColor", "#4285f4"},
                                                {"foregroundColor", "#ffffff"}}});
    // Events around this week, from 9:00 on every other day, an hour each: each has a free
    // day after it to be moved to.
    QJsonArray events;
    const QDate today = QDate::currentDate();
    // Eight events, with ids e0, e2 and so on to e14. They begin at 9:00 local time and are sent
    // in UTC, so they show at 9:00 in whatever zone the test runs.
    for (int day = -7; day <= 7; day += 2) {
        const QDateTime begins(today.addDays(day), QTime(9, 0));
        events.append(QJsonObject{{"id", QStringLiteral("e%1").arg(day + 7)},
                                  {"summary", QStringLiteral("Stand-up %1").arg(day + 7)},
                                  {"status", "confirmed"},
                                  {"start", QJsonObject{{"dateTime", begins.toUTC().toString(Qt::ISODate)}}},
                                  {"end", QJsonObject{{"dateTime", begins.addSecs(3600).toUTC().toString(Qt::ISODate)}}}});
    }
    peer.setEvents("primary", events);
    test::pointGoogleServicesAt(peer.baseUrl());
    {
        Program program;
        // Has to come after Program is constructed, which sets up the temporary home, and before
        // start(), which needs the stored account.
        test::storeSignedInHomeWithCalendarAccount(kAccount);
        program.start(true);
        if (HasFatalFailure())
            return;
        program.dragAndResize();
        // One write for the move and one for the resize. The wait accepts two or more, and the
        // count below then insists on exactly two, so the steps in the middle of a drag must not
        // write.
        ASSERT_TRUE(test::spinUntil([&] { return peer.writes() >= 2; }, 10s)) << qPrintable(peer.requestLines().join("\n"));
        QStringList writes;
        for (const QString &line : peer.requestLines())
            if (!line.startsWith(QLatin1String("GET")))
                writes.append(line);
        EXPECT_EQ(writes.size(), 2) << qPrintable(writes.join("\n"));
        for (const QString &line : writes)
            EXPECT_TRUE(line.endsWith(QStringLiteral("calendars/primary/events/") + program.lastId)) << qPrintable(line);
        // The service keeps what the screen shows.
        QJsonObject stored;
        for (const QJsonValue &value : peer.storedEvents("primary"))
            if (value.toObject().value("id").toString() == program.lastId)
                stored = value.toObject();
        const std::optional<EventEntity> shown = program.shown(program.lastId);
        ASSERT_TRUE(shown);
        // QDateTime equality compares moments, so a stored time in UTC equals the same time in the
        // local zone.
        EXPECT_EQ(QDateTime::fromString(stored.value("end").toObject().value("dateTime").toString(), Qt::ISODate),
                  eventEndAt(*shown));
        while (program.window.routes().size() > 1)
            program.window.pop();
    }
    // These settings are global and would reach later tests, so they are reset once the program
    // that used them is gone.
    setCalendarEndpoints({});
    setGoogleBatchBaseUrl(QUrl(QStringLiteral("https://gmail.googleapis.com")));
    integrations::setIntegrationPrefs(nullptr);
    integrations::setServiceEndpoints({});
    integrations::resetCredentialsCache();
}

// The calendar tab opens what the program hands it: a tap on an event shows that event's
// popup, and the new-event button of a narrow tab opens the event editor.
TEST(CalendarTabEditing, ATappedEventOpensItsPopupAndTheNewEventButtonTheEditor)
{
    Program program;
    program.start(false);
    if (HasFatalFailure())
        return;
    // The sign-in dialog a signed-out start opens goes first.
    while (program.window.routes().size() > 1)
        program.window.pop();
    // The rectangle is already in page coordinates, so its centre can be clicked without
    // conversion.
    const std::optional<std::pair<QRectF, EventEntity>> found = program.tile();
    ASSERT_TRUE(found);
    QTest::mouseClick(&program.page(), Qt::LeftButton, Qt::NoModifier, found->first.center().toPoint());
    // The argument is a null pointer that carries only the widget type to look for. The lambda
    // polls for up to five seconds and returns null if no widget of that type becomes visible.
    const auto visible = [&](auto *type) -> decltype(type) {
        using Widget = std::remove_pointer_t<decltype(type)>;
        decltype(type) shown = nullptr;
        test::spinUntil([&] {
            for (Widget *widget : program.window.findChildren<Widget *>())
                if (widget->isVisible())
                    shown = widget;
            return shown != nullptr;
        }, 5s);
        return shown;
    };
    event_popup::EventPopup *popup = visible(static_cast<event_popup::EventPopup *>(nullptr));
    ASSERT_TRUE(popup) << "no popup for " << qPrintable(eventTitle(found->second).value_or(QString()));
    // An event without a title gives an empty string on both sides of the check, since value_or()
    // fills in for it.
    EXPECT_EQ(popup->model()->values().title, eventTitle(found->second).value_or(QString()));
    // Pictures are saved only when the environment variable names a folder; an ordinary run skips
    // this and the pause before it.
    if (const QString folder = qEnvironmentVariable("QUORIN_CALENDAR_SCREENS"); !folder.isEmpty()) {
        test::spin(300ms);
        program.window.grab().save(folder + QStringLiteral("/calendar-event-popup.png"));
    }

    // The popup is closed first, so the editor opens over the bare tab.
    while (program.window.routes().size() > 1)
        program.window.pop();
    test::spin(200ms);

    // Only the screen is narrowed, not the window; at 440 px the tab shows its floating button,
    // which the next line waits for.
    program.screen->resize(440, program.screen->height());
    ASSERT_TRUE(test::spinUntil([&] { return program.screen->floatingButton()->isVisible(); }, 5s));
    // Calls the button's handler directly, so this step does not depend on where the button lies.
    program.screen->floatingButton()->onTap();
    EXPECT_TRUE(visible(static_cast<event_editor::EventEditor *>(nullptr)));
    if (const QString folder = qEnvironmentVariable("QUORIN_CALENDAR_SCREENS"); !folder.isEmpty()) {
        test::spin(300ms);
        program.window.grab().save(folder + QStringLiteral("/calendar-new-event-editor.png"));
    }
}
