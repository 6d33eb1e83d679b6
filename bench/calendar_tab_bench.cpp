// Frames of an event dragged in the program's calendar tab over a week of 1,000 events
// (the signed-out program, its tab's event list given 1,000 events of this week): each frame is one mouse move handled by
// the tab's calendar plus a paint of what it shows, either the drag layer alone (what a
// frame repaints) or the whole calendar with its 1,000 tiles (the worst frame). Printed
// beside an 8 ms frame and beside a plain QWidget of the same size that paints 1,000
// rectangles.
// Run with --benchmark_repetitions=N to take the fastest of N.

#include "app/core/asset_bundle.h"
#include "app/core/startup/app_container.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/google/batch_requests.h"
#include "app/db/app_database.h"
#include "app/db/database_file.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/integrations/service_endpoints.h"
#include "app/features/auth/integrations/token_refresh.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "engine/plugin_registrar.h"
#include "tests/peers/google_calendar/google_calendar_peer.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <map>
#include <memory>

using namespace quorin;
using namespace quorin::calendar_engine;

namespace {

// Runs the event loop in slices of about 5 ms until `done` holds or `ms` have passed. `done` is
// asked once more at the end, so a condition met in the last slice still counts; it must bear
// being called repeatedly. One that is never true makes this a plain wait.
template<typename Done>
bool spinUntil(Done done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        // A nested loop, ended by its timer, delivers timers, queued calls and replies while
        // waiting without keeping the processor busy.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The running program with its calendar tab open, set up once and then driven by mouse events.
// Members are destroyed in reverse order, so the window goes before the peer that answers its
// requests. `gate` and `screen` are plain pointers that this struct does not delete; main deletes
// the gate.
struct Tab {
    test::TempHome home;
    test::GoogleCalendarPeer peer;
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    calendar_view::CalendarScreen *screen = nullptr;
    // Stays false when the constructor gives up early; tab() then hands out null, because `screen`
    // may be null as well.
    bool ready = false;

    Tab()
    {
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // Nothing reaches a calendar service: the peer answers whatever is asked.
        CalendarEndpoints roots;
        roots.googleApi = peer.baseUrl();
        setCalendarEndpoints(roots);
        setGoogleBatchBaseUrl(peer.baseUrl());

        signedInNotifier().setValue(false);
        ui::installRootHost(&window);
        window.resize(1280, 720);
        modules = root::appModules();
        gate = root::createAppRoot(modules, &window);
        // Hooks get a function that looks up the container at each call. The guard turns null once
        // the gate is deleted, so a late call gets null and not a dangling pointer.
        QPointer<root::SplashGate> guard(gate);
        startup::AppStart start{plugins, &window, &owner, [guard]() -> startup::AppContainer * {
                                    return guard ? guard->currentContainer() : nullptr;
                                }};
        for (const startup::AppModule &module : modules)
            for (const auto &hook : module.onStart)
                hook(start);
        window.pushPage(gate, QStringLiteral("root"));
        window.show();
        // Up to 20 seconds for the gate to run with a live container whose local preference has
        // loaded. A timeout leaves `ready` false.
        if (!spinUntil([&] {
                startup::AppContainer *container = gate->currentContainer();
                return gate->phase() == root::SplashGate::Phase::running && container && !container->isDisposed()
                       && container->providers().read(localPrefControllerProvider).valueOrNull();
            }, 20000))
            return;
        currentShellNotifiers()->currentTab.setValue(TabType::calendar);
        // The demonstration calendars and events of the signed-out program.
        if (!spinUntil([&] {
                // Cleared on each try, so a screen found earlier that has since been hidden or
                // deleted is not kept. The events must not be empty, since the first one is the
                // model for the copies below.
                screen = nullptr;
                for (calendar_view::CalendarScreen *found : window.findChildren<calendar_view::CalendarScreen *>())
                    if (found->isVisible())
                        screen = found;
                return screen && screen->mainView() && screen->mainView()->pager()
                       && !screen->dataSource().events().isEmpty();
            }, 20000))
            return;
        // 1,000 events of this week (Monday to Sunday) from 7:00, 15 to 120 minutes each, in
        // the calendar of a shown event, published by the tab's event list.
        const EventEntity model = screen->dataSource().events().first();
        const QDate today = QDate::currentDate();
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 1 - 3 = -2
        // days, a Sunday 6.
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        QList<EventEntity> week;
        for (int i = 0; i < 1000; ++i) {
            // Event 10 falls on day 3, Thursday, at slot 370 % 56 = 34, which is 510 minutes after
            // 7:00 or 15:30, and lasts 45 minutes. The latest start is 20:45, so no event crosses
            // midnight. Day, start and length repeat every 56 events, so 17 or 18 events share
            // each place and crowd the columns.
            const QDateTime begins =
                QDateTime(monday.addDays(i % 7), QTime(7, 0)).addSecs(qint64((i * 37) % 56) * 15 * 60);
            EventChanges changes;
            changes.id = QStringLiteral("bench-%1").arg(i);
            changes.title = QStringLiteral("Meeting %1").arg(i);
            changes.start = begins;
            changes.end = begins.addSecs((15 + (i % 8) * 15) * 60);
            changes.isAllDay = false;
            // The model may belong to a series; the copies drop that, so each stands as a single
            // event on its own day.
            changes.removeRecurrence = true;
            changes.clearRecurringEventId = true;
            week.append(copyWith(model, changes));
        }
        startup::AppContainer *container = gate->currentContainer();
        const auto controller = container->providers().notifier(calendarEventListControllerProvider(TabType::calendar));
        controller->setEvents(true, week, QDateTime::currentDateTime());
        ready = spinUntil([&] { return screen->dataSource().events().size() >= 1000; }, 5000);
        if (!ready) {
            // The list merges by account; the tab's own items are what the frames paint.
            std::fprintf(stderr, "the event list kept %d events; the tab's items are set directly\n",
                         int(screen->dataSource().events().size()));
            // The count is read straight after this call with no waiting, so the new items have to
            // be in events() by the time it returns.
            screen->dataSource().setEvents(week);
            ready = screen->dataSource().events().size() >= 1000;
        }
        // The first paints done before the frames are measured.
        spinUntil([] { return false; }, 500);
    }

    CalendarViewWidget &view() { return *screen->mainView(); }
    CalendarPageWidget &page() { return *view().pager()->currentPage(); }
    // Delivers a mouse event to the page in page coordinates. sendEvent() returns only after the
    // handlers have run, so their cost falls inside the measured frame. A move carries no button
    // of its own; a held one is passed in `buttons`.
    void send(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, page().mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(&page(), &event);
    }
    // The page point in the middle of day `column`, `minutes` after midnight, with one slot per
    // hour. On a page 700 wide with 7 dates, column 3 gives x = 350; 570 minutes lie 9.5 slots
    // below the body's top, less the scroll offset. The lower bound of 1 avoids a division by zero
    // without dates.
    QPointF at(int column, double minutes)
    {
        const PageProbe p = probePage(page());
        return QPointF(p.width() / double(std::max<qsizetype>(1, p.dates().size())) * (column + 0.5),
                       p.bodyTop() + minutes / 60 * p.slotSize() - p.scrollOffset);
    }
    // The centre, in page coordinates, of the first tile that is at least 20 high and lies in view
    // with a margin of 10. Without one it is the point (0, 0), and the caller notices by finding
    // no dragged item.
    QPointF tileCentre()
    {
        const PageProbe p = probePage(page());
        if (!p.layout)
            return {};
        for (const PlacedItem &placed : p.layout->items) {
            if (!placed.item || !placed.tile || placed.tile->rect.height() < 20)
                continue;
            const QRectF shown = placed.tile->rect.translated(0, p.bodyTop() - p.scrollOffset);
            if (shown.top() < p.bodyTop() + 10 || shown.bottom() > p.height() - 10)
                continue;
            // Tiles can cover each other, so the press must hit this very item. itemAt() takes the
            // unscrolled tile coordinates, unlike the returned point.
            const std::optional<PlacedItem> hit = p.itemAt(placed.tile->rect.center());
            if (hit && hit->item && *hit->item == *placed.item)
                return shown.center();
        }
        return {};
    }
};

std::unique_ptr<Tab> g_tab;

// Builds the tab on first use and shares it between the benchmarks. A failed set-up is kept and
// not tried again, so later calls return null at once.
Tab *tab()
{
    if (!g_tab)
        g_tab = std::make_unique<Tab>();
    return g_tab->ready ? g_tab.get() : nullptr;
}

// One drag frame: a move to the next slot, then a paint of `what`.
void dragFrames(benchmark::State &state, bool whole)
{
    Tab *t = tab();
    if (!t) {
        state.SkipWithError("the calendar tab did not show the 1,000 events");
        return;
    }
    const QPointF start = t->tileCentre();
    t->send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves far enough to turn the press into a drag. The check that follows keeps the loop from
    // timing moves that drag nothing.
    t->send(QEvent::MouseMove, start + QPointF(0, 20), Qt::LeftButton);
    if (!t->view().interaction()->itemDrag().draggedItem) {
        state.SkipWithError("no item is dragged");
        return;
    }
    QWidget *painted = whole ? static_cast<QWidget *>(&t->view()) : t->view().interaction()->previewLayers();
    QImage image(painted->size(), QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    for (auto _ : state) {
        // Frame 10 goes to column 3 at 540 + 70 = 610 minutes, 10:10. The times stay between 9:00
        // and 12:59 while the column changes every frame.
        t->send(QEvent::MouseMove, t->at(frame % 7, 9 * 60 + (frame * 7) % 240), Qt::LeftButton);
        image.fill(Qt::transparent);
        painted->render(&image);
        ++frame;
    }
    // Counts the events in the data source, not the tiles painted in a frame.
    state.counters["tiles"] = double(t->screen->dataSource().events().size());
    // Dropped where it was picked up: no write.
    t->send(QEvent::MouseMove, start, Qt::LeftButton);
    // The library may call this function several times, and each call presses anew, so the drag
    // must be over and its queued work done before returning.
    t->send(QEvent::MouseButtonRelease, start, Qt::NoButton);
    QCoreApplication::processEvents();
}

void BM_TabDragFrame(benchmark::State &state) { dragFrames(state, false); }
BENCHMARK(BM_TabDragFrame)->Unit(benchmark::kMillisecond);

void BM_TabDragFrameWholeCalendar(benchmark::State &state) { dragFrames(state, true); }
BENCHMARK(BM_TabDragFrameWholeCalendar)->Unit(benchmark::kMillisecond);

// The plain way: one widget of the calendar's size painting 1,000 opaque rectangles of
// about a crowded tile's size, nothing else.
class PlainRectangles : public QWidget {
public:
    // The colours are made up front so that painting measures the fills alone.
    PlainRectangles()
    {
        for (int i = 0; i < 1000; ++i)
            m_colors.append(QColor::fromHsv(i * 47 % 360, 160, 200));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int column = width() / 7;
        for (int i = 0; i < 1000; ++i) {
            // A tile's share of a crowded day column: a twelfth of its width, 15 to 120 minutes.
            const int top = 40 + ((i * 37) % 56) * 12 + m_frame % 3;
            // At a width of 1000 a column is 142 and a twelfth of it 11: rectangle 100 sits at 2 *
            // 142 + 2 * 11 = 306, is 10 wide and 12 + 4 * 12 = 60 high.
            const int left = column * (i % 7) + (i / 7 % 12) * (column / 12);
            painter.fillRect(QRect(left, top, column / 12 - 1, 12 + (i % 8) * 12), m_colors.at(i));
        }
        ++m_frame;
    }

private:
    QList<QColor> m_colors;
    int m_frame = 0;
};

void BM_PlainWidgetFrame(benchmark::State &state)
{
    // May build the whole program, which happens before the timed loop. If that failed, a fixed
    // size still lets the plain figure be measured.
    Tab *t = tab();
    PlainRectangles plain;
    plain.resize(t ? t->view().size() : QSize(1000, 660));
    QImage image(plain.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        plain.render(&image);
    }
}
BENCHMARK(BM_PlainWidgetFrame)->Unit(benchmark::kMillisecond);

// Prints the usual table and keeps the fastest repetition of each benchmark for main's summary:
// 5.2, 4.9 and 5.0 leave 4.9. Aggregates such as the mean, and failed runs, are left out.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> msPerRun;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            // Given in the benchmark's own unit. Those here all register milliseconds, so nothing
            // is converted; one in another unit would need it.
            const double value = run.GetAdjustedRealTime();
            const auto found = msPerRun.find(name);
            if (found == msPerRun.end() || value < found->second)
                msPerRun[name] = value;
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Set before any date is made, because the week and its 7:00 starts are in local time.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::light);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double budget = 8;
    const auto plain = reporter.msPerRun.find("BM_PlainWidgetFrame");
    // A benchmark that was filtered out or failed has no entry and gets no line; the comparison is
    // added only if the plain widget ran.
    for (const char *name : {"BM_TabDragFrame", "BM_TabDragFrameWholeCalendar"}) {
        const auto found = reporter.msPerRun.find(name);
        if (found == reporter.msPerRun.end())
            continue;
        std::printf("%-30s %8.3f ms, %.2f of the %.0f ms frame", name, found->second, found->second / budget, budget);
        if (plain != reporter.msPerRun.end())
            std::printf(", %.2f x a plain widget painting 1,000 rectangles (%.3f ms)", found->second / plain->second,
                        plain->second);
        std::printf("\n");
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    // Widgets must go while the QApplication lives, and a global would outlast it. Pages above the
    // root are closed first, then the gate goes while the window, modules and owner in Tab still
    // exist, and Tab goes last.
    if (g_tab) {
        while (g_tab->window.routes().size() > 1)
            g_tab->window.pop();
        delete g_tab->gate;
        g_tab.reset();
    }
    return 0;
}
