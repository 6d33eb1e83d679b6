/*
 * Connects the calendar screen and the calendar pane to the helpers that paint items, answer taps,
 * move items and draw month cells. Each wiring function fills host records with callbacks, builds
 * the helpers from them, and installs a decorator that adds painters and handlers to a view
 * configuration. The helpers are owned by the closures that capture them, while the screen or pane
 * is held by a guarded pointer that is tested before use. Most values are read when a callback
 * runs, so theme, width and settings changes take effect without wiring again.
 */
#include "app/features/calendar/view/calendar_view_wiring.h"

#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_pane_tour.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_view_setup.h"
#include "app/features/calendar/view/event_preview_popup.h"
#include "app/features/calendar/view/event_tiles.h"
#include "app/features/calendar/view/item_moves.h"
#include "app/features/calendar/view/month_cells.h"
#include "app/features/calendar/view/pane_drag_preview.h"
#include "app/features/calendar/view/task_tiles.h"
#include "app/features/calendar/view/view_taps.h"
#include "app/ui/ui_globals.h"

#include <QPointer>
#include <QWindow>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

bool darkMode() { return ui::currentBrightness() == ui::Brightness::dark; }

QSize windowSizeOf(const QWidget *widget)
{
    const QWidget *top = widget ? widget->window() : nullptr;
    return top ? top->size() : QSize(1280, 720);
}

std::chrono::minutes minutesOr(std::optional<int> minutes) { return std::chrono::minutes(minutes.value_or(60)); }

// Positions between the host and its popups: the stored pixel ratio over the window's.
std::function<double()> pixelRatioFactorFor(QPointer<QWidget> host, state::ProviderContainer *container)
{
    // The settings are read on every call, so a zoom changed later is picked up. The container is
    // a plain pointer that nothing here keeps alive; it is touched only while the host still
    // exists, and must therefore live at least as long as the host.
    return [host, container] {
        if (!host || !container)
            return 1.0;
        const std::optional<CalendarLocalSettings> local = readLocalSettings(*container);
        return pixelRatioFactorOf(local ? local->devicePixelRatio : std::nullopt, host->devicePixelRatioF());
    };
}

// The events of the items under a "+N" label, as the preview card lists them.
QList<EventEntity> eventsOfItems(const QList<QVariant> &items,
                                 const std::function<std::optional<EventEntity>(const QVariant &)> &eventOf)
{
    QList<EventEntity> events;
    for (const QVariant &item : items) {
        // Items without an event are dropped, so the card can list fewer entries than the label
        // stood for.
        if (const std::optional<EventEntity> event = eventOf(item))
            events.append(*event);
    }
    return events;
}

} // namespace

