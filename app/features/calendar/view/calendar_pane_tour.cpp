#include "app/features/calendar/view/calendar_pane_tour.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/core/guarded_call.h"
#include "app/features/calendar/engine/interaction/page_probe.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/calendar_pane.h"
#include "app/features/calendar/view/calendar_pane_opening.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/task_tiles.h"
#include "app/ui/root_host.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_globals.h"

#include <QTimer>

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

std::shared_ptr<CalendarTaskHooks> taskHooksOf(CalendarPane &pane)
{
    if (pane.container().isDisposed())
        return nullptr;
    return pane.container().read(calendarTaskHooksProvider);
}

// Whether the task's tile is the one the key names.
bool carriesKey(const CalendarTaskHooks &hooks, const QVariant &task, const QString &tileKey)
{
    if (tileKey == taskOnCalendarShowcaseKey())
        return hooks.facts && hooks.facts(task).id == sampleMailTaskItemId();
    if (tileKey == eventOnCalendarShowcaseKey())
        return hooks.itemIdOf && hooks.itemIdOf(task) == sampleChatTaskItemId();
    return false;
}

// The tour's step card is up while its overlay is in the root's overlay layer.
bool tourProgressShown()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return false;
    for (QWidget *overlay : root->overlays())
        if (qobject_cast<ui::ShowcaseOverlay *>(overlay))
            return true;
    return false;
}

void closeRoutesAboveFirst()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root || root->routes().isEmpty())
        return;
    ui::Route *first = root->routes().first();
    root->popUntil([first](ui::Route *route) { return route == first; });
}

// Scrolls the pane's page so that the tile of `tileKey` is in view, half an hour of the
// day above it: the tour points at it or opens its popup beside it. False while the page
// has not laid the tile out.
bool revealTourTile(CalendarPane &pane, const TaskTiles &tiles, const QString &tileKey)
{
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(pane);
    const std::optional<PaneTileSpot> tile = paneTourTile(pane, tiles, tileKey);
    if (!hooks || !hooks->facts || !tile || !pane.view() || !pane.view()->pager())
        return false;
    CalendarPageWidget *page = pane.view()->pager()->currentPage();
    if (!page)
        return false;
    const PageProbe probe = probePage(*page);
    if (tile->rect.top() >= probe.bodyTop() && tile->rect.bottom() <= probe.bodyTop() + probe.viewportExtent)
        return true;
    if (const std::optional<QDateTime> start = hooks->facts(tile->task).start)
        page->scrollToTime(start->addSecs(-30 * 60));
    return true;
}

// A page moved to is laid out a turn of the event loop later, or several on a busy
// machine: the reveal is tried again each frame until the tile is there, for a bounded
// number of frames.
void revealTourTileOnceLaidOut(QPointer<CalendarPane> pane, std::shared_ptr<TaskTiles> tiles, int framesLeft)
{
    if (!pane || !tiles || revealTourTile(*pane, *tiles, taskOnCalendarShowcaseKey()) || framesLeft <= 0)
        return;
    QTimer::singleShot(16, pane.data(), guarded("calendar pane tour timer", [pane, tiles, framesLeft] {
        revealTourTileOnceLaidOut(pane, tiles, framesLeft - 1);
    }));
}

// True once the popup is open, or when this pane can open none at all; false while the
// tile or the task is not there yet.
bool openTourTaskPopup(CalendarPane &pane, const TaskTiles &tiles, const QString &taskItemId, const QString &tileKey)
{
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(pane);
    const std::shared_ptr<CalendarEditingHooks> editing =
        pane.container().isDisposed() ? nullptr : pane.container().read(calendarEditingHooksProvider);
    if (!hooks || !hooks->tasks || !hooks->itemIdOf || !editing || !editing->openTaskDetailPopup)
        return true;
    revealTourTile(pane, tiles, tileKey);
    const std::optional<PaneTileSpot> tile = paneTourTile(pane, tiles, tileKey);
    if (!tile)
        return false;
    for (const QVariant &task : hooks->tasks()) {
        if (hooks->itemIdOf(task) != taskItemId)
            continue;
        PopupPlace place;
        place.anchor = tile->page;
        place.anchorRect = tile->rect;
        const QDateTime start = hooks->facts ? hooks->facts(task).start.value_or(QDateTime()) : QDateTime();
        editing->openTaskDetailPopup(place, task, start, pane.tab(), CalendarTaskEditSourceType::editOriginal);
        return true;
    }
    return false;
}

} // namespace

