#pragma once

// Bringing the tabs' data up to date: the current tab's after the realtime channels were
// subscribed, the other tabs' one kind after another, and the home and calendar tabs'
// events when a calendar service reports a change. Only controllers that exist are
// reached; a refresh never creates one.

#include "app/core/tab_type.h"
#include "app/features/calendar/data/calendar_entity.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quorin {

namespace state {
class ProviderContainer;
}

// The reloads of the other lists a refresh starts. Each one acts only when its controller
// exists and does nothing while unset.
struct CalendarRefreshHooks {
    // The calendar list: whether its controller exists, its calendars flattened (empty
    // without a state), and its load, which fails by throwing.
    std::function<bool(state::ProviderContainer &)> calendarListExists;
    std::function<QList<CalendarEntity>(state::ProviderContainer &)> calendars;
    std::function<QCoro::Task<>(state::ProviderContainer &)> loadCalendars;
    // The calendars' task list.
    std::function<void(state::ProviderContainer &, bool showLoading)> reloadCalendarTasks;
    // Mail: the labels, the list of the selected label, and a tab's open thread.
    std::function<void(state::ProviderContainer &)> loadMailLabels;
    std::function<void(state::ProviderContainer &)> loadInitialMailList;
    std::function<void(state::ProviderContainer &, TabType)> loadMailThread;
    // Chat: a tab's open conversation and its open thread.
    std::function<void(state::ProviderContainer &, TabType)> loadMessagesAndReplies;
};

// The program's hooks, set once at start by the module that reaches those features.
void setCalendarRefreshHooks(CalendarRefreshHooks hooks);
const CalendarRefreshHooks &calendarRefreshHooks();

// The pause before each step of refreshOtherTabs.
inline constexpr int kRefreshStepPauseMs = 100;

QCoro::Task<> refreshCurrentTab(state::ProviderContainer &container, TabType current);
QCoro::Task<> refreshOtherTabs(state::ProviderContainer &container, TabType current);
// "gcal_changed" and "outlook_cal_changed": the home and calendar tabs' events reload with
// the calendars the calendar list holds now. The payload value is not used.
QCoro::Task<> onCalendarChangedBroadcast(state::ProviderContainer &container, QString payload);

} // namespace quorin