void wireCalendarScreen(CalendarScreen &screen)
{
    // The callbacks below can outlive the screen, in an open popup for example. This pointer turns
    // null when the screen is destroyed, which is why each callback tests it first.
    QPointer<CalendarScreen> self(&screen);
    const auto mainValues = [self] {
        TileHostValues values;
        values.host = TileHost::screen;
        values.monthView = self && self->calendarType() == CalendarType::month;
        values.wide = self && self->isWide();
        values.dark = darkMode();
        return values;
    };
    // Starts from the main view's values and changes only the host, so monthView and wide still
    // describe the main view even for tiles in the side month.
    const auto sideValues = [self, mainValues] {
        TileHostValues values = mainValues();
        values.host = TileHost::sideMonth;
        return values;
    };
    // Both tile sets work on the same data source and differ in their host values. Looking up an
    // item's event goes through the main set for either view.
    auto mainTiles = std::make_shared<EventTiles>(screen.dataSource(), mainValues);
    auto sideTiles = std::make_shared<EventTiles>(screen.dataSource(), sideValues);
    const auto eventOf = [mainTiles](const QVariant &item) { return mainTiles->eventOf(item); };

    TapHost taps;
    taps.container = &screen.container();
    taps.tab = TabType::calendar;
    taps.controller = &screen.mainController();
    taps.sideController = &screen.sideController();
    taps.showsMonth = [self] { return self && self->calendarType() == CalendarType::month; };
    taps.narrow = [self] { return self && self->isNarrow(); };
    taps.windowSize = [self] { return windowSizeOf(self); };
    taps.pixelRatioFactor = pixelRatioFactorFor(self.data(), &screen.container());
    // The flag that tells a task from an event is ignored: on the screen both take the user's
    // event length, or 60 minutes when none is stored.
    taps.defaultDuration = [self](bool) {
        return minutesOr(self ? readUserSettings(self->container()).defaultDurationInMinutes : std::nullopt);
    };
    taps.canEditEvent = canEditEvent;
    taps.eventOf = eventOf;
    // Reports true only when the tap hit the conference button and the link was opened. An item
    // without an event, a tile without a button or a tap beside it gives false. The tap position
    // and the button's rectangle have to be in the same coordinates for the test to hold.
    taps.onTileButtonTap = [mainTiles](const QVariant &item, const QRectF &bounds, const QPointF &local) {
        const std::optional<EventEntity> event = mainTiles->eventOf(item);
        if (!event)
            return false;
        const std::optional<QRectF> button = mainTiles->conferenceButtonRect(*event, bounds);
        if (!button || !button->contains(local))
            return false;
        openEventConferenceLink(*event);
        return true;
    };
    taps.openDayPreview = [self, eventOf](const QPoint &topLeft, const QList<QVariant> &items, const QDateTime &date) {
        if (!self)
            return;
        // The popup stays open after this call returns, so the day callback tests the screen again
        // rather than relying on the test above.
        openEventPreviewPopup(self->container(), topLeft, eventsOfItems(items, eventOf), date, TabType::calendar,
                              [self](const QDateTime &day) {
                                  if (!self)
                                      return;
                                  self->goToDayViewFromPreview(day);
                              });
    };
    taps.applyDefaultPreviewColor = [self] {
        if (self)
            self->applyDefaultPreviewColor();
    };
    auto tapHandlers = std::make_shared<ViewTaps>(taps);

    ItemMoveHost moveHost;
    moveHost.container = &screen.container();
    moveHost.tab = TabType::calendar;
    moveHost.events = &screen.dataSource();
    moveHost.controller = &screen.mainController();
    // Moves share these two callbacks with the tap handlers, so a dragged item and a newly created
    // one follow the same month test and the same default length.
    moveHost.showsMonth = taps.showsMonth;
    moveHost.defaultDuration = taps.defaultDuration;
    auto moves = std::make_shared<ItemMoves>(moveHost);

    // Works in two stages: the outer call fixes the cell form, and the function it returns builds
    // a fresh host record each time it is called. That second stage is where the brightness is
    // read, so cells built after a theme change get the new colours.
    const auto cellsOf = [eventOf](MonthCellForm form) {
        return [eventOf, form] {
            MonthCellHost host;
            host.form = form;
            host.dark = darkMode();
            host.dotColor = [eventOf](const QVariant &item) -> std::optional<QColor> {
                if (const std::optional<EventEntity> event = eventOf(item))
                    return eventColor(*event);
                return std::nullopt;
            };
            // Passed as a function instead of a date, so the highlighted day can move on at
            // midnight without a new host record.
            host.today = [] { return QDate::currentDate(); };
            return host;
        };
    };
    const std::function<MonthCellHost()> fullCells = cellsOf(MonthCellForm::full);
    const std::function<MonthCellHost()> dotCells = cellsOf(MonthCellForm::dot);
    // The width is tested at each call, so cells change between full items and dots when the
    // screen crosses the wide limit. calendarViewConfig uses the same condition to decide whether
    // the engine places items in the cells.
    const auto cells = [self, fullCells, dotCells] { return self && self->isWide() ? fullCells() : dotCells(); };
    const auto sideCells = dotCells;
    // The decorator copies the shared pointers, which keeps the tiles, tap handlers and moves
    // alive after this function returns, for as long as the screen keeps the decorator.
    screen.setViewDecorator([mainTiles, sideTiles, tapHandlers, moves, cells, sideCells](CalendarViewWidgetConfig &config,
                                                                                       bool side) {
        config.itemTilePainter = side ? sideTiles->painter() : mainTiles->painter();
        config.monthCellBuilder = monthCellPainter(side ? std::function<MonthCellHost()>(sideCells) : cells);
        config.moreItemsPainter = moreIndicatorPainter();
        config.onTap = [tapHandlers, side](const CalendarTapInfo &info) { tapHandlers->onCalendarTap(info, side); };
        // The side month stops here: it paints and answers taps, but its items cannot be moved
        // through the item moves and it has no range selection handler.
        if (side)
            return;
        config.onRangeSelected = [tapHandlers](const RangeSelectInfo &info) { tapHandlers->onRangeSelected(info); };
        moves->install(config);
    });
}

