#pragma once

// The calendar pane's side of the engine's drag preview: the colour, length and kind of
// the next new item, an inbox item dragged over and dropped on the pane, and the
// quick-create popup opened beside the preview.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/view/calendar_view_prefs.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quorin::calendar_engine {
class CalendarViewController;
}

namespace quorin::calendar_view {

// What the user chose a pane gesture creates ("inbox_calendar_drag_action_type",
// "inbox_calendar_double_click_action_type"; unset counts as calendar).
enum class PaneActionType { calendar, task, lastCreated };

struct PaneCreateSettings {
    PaneActionType dragAction = PaneActionType::calendar;
    PaneActionType doubleClickAction = PaneActionType::calendar;
    // "inbox_last_create_event_type" is task.
    bool lastCreatedWasTask = false;
    // The default calendar's colour (home default, else the last used, else the first
    // calendar); none without calendars.
    std::optional<QColor> defaultCalendarColor;
    std::optional<int> eventMinutes; // "home_calendar_default_duration_in_minutes"
    std::optional<int> taskMinutes;  // "task_default_duration_in_minutes"
    std::optional<QColor> taskColor; // "task_color_hex"
    bool hasCalendarAccount = false;
};

// The kind a gesture creates: true for a task.
bool paneCreatesTask(PaneActionType action, bool lastCreatedWasTask);

// A stored action name ("calendar", "task", "lastCreated"); calendar when unset or unknown.
PaneActionType paneActionTypeOf(const std::optional<QString> &name);

// The settings of a pane's next item from the user's record, the device's record (none
// while it is not loaded) and the calendars of all accounts in account order.
PaneCreateSettings paneCreateSettingsOf(const CalendarUserSettings &user, const std::optional<CalendarLocalSettings> &local,
                                        const QList<CalendarEntity> &calendars);

// The factor by which positions handed between the pane, the screen and their popups
// are scaled: the pixel ratio the application's zoom stored (the window's when none is
// stored) over the ratio the window is laid out with.
double pixelRatioFactorOf(std::optional<double> storedRatio, double windowRatio);

inline const QColor kDefaultTaskRed{0xF4, 0x43, 0x36};

struct PaneDragHost {
    state::ProviderContainer *container = nullptr;
    TabType tab = TabType::home;
    calendar_engine::CalendarViewController *controller = nullptr;
    std::function<PaneCreateSettings()> settings;
    // True while one of the pane's own items is dragged.
    std::function<bool()> draggingItem;
    // The pane's calendar area in global coordinates (none while it is not laid out).
    std::function<std::optional<QPointF>()> calendarAreaTopLeft;
    std::function<double()> pixelRatioFactor;
    std::function<int()> windowWidth;
    std::function<bool()> narrow;
    std::function<void(const QDateTime &)> movePaneTo;
    // The "Connect Calendar to create events" snack.
    std::function<void()> showConnectCalendarSnack;
    // The time-saved records of a dropped inbox item.
    std::function<void(const QVariant &inboxItem)> recordInboxItemActions;
};

struct NewItemPreviewCallbacks;

// The callbacks with which the engine's preview of a new item follows its popup's draft:
// title, colour, times and kind (the close and save actions are the opener's).
NewItemPreviewCallbacks previewFollowingDraft(calendar_engine::CalendarViewController *controller, bool followTimes = true);

class PaneDragPreview {
public:
    explicit PaneDragPreview(PaneDragHost host);
    ~PaneDragPreview();

    void resetPaneDragDefaults();
    void clearPaneDragPreview();
    void revealDateInPane(const QDateTime &start, const QDateTime &end, bool isAllDay);
    void updatePaneInboxDrag(const QPointF &globalPosition);
    void dropInboxItemOnPane(const QVariant &inboxItem, const QPointF &globalPosition);
    void showPaneCreatePopup(const QPointF &position, const QDateTime &start, const QDateTime &end, bool isAllDay,
                             bool isEvent, const std::optional<QRectF> &anchor, const QVariant &inboxItem,
                             CalendarTaskEditSourceType source);
    // A suggestion chip of an inbox row: the pane moves to the slot and previews it half a
    // second later, and the quick-create popup opens at `popupTopLeft` (global).
    void chooseInboxSuggestion(const QVariant &inboxItem, const QDateTime &start, const QDateTime &end, bool isAllDay,
                               bool isEvent, const QPointF &popupTopLeft);
    // Where the last popup opened (global top-left), and the last preview box reported.
    const std::optional<QPointF> &lastPopupTopLeft() const { return m_lastPopup; }
    const std::optional<QRectF> &previewRect() const { return m_previewRect; }

private:
    double r() const;
    void openCreatePopupAt(const QPointF &topLeft, const QDateTime &start, const QDateTime &end, bool isAllDay,
                           bool isEvent, const QVariant &inboxItem, CalendarTaskEditSourceType source);

    PaneDragHost m_host;
    std::optional<QRectF> m_previewRect;
    std::optional<QPointF> m_lastPopup;
    std::unique_ptr<QObject> m_context;
    quint64 m_revealGeneration = 0;
};

} // namespace quorin::calendar_view
