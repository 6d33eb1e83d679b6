/*
 * Builds the tiles, move handling and tap handling of the calendar screen and of the calendar
 * pane, and joins them to their host through callbacks. Each attach function creates a holder as a
 * child of the host, fills it in dependency order (tiles first, taps last), and then sets a view
 * decorator that writes painters and handlers into a view's config. The returned structs carry
 * plain pointers into the holder, so they must not be used once the host is destroyed. Callbacks
 * that reach back to the host go through a QPointer and fall back or do nothing when it is gone.
 */
#include "app/features/calendar/view/tile_editing.h"

#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_screen.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_view_prefs.h"
#include "app/features/calendar/view/calendar_view_setup.h"
#include "app/features/calendar/view/event_preview_popup.h"
#include "app/features/calendar/view/event_tiles.h"
#include "app/features/calendar/view/item_moves.h"
#include "app/features/calendar/view/month_cells.h"
#include "app/features/calendar/view/pane_drag_preview.h"
#include "app/features/calendar/view/task_tiles.h"
#include "app/features/calendar/view/view_taps.h"
#include "app/ui/ui_globals.h"

#include <QObject>
#include <QPointer>

#include <memory>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

// Owns a host's editing pieces as a child of the host widget.
template<typename Pieces>
class Holder : public QObject {
public:
    explicit Holder(QObject *parent) : QObject(parent) {}
    Pieces pieces;
};

// Members are destroyed in reverse order, so taps goes before mainTiles, which its callbacks reach
// through a raw pointer. Keep the tiles declared above it.
struct ScreenPieces {
    std::unique_ptr<EventTiles> mainTiles;
    std::unique_ptr<EventTiles> sideTiles;
    std::unique_ptr<ItemMoves> moves;
    std::unique_ptr<ViewTaps> taps;
};

// The order matters here too: preview is destroyed before moves, because its draggingItem callback
// reads moves through a raw pointer.
struct PanePieces {
    std::unique_ptr<TaskTiles> tiles;
    std::unique_ptr<ItemMoves> moves;
    std::unique_ptr<ViewTaps> taps;
    std::unique_ptr<PaneDragPreview> preview;
};

// Takes the size of the top-level window, not of the widget itself, because popups are placed
// within the window. A null widget, which is what a cleared QPointer yields, gives 1280 by 720.
QSize windowSizeOf(QWidget *widget)
{
    QWidget *window = widget ? widget->window() : nullptr;
    return window ? window->size() : QSize(1280, 720);
}

// An unset, zero or negative setting becomes 60, so a new item never gets an empty or reversed
// time span: 0 gives 60, 45 stays 45.
std::chrono::minutes minutesOr60(std::optional<int> minutes)
{
    return std::chrono::minutes(minutes && *minutes > 0 ? *minutes : 60);
}

} // namespace

