/*
 * Keeps the engine's drag preview in step with the item the pane would create next, and opens the
 * create popup beside it. updatePaneInboxDrag moves the preview and remembers the box the engine
 * reports; dropInboxItemOnPane turns the hovered slot into a start and end, and
 * showPaneCreatePopup uses that box to place the popup. Both ways of opening end in
 * openCreatePopupAt, whose close callback runs clearPaneDragPreview and so restores the defaults.
 * The host's and controller's functions are optional and are tested before use.
 */
#include "app/features/calendar/view/pane_drag_preview.h"

#include "app/core/colors.h"
#include "app/core/guarded_call.h"
#include "app/features/calendar/engine/core/calendar_view_controller.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/calendar_view_setup.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

// The callbacks keep the plain controller pointer, so the controller has to outlive whoever holds
// them. Its setters are looked up when a callback runs, not when it is made.
NewItemPreviewCallbacks previewFollowingDraft(CalendarViewController *controller, bool followTimes)
{
    NewItemPreviewCallbacks preview;
    preview.onTitleChanged = [controller](const QString &title) {
        if (controller && controller->setDragPreviewTitle)
            controller->setDragPreviewTitle(title);
    };
    preview.onColorChanged = [controller](const QColor &color) {
        if (controller && controller->setDragPreviewColor)
            controller->setDragPreviewColor(color);
    };
    // With followTimes false the preview stays at its slot while title, colour and kind still
    // follow the draft.
    preview.onDatesChanged = [controller, followTimes](const QDateTime &s, const QDateTime &e, bool allDay) {
        if (followTimes && controller && controller->setDragPreviewTimes)
            controller->setDragPreviewTimes(s, e, allDay);
    };
    preview.onTypeChanged = [controller](bool isTask) {
        if (controller && controller->setDragPreviewFlag)
            controller->setDragPreviewFlag(isTask);
    };
    return preview;
}

bool paneCreatesTask(PaneActionType action, bool lastCreatedWasTask)
{
    switch (action) {
    case PaneActionType::calendar:
        return false;
    case PaneActionType::task:
        return true;
    case PaneActionType::lastCreated:
        return lastCreatedWasTask;
    }
    return false;
}

namespace {

std::optional<QColor> colorOfHex(const QString &text)
{
    try {
        return hexToColor(text);
    } catch (...) {
        // A colour that does not read counts as none.
        return std::nullopt;
    }
}

} // namespace

PaneActionType paneActionTypeOf(const std::optional<QString> &name)
{
    // An unset optional is unequal to any text, so it falls through both tests to calendar, as an
    // unknown name does.
    if (name == u"task")
        return PaneActionType::task;
    if (name == u"lastCreated")
        return PaneActionType::lastCreated;
    return PaneActionType::calendar;
}

PaneCreateSettings paneCreateSettingsOf(const CalendarUserSettings &user, const std::optional<CalendarLocalSettings> &local,
                                        const QList<CalendarEntity> &calendars)
{
    PaneCreateSettings settings;
    settings.dragAction = paneActionTypeOf(user.inboxCalendarDragActionType);
    settings.doubleClickAction = paneActionTypeOf(user.inboxCalendarDoubleClickActionType);
    settings.lastCreatedWasTask = local && local->inboxLastCreateEventType == u"task";
    std::optional<QString> defaultId = user.homeCalendarDefaultCalendarId;
    // An empty stored id is turned into no id, so that it is handed on as an unset default rather
    // than as a calendar to look for.
    if (defaultId && defaultId->isEmpty())
        defaultId.reset();
    const std::optional<CalendarEntity> calendar =
        defaultPreviewCalendar(calendars, defaultId, local ? local->lastUsedCalendarIds : std::nullopt);
    if (calendar)
        settings.defaultCalendarColor = colorOfHex(calendar->backgroundColor);
    settings.eventMinutes = user.homeCalendarDefaultDurationInMinutes;
    settings.taskMinutes = user.taskDefaultDurationInMinutes;
    if (user.taskColorHex)
        settings.taskColor = colorOfHex(*user.taskColorHex);
    settings.hasCalendarAccount = local && !local->calendarAccounts.isEmpty();
    return settings;
}

double pixelRatioFactorOf(std::optional<double> storedRatio, double windowRatio)
{
    // Written as a negated comparison so that a NaN ratio is caught together with zero and
    // negative ones before the division.
    if (!(windowRatio > 0))
        return 1.0;
    // A stored ratio of zero or less counts as not stored and gives the factor 1. With 1.5 stored
    // and a window ratio of 1.25 the factor is 1.2.
    const double stored = storedRatio && *storedRatio > 0 ? *storedRatio : windowRatio;
    return stored / windowRatio;
}

// m_context lives exactly as long as this object. Timers and callbacks that could run later watch
// it to learn whether their `this` still exists.
PaneDragPreview::PaneDragPreview(PaneDragHost host) : m_host(std::move(host)), m_context(std::make_unique<QObject>()) {}

PaneDragPreview::~PaneDragPreview() = default;