void wireCalendarPane(CalendarPane &pane)
{
    QPointer<CalendarPane> self(&pane);
    state::ProviderContainer &container = pane.container();
    // The hooks are fetched once, at wiring, and are null for a disposed container. The lambdas
    // below therefore test both the pointer and the single hook they are about to call.
    const std::shared_ptr<CalendarTaskHooks> hooks =
        container.isDisposed() ? nullptr : container.read(calendarTaskHooksProvider);
    const auto values = [self] {
        TileHostValues values;
        values.host = TileHost::pane;
        values.monthView = self && self->calendarType() == CalendarType::month;
        values.wide = false;
        values.dark = darkMode();
        return values;
    };
    TaskTileHost tileHost;
    tileHost.hooks = hooks;
    tileHost.tab = pane.tab();
    tileHost.values = values;
    auto tiles = std::make_shared<TaskTiles>(tileHost);
    // The pane's items are tasks, so an event is reached through the task's facts. A task without
    // a linked event gives none, as does a pane without hooks.
    const auto eventOf = [tiles, hooks](const QVariant &item) -> std::optional<EventEntity> {
        if (!hooks || !hooks->facts)
            return std::nullopt;
        return hooks->facts(tiles->taskOf(item)).linkedEvent;
    };

    PaneDragHost dragHost;
    dragHost.container = &container;
    dragHost.tab = pane.tab();
    dragHost.controller = &pane.controller();
    dragHost.settings = [self] {
        // Disposal is tested here as well as in the two readers, because the calendar list is
        // taken from the container directly. Default settings are returned in that case.
        if (!self || self->container().isDisposed())
            return PaneCreateSettings();
        state::ProviderContainer &providers = self->container();
        return paneCreateSettingsOf(readUserSettings(providers), readLocalSettings(providers),
                                    flattenedCalendars(providers.notifier(calendarListControllerProvider)->calendars()));
    };
    // The moves of this pane are made below; their drag fields tell whether an item is dragged.
    auto movesOfPane = std::make_shared<std::weak_ptr<ItemMoves>>();
    // The drag preview is built before the moves, so it asks through a shared cell that is filled
    // later; until then the answer is false. The cell holds a weak pointer because the moves'
    // default length callback copies dragHost, and with it this lambda: a strong pointer would let
    // the moves keep themselves alive.
    dragHost.draggingItem = [movesOfPane] {
        const std::shared_ptr<ItemMoves> moves = movesOfPane->lock();
        return moves && moves->fields().draggingItem;
    };
    // Given in global coordinates, and none while the pane has no view, so a caller must not
    // assume an origin of zero.
    dragHost.calendarAreaTopLeft = [self]() -> std::optional<QPointF> {
        if (!self || !self->view())
            return std::nullopt;
        return QPointF(self->view()->mapToGlobal(QPoint(0, 0)));
    };
    dragHost.pixelRatioFactor = pixelRatioFactorFor(self.data(), &container);
    dragHost.windowWidth = [self] { return windowSizeOf(self).width(); };
    dragHost.narrow = [self] { return self && self->isNarrow(); };
    dragHost.movePaneTo = [self](const QDateTime &date) {
        if (self)
            self->movePaneTo(date);
    };
    // dragHost is copied here, so every field has to be set before this line; a later assignment
    // would not reach the preview. The pane's callbacks below share ownership of the preview and
    // forward the inbox's drag, drop and suggestion events to it.
    auto drag = std::make_shared<PaneDragPreview>(dragHost);
    pane.resetPaneDragDefaults = [drag] { drag->resetPaneDragDefaults(); };
    pane.inboxDragMoved = [drag](const QPointF &position) { drag->updatePaneInboxDrag(position); };
    pane.inboxItemDropped = [drag](const QVariant &item, const QPointF &position) {
        drag->dropInboxItemOnPane(item, position);
    };
    pane.inboxSuggestionChosen = [drag](const QVariant &item, const QDateTime &start, const QDateTime &end,
                                        bool isAllDay, bool isEvent, const QPoint &popupTopLeft) {
        drag->chooseInboxSuggestion(item, start, end, isAllDay, isEvent, QPointF(popupTopLeft));
    };

    TapHost taps;
    taps.container = &container;
    taps.tab = pane.tab();
    taps.controller = &pane.controller();
    taps.showsMonth = [self] { return self && self->calendarType() == CalendarType::month; };
    taps.narrow = dragHost.narrow;
    taps.windowSize = [self] { return windowSizeOf(self); };
    taps.pixelRatioFactor = dragHost.pixelRatioFactor;
    // A new or moved task takes the task length, an event the home tab's event length.
    taps.defaultDuration = [dragHost](bool isTask) {
        // dragHost is captured by copy because the local is gone once wiring ends. Its settings
        // are read afresh at each call, so a length changed by the user applies to the next item.
        const PaneCreateSettings settings = dragHost.settings();
        return minutesOr(isTask ? settings.taskMinutes : settings.eventMinutes);
    };
    taps.canEditEvent = canEditEvent;
    taps.eventOf = eventOf;
    // Unlike the screen, which looks for the conference button itself, the pane leaves the whole
    // press to the task tiles and passes on their answer.
    taps.onTileButtonTap = [tiles](const QVariant &item, const QRectF &bounds, const QPointF &local) {
        return tiles->pressAt(item, bounds, local);
    };
    taps.openDayPreview = [self, eventOf](const QPoint &topLeft, const QList<QVariant> &items, const QDateTime &date) {
        if (!self)
            return;
        openEventPreviewPopup(self->container(), topLeft, eventsOfItems(items, eventOf), date, self->tab(),
                              [self](const QDateTime &day) {
                                  if (!self)
                                      return;
                                  self->goToDayViewFromPreview(day);
                              });
    };
    // Double click and drag each have their own setting for what they create. The kind created
    // last is handed along for a setting that follows it.
    taps.newItemIsTask = [dragHost](bool doubleClick) {
        const PaneCreateSettings settings = dragHost.settings();
        return paneCreatesTask(doubleClick ? settings.doubleClickAction : settings.dragAction,
                               settings.lastCreatedWasTask);
    };
    taps.previewColor = [dragHost](bool isTask) -> std::optional<QColor> {
        // A task preview always has a colour, falling back to the default red. An event preview
        // has none when the settings hold no default calendar colour.
        const PaneCreateSettings settings = dragHost.settings();
        return isTask ? settings.taskColor.value_or(kDefaultTaskRed) : settings.defaultCalendarColor;
    };
    taps.showPaneCreatePopup = [drag](const QPointF &position, const QDateTime &start, const QDateTime &end,
                                      bool isAllDay, bool isEvent, const std::optional<QRectF> &anchor,
                                      CalendarTaskEditSourceType source) {
        drag->showPaneCreatePopup(position, start, end, isAllDay, isEvent, anchor, QVariant(), source);
    };
    auto tapHandlers = std::make_shared<ViewTaps>(taps);

    ItemMoveHost moveHost;
    moveHost.container = &container;
    moveHost.tab = pane.tab();
    // The pane hands over its task source and the task hooks where the screen hands over its event
    // source.
    moveHost.tasks = &pane.dataSource();
    moveHost.taskHooks = hooks;
    moveHost.controller = &pane.controller();
    moveHost.showsMonth = taps.showsMonth;
    moveHost.defaultDuration = taps.defaultDuration;
    // A change the controllers did not keep goes back on screen with the pane's own lists.
    moveHost.restoreItems = [self] {
        if (self)
            self->refreshItems();
    };
    // Storing the moves in the weak cell right after this is what lets the drag preview see a
    // running item drag. Without it the preview would always be told that nothing is dragged.
    auto moves = std::make_shared<ItemMoves>(moveHost);
    *movesOfPane = moves;

    // The pane uses dots at any width, which matches the configuration: calendarViewConfig places
    // no items in a pane's month cells.
    const auto cells = [eventOf, hooks, tiles] {
        MonthCellHost host;
        host.form = MonthCellForm::dot;
        host.pane = true;
        host.dark = darkMode();
        host.dotColor = [hooks, tiles](const QVariant &item) -> std::optional<QColor> {
            if (!hooks || !hooks->facts)
                return std::nullopt;
            const TaskSourceFacts facts = hooks->facts(tiles->taskOf(item));
            // The linked event's colour comes first, then the task's own background, then the
            // default red. Only a pane without hooks yields no colour at all.
            if (facts.linkedEvent)
                return eventColor(*facts.linkedEvent);
            return facts.backgroundColor.value_or(kDefaultTaskRed);
        };
        host.today = [] { return QDate::currentDate(); };
        return host;
    };
    // Runs on a configuration that is already sized and keyed, and adds the pane's painters and
    // handlers. The captured shared pointers keep the helpers alive as long as the pane holds the
    // decorator.
    pane.setViewDecorator([tiles, tapHandlers, moves, cells, drag, hooksOf = std::weak_ptr<CalendarTaskHooks>(hooks)](
                              CalendarViewWidgetConfig &config) {
        config.itemTilePainter = tiles->painter();
        // Tasks of one day in a total order that does not change from start to start (the
        // guide tasks' ids are made afresh each time): by status, creation and update.
        config.sortFacts = [tiles, hooksOf](const CalendarItem &item) {
            const std::shared_ptr<CalendarTaskHooks> hooks = hooksOf.lock();
            const QVariant task = tiles->taskOf(item.data);
            // Without hooks, or for an item that yields no valid task, default facts are returned,
            // so such items are not told apart by them.
            return hooks && hooks->sortFacts && task.isValid() ? hooks->sortFacts(task) : ItemSortFacts{};
        };
        config.monthCellBuilder = monthCellPainter(cells);
        config.moreItemsPainter = moreIndicatorPainter();
        config.onTap = [tapHandlers](const CalendarTapInfo &info) { tapHandlers->onPaneTap(info); };
        config.onRangeSelected = [tapHandlers](const RangeSelectInfo &info) { tapHandlers->onPaneRangeSelected(info); };
        moves->install(config);
    });
    // The tour receives the same tile object that paints the pane, so both work on one set of task
    // tiles.
    wirePaneTour(pane, tiles);
}

} // namespace quorin::calendar_view