std::optional<PaneTileSpot> paneTourTile(CalendarPane &pane, const TaskTiles &tiles, const QString &tileKey)
{
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(pane);
    CalendarViewWidget *view = pane.view();
    if (!hooks || !view || !view->pager() || !view->pager()->currentPage())
        return std::nullopt;
    CalendarPageWidget *page = view->pager()->currentPage();
    const PageProbe probe = probePage(*page);
    if (!probe.layout)
        return std::nullopt;
    for (const PlacedItem &placed : probe.layout->items) {
        if (!placed.item || !placed.tile || placed.tile->rect.width() <= 0)
            continue;
        const QVariant task = tiles.taskOf(placed.item->data);
        if (!task.isValid() || !carriesKey(*hooks, task, tileKey))
            continue;
        const QRectF shown = placed.tile->rect.translated(0, probe.bodyTop() - probe.scrollOffset);
        return PaneTileSpot{page, shown.toAlignedRect(), task};
    }
    return std::nullopt;
}

void wirePaneTour(CalendarPane &pane, std::shared_ptr<TaskTiles> tiles)
{
    auto *context = new QObject(&pane);
    QPointer<CalendarPane> self(&pane);
    PaneTourActions actions;
    actions.moveToSampleTime = [self, tiles] {
        if (!self)
            return;
        self->movePaneTo(paneSampleTime());
        // Once the moved page is laid out, its sample mail task is brought into view.
        QTimer::singleShot(0, self.data(), guarded("calendar pane tour timer 2", [self, tiles] { revealTourTileOnceLaidOut(self, tiles, 600); }));
    };
    actions.closePopups = closeRoutesAboveFirst;
    actions.openTaskPopup = [self, tiles](const QString &taskItemId, const QString &tileKey) {
        return !self || !tiles || openTourTaskPopup(*self, *tiles, taskItemId, tileKey);
    };
    auto steps = std::make_shared<PaneTourSteps>(context, std::move(actions));
    const std::shared_ptr<ShellNotifiers> notifiers = currentShellNotifiers();
    const auto follow = [steps, notifiers] { steps->handle(notifiers->currentShowcaseKey.value(), tourProgressShown()); };
    // The subscription ends with the pane.
    auto subscription = std::make_shared<ValueNotifier<std::optional<QString>>::Subscription>(
        notifiers->currentShowcaseKey.listen(follow));
    QObject::connect(context, &QObject::destroyed, guarded("calendar pane tour destroyed", [subscription] { subscription->close(); }));
    // Once the pane has opened, for a step that was already shown.
    QTimer::singleShot(0, context, guarded("calendar pane tour timer 3", follow));

    // The sample mail task's tile is a step of the tour: the pane is the control, the
    // tile on its current page the part that is highlighted.
    ui::ShowcaseStep step;
    step.radius = 4;
    step.area = [self, tiles]() -> QRect {
        if (!self || !tiles)
            return {};
        const std::optional<PaneTileSpot> tile = paneTourTile(*self, *tiles, taskOnCalendarShowcaseKey());
        if (!tile || !tile->page || !self->isAncestorOf(tile->page))
            return {};
        const QRect inPane(tile->page->mapTo(self.data(), tile->rect.topLeft()), tile->rect.size());
        return inPane.intersected(self->rect());
    };
    ui::attachTutorialShowcase(&pane, taskOnCalendarShowcaseKey(), step);
}

} // namespace quorin::calendar_view