double PaneDragPreview::r() const { return m_host.pixelRatioFactor ? m_host.pixelRatioFactor() : 1.0; }

// Loads colour, duration and kind for the next drag from the current settings. It leaves a preview
// that is already active alone, so a caller that wants the defaults back has to clear that preview
// first.
void PaneDragPreview::resetPaneDragDefaults()
{
    CalendarViewController *controller = m_host.controller;
    if (!controller)
        return;
    if (controller->isDragPreviewActive && controller->isDragPreviewActive())
        return;
    const PaneCreateSettings settings = m_host.settings ? m_host.settings() : PaneCreateSettings();
    const bool task = paneCreatesTask(settings.dragAction, settings.lastCreatedWasTask);
    if (controller->setDragPreviewColor)
        controller->setDragPreviewColor(task ? settings.taskColor.value_or(kDefaultTaskRed)
                                             : settings.defaultCalendarColor.value_or(kDefaultTaskRed));
    const int minutes = (task ? settings.taskMinutes : settings.eventMinutes).value_or(60);
    const bool dragging = m_host.draggingItem && m_host.draggingItem();
    // While one of the pane's own items is being dragged the default duration is not touched;
    // colour and kind are still set.
    if (controller->setDefaultDragDuration && !dragging)
        controller->setDefaultDragDuration(minutes);
    if (controller->setDragPreviewFlag)
        controller->setDragPreviewFlag(task);
}

void PaneDragPreview::clearPaneDragPreview()
{
    // A slot still to be revealed stays hidden: what it was revealed for has closed.
    ++m_revealGeneration;
    if (CalendarViewController *controller = m_host.controller) {
        if (controller->clearDragPreview)
            controller->clearDragPreview();
        if (controller->clearDragPreviewPosition)
            controller->clearDragPreviewPosition();
    }
    // Last, because the reset returns early as long as the controller reports an active preview.
    resetPaneDragDefaults();
}

void PaneDragPreview::revealDateInPane(const QDateTime &start, const QDateTime &end, bool isAllDay)
{
    if (m_host.movePaneTo)
        m_host.movePaneTo(start);
    QPointer<QObject> alive = m_context.get();
    // Remembers the generation at the time of the request. If clearPaneDragPreview runs within the
    // half second, say raising 3 to 4, the timer finds a different number and shows nothing.
    const quint64 generation = m_revealGeneration;
    QTimer::singleShot(500ms, m_context.get(), guarded("pane drag preview timer", [this, alive, generation, start, end, isAllDay] {
        if (!alive || generation != m_revealGeneration || !m_host.controller || !m_host.controller->setDragPreviewRange)
            return;
        // The box reported for this preview is ignored, so m_previewRect keeps the one from the
        // last inbox drag.
        m_host.controller->setDragPreviewRange(start, end, isAllDay, QPointF(0, 0), [](const QRectF &) {});
    }));
}

void PaneDragPreview::updatePaneInboxDrag(const QPointF &globalPosition)
{
    CalendarViewController *controller = m_host.controller;
    if (!controller || !controller->updateExternalDrag)
        return;
    // An inbox item is previewed with the task duration and colour, whatever kind the drag action
    // setting names.
    const PaneCreateSettings settings = m_host.settings ? m_host.settings() : PaneCreateSettings();
    const std::chrono::minutes duration(settings.taskMinutes.value_or(60));
    const QColor color = settings.taskColor.value_or(kDefaultTaskRed);
    const QPointF topLeft = m_host.calendarAreaTopLeft ? m_host.calendarAreaTopLeft().value_or(QPointF()) : QPointF();
    // The area's corner is divided by the factor before it is subtracted: a corner at x 300 with
    // factor 1.2 counts as 250, so a pointer at 400 is 150 inside the area. An area that is not
    // laid out counts as the origin.
    const QPointF local = globalPosition - topLeft / r();
    QPointer<QObject> alive = m_context.get();
    // The engine answers through a callback that may come after this object has gone, hence the
    // check before m_previewRect is written.
    controller->updateExternalDrag(local, duration, color, [this, alive](const QRectF &rect) {
        if (alive)
            m_previewRect = rect;
    });
}

