#pragma once

// What the refresh button reloads in each tab, and which loads make it busy or count as
// a failure there.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/tab_type.h"

#include <QList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::shell {

using LoadStateMember = LoadState LoadStates::*;

// The loads whose running makes the refresh button busy on `tab`.
QList<LoadStateMember> busyLoadsOf(TabType tab);
// The loads whose failure the refresh button shows after reloading `tab`.
QList<LoadStateMember> checkedLoadsOf(TabType tab);
// True while one of busyLoadsOf(tab) is loading.
bool isRefreshBusy(TabType tab, const LoadStates &loads);
// True when one of checkedLoadsOf(tab) ended in a failure; a load still running or
// never run is no failure.
bool refreshFailed(TabType tab, const LoadStates &loads);

// The controller calls the reloads make. An empty step is a controller that does not
// exist (not opened yet, or not part of this program): the reload skips it.
struct TabReloadSteps {
    std::function<QCoro::Task<>()> loadCalendars;
    // The events of `tab` for every calendar of the calendar map (all accounts), silently.
    std::function<QCoro::Task<>(TabType tab)> reloadCalendarEvents;
    std::function<QCoro::Task<>(bool silent)> reloadCalendarTasks;
    std::function<QCoro::Task<>()> loadInbox;
    std::function<QCoro::Task<>()> loadChannels;
    std::function<QCoro::Task<>()> loadMessages;
    std::function<QCoro::Task<>()> loadReplies;
    std::function<QCoro::Task<>()> refreshCurrentLabel;
    std::function<QCoro::Task<>()> loadLabels;
    std::function<QCoro::Task<>()> refreshTaskList;
};

// The steps of the controllers that `providers` holds now; builds none.
TabReloadSteps tabReloadSteps(state::ProviderContainer &providers);

// Each reloads its tab when that tab is current as it starts, else completes at once.
QCoro::Task<> refreshHomeTab(TabReloadSteps steps);
QCoro::Task<> refreshCalendarTab(TabReloadSteps steps);
QCoro::Task<> refreshMessagesTab(TabReloadSteps steps);
QCoro::Task<> refreshMailTab(TabReloadSteps steps);
QCoro::Task<> refreshTaskTab(TabReloadSteps steps);
QCoro::Task<> refreshInboxTab(TabReloadSteps steps);

// Reloads the current tab, then answers whether a load of the tab current by then failed.
QCoro::Task<bool> refreshCurrentTab(TabReloadSteps steps);

// What the home tab shows, reloaded without waiting as the guided tour starts: the
// inbox, the calendars' tasks with their loading shown, and the home tab's events.
void reloadHomeForTour(const TabReloadSteps &steps);

} // namespace quorin::shell
