#include "app/features/calendar/view/calendar_pane_opening.h"

#include "app/core/guarded_call.h"
#include "app/core/named_timers.h"
#include "app/core/time/sample_dates.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_view {

QString paneZoomSaveTag()
{
    return QStringLiteral("set_inbox_initial_calendar_scale");
}

TaskCalendarType paneViewType(std::optional<qint64> storedIndex)
{
    if (!storedIndex)
        return TaskCalendarType::week;
    const qint64 last = static_cast<qint64>(TaskCalendarType::month);
    return static_cast<TaskCalendarType>(std::clamp<qint64>(*storedIndex, 0, last));
}

double paneSlotHeight(std::optional<double> storedScale)
{
    if (!storedScale || !std::isfinite(*storedScale))
        return kPaneDefaultSlotHeight;
    return std::abs(*storedScale);
}

QDateTime paneQuarterHourStart(const QDateTime &now)
{
    const QTime time = now.time();
    const QDateTime hour(now.date(), QTime(time.hour(), 0), now.timeSpec() == Qt::UTC ? Qt::UTC : Qt::LocalTime);
    return hour.addSecs((time.minute() / 15 * 15 + 15) * 60);
}

QDateTime paneSampleTime()
{
    return shiftSampleDate(QDateTime(QDate(2025, 9, 13), QTime(20, 30), Qt::LocalTime));
}

namespace {

// The most recent day up to `today` on the stored week start (1 Monday .. 7 Sunday); none
// for 0 ("Today": the week runs from the current day) and for a value outside the week.
std::optional<QDate> weekStartOnOrBefore(QDate today, qint64 weekday)
{
    if (weekday < 1 || weekday > 7)
        return std::nullopt;
    const int target = static_cast<int>(weekday);
    return today.addDays(-((today.dayOfWeek() - target + 7) % 7));
}

} // namespace

PaneOpening paneOpening(const PaneOpeningInputs &inputs)
{
    PaneOpening opening;
    opening.viewType = paneViewType(inputs.storedViewIndex);
    opening.slotHeight = paneSlotHeight(inputs.storedSlotHeight);
    const QDateTime start = paneQuarterHourStart(inputs.now);
    opening.selectedDate = start;
    opening.displayDate = start;
    if (opening.viewType == TaskCalendarType::week && inputs.weekStartWeekday) {
        if (const auto day = weekStartOnOrBefore(inputs.now.date(), *inputs.weekStartWeekday)) {
            opening.displayDate = QDateTime(*day, start.time(), start.timeSpec());
            opening.selectedDate = inputs.now;
        }
    }
    if (!inputs.signedIn) {
        // The samples' time of day on the current day: the samples move by whole weeks, so
        // their reference day is seldom today, and a new user's week starts today.
        opening.selectedDate = QDateTime(inputs.now.date(), paneSampleTime().time(), Qt::LocalTime);
        opening.displayDate = opening.selectedDate;
    }
    return opening;
}

double paneZoomedSlotHeight(double current, std::optional<double> delta, double minimum)
{
    const double step = delta.value_or(0) >= 0 ? -kPaneZoomStep : kPaneZoomStep;
    double next = current + step;
    if (next < minimum)
        next = minimum;
    if (next > kPaneMaximumSlotHeight)
        next = kPaneMaximumSlotHeight;
    return next;
}

double paneScrollKeepingMiddle(double scrollTop, double viewportHeight, double oldDayHeight,
                               double newDayHeight)
{
    if (oldDayHeight <= 0)
        return scrollTop;
    const double middle = (scrollTop + viewportHeight / 2) / oldDayHeight;
    const double top = middle * newDayHeight - viewportHeight / 2;
    return std::clamp(top, 0.0, std::max(0.0, newDayHeight - viewportHeight));
}

void savePaneSlotHeightLater(double slotHeight, QObject *context, std::function<void(double)> save)
{
    named::debounce(paneZoomSaveTag(), named::Duration(kPaneZoomSaveDelayMs), context,
                    [slotHeight, save = std::move(save)] {
                        if (save)
                            save(slotHeight);
                    });
}

