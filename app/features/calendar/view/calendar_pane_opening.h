#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace quorin::calendar_view {

// What the compact calendar pane sets when it opens, how it zooms and how it plays the
// task steps of the guided tour. Plain values in, plain values out: the pane reads the
// stored preferences and the user once and hands them here.

// The pane's view types, in the order in which their stored index counts them.
enum class TaskCalendarType { day, twoDays, threeDays, fourDays, fiveDays, sixDays, week, month };

inline constexpr double kPaneDefaultSlotHeight = 60;
inline constexpr double kPaneMaximumSlotHeight = 300;
inline constexpr double kPaneZoomStep = 3;
inline constexpr int kPaneZoomSaveDelayMs = 500;
inline constexpr int kPaneRedrawIntervalMs = 60 * 1000;

// The tag under which the zoomed slot height is saved.
QString paneZoomSaveTag(); // "set_inbox_initial_calendar_scale"

// The stored view index clamped to the list (below 0 counts as 0, beyond it as month);
// week without a stored index.
TaskCalendarType paneViewType(std::optional<qint64> storedIndex);

// The height of one hour slot: the stored scale's absolute value, 60 when unset.
double paneSlotHeight(std::optional<double> storedScale);

// `now` moved up to the next quarter hour: minutes cut down to a multiple of 15, then 15
// added, seconds dropped (10:07 and 10:00:30 give 10:15 and 10:15; 10:45 gives 11:00).
QDateTime paneQuarterHourStart(const QDateTime &now);

// The demonstration workspace's time of the guided tour: 14:30 on the samples' reference
// day (their 13 September 2025, 20:30 moved by the sample offset), where its tiles stand.
QDateTime paneSampleTime();

struct PaneOpeningInputs {
    std::optional<qint64> storedViewIndex;           // the local preference of the pane's view
    std::optional<double> storedSlotHeight;          // the local preference of the pane's scale
    std::optional<qint64> weekStartWeekday;          // the user's week start: 1 Monday .. 7 Sunday, 0 today
    bool signedIn = false;                           // false: the demonstration workspace
    QDateTime now;
};

struct PaneOpening {
    TaskCalendarType viewType = TaskCalendarType::week;
    double slotHeight = kPaneDefaultSlotHeight;
    QDateTime selectedDate;
    QDateTime displayDate;
    bool operator==(const PaneOpening &) const = default;
};

// Everything the pane sets from its inputs when it opens. In the week view with a week
// start weekday, the display date is the most recent day (today included) on that
// weekday at the quarter-hour time; signed out, both dates are today at the samples' time
// of day.
PaneOpening paneOpening(const PaneOpeningInputs &inputs);

// One zoom step: a delta of 0 or more (none counts as 0) makes slots 3 lower, a negative
// one 3 higher, kept between the minimum the pane measured and 300.
double paneZoomedSlotHeight(double current, std::optional<double> delta, double minimum);

// The scroll offset that keeps the point at the vertical middle of the visible range at
// the same place of the whole day when the day's height changes, kept inside the day.
double paneScrollKeepingMiddle(double scrollTop, double viewportHeight, double oldDayHeight,
                               double newDayHeight);

// Saves `slotHeight` through `save` once no further zoom came for 500 ms (debounced
// under paneZoomSaveTag()); `context` ends a pending save when it goes.
void savePaneSlotHeightLater(double slotHeight, QObject *context, std::function<void(double)> save);

// The tour step keys the pane answers and the sample tasks their popups show.
QString taskOnCalendarShowcaseKey();
QString eventOnCalendarShowcaseKey();
QString taskLinkedMailShowcaseKey();
QString taskLinkedMailDetailShowcaseKey();
QString taskLinkedChatShowcaseKey();
QString taskLinkedChatDetailShowcaseKey();
QString sampleMailTaskItemId(); // "0010e4d1-d5f2-4205-992f-ea9a08295b1e"
QString sampleChatTaskItemId(); // "82ec12262eeb4566b0dab11a"

// What the pane does for a tour step.
struct PaneTourActions {
    std::function<void()> moveToSampleTime;  // display and selected date as a "move" update
    std::function<void()> closePopups;       // every route above the first one
    // Opens the popup of the task with this item id at the tile carrying this key; false
    // while the page has not laid that tile out (or the task is not loaded yet), and
    // nothing opens then. Called after the frame, and again each frame until it opens.
    std::function<bool(const QString &taskItemId, const QString &tileKey)> openTaskPopup;
};

// Plays the task steps of the tour: each change of the current step key (and once after
// opening) is handled unless it equals the one handled last.
class PaneTourSteps {
public:
    // `context` carries the deferred popups and ends them when it goes.
    PaneTourSteps(QObject *context, PaneTourActions actions);

    // `progressShown`: whether the tour's progress indicator is shown (the detail steps
    // act only then).
    void handle(const std::optional<QString> &stepKey, bool progressShown);

    std::optional<QString> lastHandled() const { return m_lastHandled; }

    // How many frames a popup waits for its tile before the step goes without it.
    static constexpr int kPopupFrames = 600;

private:
    void openAfterFrame(const QString &taskItemId, const QString &tileKey);

    QPointer<QObject> m_context;
    PaneTourActions m_actions;
    std::optional<QString> m_lastHandled;
    // Counts the steps handled: a popup still waiting for its tile gives up once it moves on.
    std::shared_ptr<int> m_step = std::make_shared<int>(0);
};

} // namespace quorin::calendar_view