ScreenEditing attachScreenEditing(CalendarScreen &screen)
{
    // The screen deletes the holder as its child, and the pieces go with it. That is why no caller
    // has to free anything and why the raw pointers taken below stay valid while the screen lives.
    auto *holder = new Holder<ScreenPieces>(&screen);
    ScreenPieces &pieces = holder->pieces;
    QPointer<CalendarScreen> self(&screen);
    // Collects the drawing state at the moment it is called, so theme, text scale and view type
    // are not frozen at attach time. With the screen gone, monthView and wide keep their defaults.
    auto values = [self](TileHost host) {
        TileHostValues v;
        v.host = host;
        if (self) {
            v.monthView = self->calendarType() == CalendarType::month;
            v.wide = self->isWide();
        }
        v.dark = ui::isDarkMode();
        v.textScale = ui::appTextScale();
        return v;
    };
    pieces.mainTiles = std::make_unique<EventTiles>(screen.dataSource(), [values] { return values(TileHost::screen); });
    pieces.sideTiles = std::make_unique<EventTiles>(screen.dataSource(), [values] { return values(TileHost::sideMonth); });
    state::ProviderContainer *container = &screen.container();
    // The flag that tells a task from an event is ignored, since the screen has one duration
    // setting for both. The setting is read at each call, not once here.
    auto defaultDuration = [container](bool) { return minutesOr60(readUserSettings(*container).defaultDurationInMinutes); };

    ItemMoveHost moveHost;
    moveHost.container = container;
    moveHost.tab = TabType::calendar;
    moveHost.events = &screen.dataSource();
    moveHost.showsMonth = [self] { return self && self->calendarType() == CalendarType::month; };
    moveHost.defaultDuration = defaultDuration;
    moveHost.restoreItems = [self] {
        if (self)
            self->refreshItems();
    };
    pieces.moves = std::make_unique<ItemMoves>(moveHost);

    // The lambdas below capture this plain pointer rather than the unique_ptr, which stays the
    // single owner.
    EventTiles *tiles = pieces.mainTiles.get();
    TapHost tapHost;
    tapHost.container = container;
    tapHost.tab = TabType::calendar;
    tapHost.controller = &screen.mainController();
    tapHost.sideController = &screen.sideController();
    tapHost.showsMonth = moveHost.showsMonth;
    tapHost.narrow = [self] { return self && self->isNarrow(); };
    tapHost.windowSize = [self] { return windowSizeOf(self); };
    tapHost.defaultDuration = defaultDuration;
    tapHost.canEditEvent = [](const EventEntity &event) { return canEditEvent(event); };
    tapHost.eventOf = [tiles](const QVariant &item) { return tiles->eventOf(item); };
    // Answers true only when the tap lies on the conference button and the link was opened. Every
    // other outcome is false, and ViewTaps then goes on to open the event's popup.
    tapHost.onTileButtonTap = [tiles](const QVariant &item, const QRectF &bounds, const QPointF &local) {
        const std::optional<EventEntity> event = tiles->eventOf(item);
        if (!event)
            return false;
        const std::optional<QRectF> button = tiles->conferenceButtonRect(*event, bounds);
        return button && button->contains(local) && openEventConferenceLink(*event);
    };
    tapHost.applyDefaultPreviewColor = [self] {
        if (self)
            self->applyDefaultPreviewColor();
    };
    // The day's preview card; its "Go to Day View" shows the day in the day view.
    tapHost.openDayPreview = [container, self, tiles](const QPoint &topLeft, const QList<QVariant> &items,
                                                      const QDateTime &date) {
        // Items that have no event record are left out, so the card may list fewer entries than
        // the tapped region holds.
        QList<EventEntity> events;
        for (const QVariant &item : items)
            if (const std::optional<EventEntity> event = tiles->eventOf(item))
                events.append(*event);
        openEventPreviewPopup(*container, QPointF(topLeft), events, date, TabType::calendar,
                              [self, container](const QDateTime &day) {
                                  // The popup can call back after the screen has gone, hence the
                                  // guard. Without local settings nothing happens at all, neither
                                  // the change of view type nor the move.
                                  if (!self || !readLocalSettings(*container))
                                      return;
                                  // The day view type is stored first and the move follows, so
                                  // that the move is asked for with the new type already in the
                                  // settings.
                                  CalendarLocalUpdate update;
                                  update.calendarTypeIndex = calendarTypeIndex(CalendarType::day);
                                  storeLocalSettings(*container, update);
                                  self->moveCalendarTo(day);
                              });
    };
    pieces.taps = std::make_unique<ViewTaps>(tapHost);

    ScreenEditing editing{pieces.mainTiles.get(), pieces.sideTiles.get(), pieces.moves.get(), pieces.taps.get()};
    // The decorator keeps a copy of the plain pointers and runs for both the main view and the
    // side month; side says which one is being configured.
    screen.setViewDecorator([editing, self](CalendarViewWidgetConfig &config, bool side) {
        if (!self)
            return;
        EventTiles *shown = side ? editing.sideTiles : editing.mainTiles;
        config.itemTilePainter = shown->painter();
        // Full month cells need the main view and a wide screen; the side month and a main view
        // that is not wide get dots. The value is fixed when the decorator runs, whereas dark mode
        // is read each time the cell closure is called.
        const bool full = !side && self->isWide();
        config.monthCellBuilder = monthCellPainter([full, shown] {
            MonthCellHost host;
            host.form = full ? MonthCellForm::full : MonthCellForm::dot;
            host.dark = ui::isDarkMode();
            host.dotColor = [shown](const QVariant &item) -> std::optional<QColor> {
                const std::optional<EventEntity> event = shown->eventOf(item);
                return event ? std::optional<QColor>(eventColor(*event)) : std::nullopt;
            };
            return host;
        });
        config.moreItemsPainter = moreIndicatorPainter();
        ViewTaps *taps = editing.taps;
        config.onTap = [taps, side](const CalendarTapInfo &info) { taps->onCalendarTap(info, side); };
        // The side month leaves here, so it gets painters and taps but no item moves and no drag
        // to create. Handlers meant for both views have to be set above this return.
        if (side)
            return;
        editing.moves->install(config);
        config.onRangeSelected = [taps](const RangeSelectInfo &info) { taps->onRangeSelected(info); };
    });
    return editing;
}