QString taskOnCalendarShowcaseKey() { return QStringLiteral("taskOnCalendarShowcaseKey"); }
QString eventOnCalendarShowcaseKey() { return QStringLiteral("eventOnCalendarShowcaseKey"); }
QString taskLinkedMailShowcaseKey() { return QStringLiteral("taskLinkedMailShowcaseKey"); }
QString taskLinkedMailDetailShowcaseKey() { return QStringLiteral("taskLinkedMailDetailShowcaseKey"); }
QString taskLinkedChatShowcaseKey() { return QStringLiteral("taskLinkedChatShowcaseKey"); }
QString taskLinkedChatDetailShowcaseKey() { return QStringLiteral("taskLinkedChatDetailShowcaseKey"); }
QString sampleMailTaskItemId() { return QStringLiteral("0010e4d1-d5f2-4205-992f-ea9a08295b1e"); }
// The sample task made from a chat message: its popup holds the linked message whose quick
// view the tour's chat steps point at (the sample event's task links no chat message).
QString sampleChatTaskItemId() { return QStringLiteral("0b195ff8-3a93-51f1-95ec-c27e6b45ec64"); }

PaneTourSteps::PaneTourSteps(QObject *context, PaneTourActions actions)
    : m_context(context), m_actions(std::move(actions))
{
}

void PaneTourSteps::handle(const std::optional<QString> &stepKey, bool progressShown)
{
    if (stepKey == m_lastHandled)
        return;
    m_lastHandled = stepKey;
    ++*m_step;
    if (!stepKey)
        return;
    const QString &key = *stepKey;
    if (key == taskOnCalendarShowcaseKey()) {
        if (m_actions.moveToSampleTime)
            m_actions.moveToSampleTime();
        return;
    }
    const bool mailStep = key == taskLinkedMailShowcaseKey()
                          || (progressShown && key == taskLinkedMailDetailShowcaseKey());
    const bool chatStep = key == taskLinkedChatShowcaseKey()
                          || (progressShown && key == taskLinkedChatDetailShowcaseKey());
    if (!mailStep && !chatStep)
        return;
    if (m_actions.moveToSampleTime)
        m_actions.moveToSampleTime();
    if (m_actions.closePopups)
        m_actions.closePopups();
    if (mailStep)
        openAfterFrame(sampleMailTaskItemId(), taskOnCalendarShowcaseKey());
    else
        openAfterFrame(sampleChatTaskItemId(), eventOnCalendarShowcaseKey());
}

namespace {

// A page moved to, or filled again with reloaded tasks, lays its tiles out a turn later, or
// several on a busy machine: the popup waits for its tile, each frame, while its step lasts.
void openWhenLaidOut(QPointer<QObject> context, std::function<bool(const QString &, const QString &)> open,
                     std::shared_ptr<const int> step, int handled, QString taskItemId, QString tileKey, int framesLeft)
{
    if (!context || *step != handled || open(taskItemId, tileKey) || framesLeft <= 0)
        return;
    QObject *owner = context.data();
    QTimer::singleShot(16, owner, guarded("calendar pane opening timer", [=] {
        openWhenLaidOut(context, open, step, handled, taskItemId, tileKey, framesLeft - 1);
    }));
}

} // namespace

void PaneTourSteps::openAfterFrame(const QString &taskItemId, const QString &tileKey)
{
    if (!m_context || !m_actions.openTaskPopup)
        return;
    // After the frame, so that the tiles the popup is anchored to are laid out.
    QTimer::singleShot(0, m_context.data(), guarded("calendar pane opening timer",
        [context = m_context, open = m_actions.openTaskPopup, step = std::shared_ptr<const int>(m_step), handled = *m_step,
         taskItemId, tileKey] { openWhenLaidOut(context, open, step, handled, taskItemId, tileKey, kPopupFrames); }));
}

} // namespace quorin::calendar_view