void PaneDragPreview::dropInboxItemOnPane(const QVariant &inboxItem, const QPointF &globalPosition)
{
    CalendarViewController *controller = m_host.controller;
    // The hovered date, and below it the all-day answer, are read while the drag position still
    // stands; it is cleared after both are known.
    const std::optional<QDateTime> hover =
        controller && controller->getDragHoverDate ? controller->getDragHoverDate() : std::nullopt;
    const bool answersAllDay = controller && controller->isDragPreviewAllDay;
    // Without a slot under the pointer, or without a way to ask whether it is all-day, no popup
    // opens and just the position is cleared.
    if (!hover || !answersAllDay) {
        if (controller && controller->clearDragPreviewPosition)
            controller->clearDragPreviewPosition();
    } else {
        const bool allDay = controller->isDragPreviewAllDay();
        const PaneCreateSettings settings = m_host.settings ? m_host.settings() : PaneCreateSettings();
        const QDateTime start = *hover;
        // An all-day drop has equal start and end. A timed one lasts the task duration, or 60
        // minutes when unset: 45 minutes add 2700 seconds.
        const QDateTime end = allDay ? start : start.addSecs(qint64(settings.taskMinutes.value_or(60)) * 60);
        if (controller->clearDragPreviewPosition)
            controller->clearDragPreviewPosition();
        if (controller->setDragPreviewRange)
            controller->setDragPreviewRange(start, end, allDay, globalPosition, [](const QRectF &) {});
        const double ruler = m_host.narrow && m_host.narrow() ? 52 : 60;
        // The ruler's width is added before scaling: x 100 in a wide pane with factor 1.2 becomes
        // (100 + 60) * 1.2 = 192.
        const QPointF position((globalPosition.x() + ruler) * r(), globalPosition.y() * r());
        // A drop opens the popup as a task, so the calendar account check in openCreatePopupAt
        // does not apply to it.
        showPaneCreatePopup(position, start, end, allDay, false, m_previewRect, inboxItem,
                            CalendarTaskEditSourceType::inboxDrag);
    }
    // Runs for both outcomes, also when the item was dropped where no slot was found.
    if (m_host.recordInboxItemActions)
        m_host.recordInboxItemActions(inboxItem);
}

void PaneDragPreview::showPaneCreatePopup(const QPointF &position, const QDateTime &start, const QDateTime &end,
                                          bool isAllDay, bool isEvent, const std::optional<QRectF> &anchor,
                                          const QVariant &inboxItem, CalendarTaskEditSourceType source)
{
    // Without a preview box the popup opens 8 px right of and below the given point.
    QPointF topLeft = position + QPointF(8, 8);
    if (anchor) {
        const double width = m_host.windowWidth ? m_host.windowWidth() : 1280;
        double x = position.x() + (anchor->right() + 13) * r();
        // The popup goes 13 px right of the box unless its 300 px plus 26 px of margin would pass
        // the window's edge; then it goes 13 px to the left. With position 0, factor 1 and a box
        // from 900 to 1000, a 1280 px window gives 1326 > 1280 and so x = 587, while a 1400 px
        // window gives 1013. The 300 has to match the width set in openCreatePopupAt.
        if (position.x() + (anchor->right() + 300 + 10 + 16) * r() > width)
            x = position.x() + (anchor->left() - 300 - 13) * r();
        topLeft = QPointF(x, position.y() + (anchor->top() - 38) * r());
    }
    openCreatePopupAt(topLeft, start, end, isAllDay, isEvent, inboxItem, source);
}

void PaneDragPreview::chooseInboxSuggestion(const QVariant &inboxItem, const QDateTime &start, const QDateTime &end,
                                            bool isAllDay, bool isEvent, const QPointF &popupTopLeft)
{
    // The popup first: one it replaces clears the preview as it closes, which must not
    // cancel this slot's.
    openCreatePopupAt(popupTopLeft, start, end, isAllDay, isEvent, inboxItem, CalendarTaskEditSourceType::inboxSuggestion);
    revealDateInPane(start, end, isAllDay);
}

void PaneDragPreview::openCreatePopupAt(const QPointF &topLeft, const QDateTime &start, const QDateTime &end,
                                        bool isAllDay, bool isEvent, const QVariant &inboxItem,
                                        CalendarTaskEditSourceType source)
{
    const PaneCreateSettings settings = m_host.settings ? m_host.settings() : PaneCreateSettings();
    // Just events need a calendar account. Without one the user gets the snack, the preview is
    // removed and no popup opens; tasks pass.
    if (isEvent && !settings.hasCalendarAccount) {
        if (m_host.showConnectCalendarSnack)
            m_host.showConnectCalendarSnack();
        if (CalendarViewController *controller = m_host.controller) {
            if (controller->clearDragPreview)
                controller->clearDragPreview();
            if (controller->clearDragPreviewPosition)
                controller->clearDragPreviewPosition();
        }
        return;
    }
    m_lastPopup = topLeft;
    const std::shared_ptr<CalendarEditingHooks> hooks =
        m_host.container ? m_host.container->read(calendarEditingHooksProvider) : nullptr;
    if (!hooks || !hooks->openCreateEventOrTaskPopup)
        return;
    QPointer<QObject> alive = m_context.get();
    NewItemPreviewCallbacks preview = previewFollowingDraft(m_host.controller);
    // Closing the popup restores the pane's drag defaults and cancels a pending reveal. The popup
    // may close after this object is destroyed, so the context is checked first.
    preview.onClosed = [this, alive] {
        if (alive)
            clearPaneDragPreview();
    };
    PopupPlace place;
    place.topLeft = topLeft.toPoint();
    place.width = 300;
    hooks->openCreateEventOrTaskPopup(place, start, end, isAllDay, isEvent, m_host.tab, source, preview, inboxItem);
}

} // namespace quorin::calendar_view