PaneEditing attachPaneEditing(CalendarPane &pane)
{
    auto *holder = new Holder<PanePieces>(&pane);
    PanePieces &pieces = holder->pieces;
    QPointer<CalendarPane> self(&pane);
    state::ProviderContainer *container = &pane.container();
    // Lambdas below share ownership of the hooks and dereference them without a null check, so the
    // provider has to yield an object. The functions inside it may be empty, and isDone and facts
    // are tested before each call made here.
    const std::shared_ptr<CalendarTaskHooks> hooks = container->read(calendarTaskHooksProvider);
    auto values = [self] {
        TileHostValues v;
        v.host = TileHost::pane;
        v.monthView = self && self->calendarType() == CalendarType::month;
        v.dark = ui::isDarkMode();
        v.textScale = ui::appTextScale();
        return v;
    };
    TaskTileHost tileHost;
    tileHost.hooks = hooks;
    tileHost.tab = pane.tab();
    tileHost.values = values;
    // Without an isDone hook each task counts as not done.
    tileHost.isDone = [hooks](const QVariant &task) { return hooks->isDone && hooks->isDone(task); };
    pieces.tiles = std::make_unique<TaskTiles>(tileHost);

    // Reads the user's event duration at each call, so drags and double clicks do not work from a
    // value kept since attach time. Fields not set here keep the defaults of PaneCreateSettings.
    auto settings = [container] {
        const CalendarUserSettings user = readUserSettings(*container);
        PaneCreateSettings s;
        s.eventMinutes = user.homeCalendarDefaultDurationInMinutes;
        return s;
    };
    // Tasks and events have separate lengths, and the same fallback covers both: a task length of
    // 0 gives 60 minutes.
    auto duration = [settings](bool isTask) {
        const PaneCreateSettings s = settings();
        return minutesOr60(isTask ? s.taskMinutes : s.eventMinutes);
    };

    ItemMoveHost moveHost;
    moveHost.container = container;
    moveHost.tab = pane.tab();
    moveHost.tasks = &pane.dataSource();
    moveHost.taskHooks = hooks;
    moveHost.controller = &pane.controller();
    moveHost.defaultDuration = duration;
    moveHost.restoreItems = [self] {
        if (self)
            self->refreshItems();
    };
    // Created before the preview, whose host asks this object which item is being dragged.
    pieces.moves = std::make_unique<ItemMoves>(moveHost);
    ItemMoves *moves = pieces.moves.get();

    PaneDragHost previewHost;
    previewHost.container = container;
    previewHost.tab = pane.tab();
    previewHost.controller = &pane.controller();
    previewHost.settings = settings;
    previewHost.draggingItem = [moves] { return moves->fields().draggingItem; };
    previewHost.windowWidth = [self] { return windowSizeOf(self).width(); };
    previewHost.narrow = [self] { return self && self->isNarrow(); };
    previewHost.movePaneTo = [self](const QDateTime &date) {
        if (self)
            self->movePaneTo(date);
    };
    // Gives the view's origin in global screen coordinates, or nothing while the pane has no view,
    // so the preview has to cope with an unknown position.
    previewHost.calendarAreaTopLeft = [self]() -> std::optional<QPointF> {
        if (!self || !self->view())
            return std::nullopt;
        return QPointF(self->view()->mapToGlobal(QPoint(0, 0)));
    };
    pieces.preview = std::make_unique<PaneDragPreview>(previewHost);
    PaneDragPreview *preview = pieces.preview.get();
    // The pane holds this function and also owns the preview behind the raw pointer, which ties
    // the two lifetimes together.
    pane.resetPaneDragDefaults = [preview] { preview->resetPaneDragDefaults(); };

    TaskTiles *tiles = pieces.tiles.get();
    TapHost tapHost;
    tapHost.container = container;
    tapHost.tab = pane.tab();
    tapHost.controller = &pane.controller();
    tapHost.showsMonth = [self] { return self && self->calendarType() == CalendarType::month; };
    tapHost.narrow = previewHost.narrow;
    tapHost.windowSize = [self] { return windowSizeOf(self); };
    tapHost.defaultDuration = duration;
    tapHost.canEditEvent = [](const EventEntity &event) { return canEditEvent(event); };
    // Goes from engine item to task record to linked event. A plain task yields nothing, and
    // ViewTaps relies on that to open the task detail popup instead of the event popup.
    tapHost.eventOf = [tiles, hooks](const QVariant &item) -> std::optional<EventEntity> {
        const QVariant task = tiles->taskOf(item);
        if (!task.isValid() || !hooks->facts)
            return std::nullopt;
        return hooks->facts(task).linkedEvent;
    };
    // One call serves both tile buttons: pressAt toggles a task's check box or opens an event's
    // meeting, and true keeps the tile's popup from opening.
    tapHost.onTileButtonTap = [tiles](const QVariant &item, const QRectF &bounds, const QPointF &local) {
        return tiles->pressAt(item, bounds, local);
    };
    // The card lists the events of the region (the linked events of its items).
    const TabType paneTab = pane.tab();
    tapHost.openDayPreview = [container, self, tiles, hooks, paneTab](const QPoint &topLeft, const QList<QVariant> &items,
                                                                      const QDateTime &date) {
        QList<EventEntity> events;
        // Plain tasks have no linked event and are skipped: a region with two tasks and one event
        // gives a card with one entry.
        for (const QVariant &item : items) {
            const QVariant task = tiles->taskOf(item);
            if (task.isValid() && hooks->facts)
                if (const std::optional<EventEntity> event = hooks->facts(task).linkedEvent)
                    events.append(*event);
        }
        openEventPreviewPopup(*container, QPointF(topLeft), events, date, paneTab, [self, container](const QDateTime &day) {
            if (!self || !readLocalSettings(*container))
                return;
            CalendarLocalUpdate update;
            // The pane stores its view type in its own field, so going to the day view here leaves
            // the type of the calendar screen unchanged.
            update.inboxCalendarTypeIndex = calendarTypeIndex(CalendarType::day);
            storeLocalSettings(*container, update);
            self->movePaneTo(day);
        });
    };
    // Double click and drag each have their own action setting; the kind created last is passed
    // along for paneCreatesTask to weigh.
    tapHost.newItemIsTask = [settings](bool doubleClick) {
        const PaneCreateSettings s = settings();
        return paneCreatesTask(doubleClick ? s.doubleClickAction : s.dragAction, s.lastCreatedWasTask);
    };
    // Uses the preview captured above, so the preview has to be built before the taps.
    tapHost.showPaneCreatePopup = [preview](const QPointF &position, const QDateTime &start, const QDateTime &end,
                                            bool allDay, bool isEvent, const std::optional<QRectF> &anchor,
                                            CalendarTaskEditSourceType source) {
        preview->showPaneCreatePopup(position, start, end, allDay, isEvent, anchor, {}, source);
    };
    pieces.taps = std::make_unique<ViewTaps>(tapHost);

    PaneEditing editing{pieces.tiles.get(), moves, pieces.taps.get(), preview};
    pane.setViewDecorator([editing, self, hooks](CalendarViewWidgetConfig &config) {
        if (!self)
            return;
        config.itemTilePainter = editing.tiles->painter();
        TaskTiles *paneTiles = editing.tiles;
        config.monthCellBuilder = monthCellPainter([paneTiles, hooks] {
            MonthCellHost host;
            host.form = MonthCellForm::dot;
            host.pane = true;
            host.dark = ui::isDarkMode();
            host.dotColor = [paneTiles, hooks](const QVariant &item) -> std::optional<QColor> {
                const QVariant task = paneTiles->taskOf(item);
                if (!task.isValid() || !hooks->facts)
                    return std::nullopt;
                const TaskSourceFacts facts = hooks->facts(task);
                // A linked event's colour wins over the task's own background colour. If the task
                // has neither, the result is empty and no dot colour is given.
                return facts.linkedEvent ? std::optional<QColor>(eventColor(*facts.linkedEvent)) : facts.backgroundColor;
            };
            return host;
        });
        config.moreItemsPainter = moreIndicatorPainter();
        ViewTaps *taps = editing.taps;
        config.onTap = [taps](const CalendarTapInfo &info) { taps->onPaneTap(info); };
        config.onRangeSelected = [taps](const RangeSelectInfo &info) { taps->onPaneRangeSelected(info); };
        editing.moves->install(config);
    });
    return editing;
}

} // namespace quorin::calendar_view
