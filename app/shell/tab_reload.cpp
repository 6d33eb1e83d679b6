#include "app/shell/tab_reload.h"

#include "app/core/fan_out.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"
#include "app/features/mail/application/mail_label_list_controller.h"
#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"

#include <QHash>

#include <memory>
#include <vector>

namespace quorin::shell {

QList<LoadStateMember> busyLoadsOf(TabType tab)
{
    switch (tab) {
    case TabType::messages: return {&LoadStates::chatChannels, &LoadStates::chatMessages, &LoadStates::chatReplies};
    case TabType::mail: return {&LoadStates::mailLabels, &LoadStates::mailList, &LoadStates::mailThread};
    case TabType::calendar: return {&LoadStates::calendarList, &LoadStates::calendarTabEvents};
    // The inbox tab reloads the inbox, so its load shows as the tab's.
    case TabType::inbox: return {&LoadStates::inbox};
    case TabType::task: return {&LoadStates::taskList};
    case TabType::home:
    case TabType::global: break;
    }
    return {&LoadStates::inbox, &LoadStates::calendarTasks, &LoadStates::calendarList, &LoadStates::otherTabEvents};
}

QList<LoadStateMember> checkedLoadsOf(TabType tab)
{
    switch (tab) {
    case TabType::messages: return {&LoadStates::chatChannels, &LoadStates::chatMessages, &LoadStates::chatReplies};
    // The open thread is not part of what the button reloads.
    case TabType::mail: return {&LoadStates::mailLabels, &LoadStates::mailList};
    case TabType::calendar: return {&LoadStates::calendarList, &LoadStates::calendarTabEvents};
    // Only what the inbox tab reloaded: older failures of the home tab's loads are not its own.
    case TabType::inbox: return {&LoadStates::inbox};
    case TabType::task: return {&LoadStates::taskList};
    case TabType::home:
    case TabType::global: break;
    }
    return {&LoadStates::inbox, &LoadStates::calendarTasks, &LoadStates::calendarList, &LoadStates::otherTabEvents};
}

bool isRefreshBusy(TabType tab, const LoadStates &loads)
{
    for (LoadStateMember member : busyLoadsOf(tab)) {
        if ((loads.*member).loading.value() == true)
            return true;
    }
    return false;
}

bool refreshFailed(TabType tab, const LoadStates &loads)
{
    for (LoadStateMember member : checkedLoadsOf(tab)) {
        if ((loads.*member).result.value() == false)
            return true;
    }
    return false;
}

namespace {

QCoro::Task<> loadCalendarList(std::shared_ptr<CalendarListController> list)
{
    auto loading = list->loadCalendars(); // a failure is reported through its load state
    co_await loading;
}

std::function<QCoro::Task<>()> calendarListStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<CalendarListController> list = providers.notifierIfExists(calendarListControllerProvider);
    if (!list)
        return {};
    return [list] { return loadCalendarList(list); };
}

// A failed reload is reported through the tab's load state.
QCoro::Task<> reloadTabEvents(std::shared_ptr<CalendarListController> list,
                              std::shared_ptr<CalendarEventListController> events)
{
    if (!events)
        co_return;
    auto reloading = events->reloadCalendarEvents(flattenedCalendars(list->calendars()));
    const UnitResult reloaded = co_await reloading;
    Q_UNUSED(reloaded);
}

// A tab's events reload with the calendars the list holds when the step runs (after the
// list's own load in the same refresh); a tab whose event list does not exist now is
// skipped.
std::function<QCoro::Task<>(TabType)> calendarEventsStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<CalendarListController> list = providers.notifierIfExists(calendarListControllerProvider);
    if (!list)
        return {};
    QHash<TabType, std::shared_ptr<CalendarEventListController>> lists;
    for (TabType tab : {TabType::home, TabType::calendar, TabType::inbox, TabType::global}) {
        if (auto events = providers.notifierIfExists(calendarEventListControllerProvider(tab)))
            lists.insert(tab, std::move(events));
    }
    return [list, lists](TabType tab) -> QCoro::Task<> {
        return reloadTabEvents(list, lists.value(tab));
    };
}

// Steps of controllers this program does not have yet: each finds nothing to call.

std::function<QCoro::Task<>()> inboxListStep(state::ProviderContainer &)
{
    return {};
}

// A step that runs `load` on the controller existing now, ignoring what it gives back (a
// failure shows through its load state).
template<typename Controller, typename Load>
std::function<QCoro::Task<>()> chatStep(std::shared_ptr<Controller> controller, Load load)
{
    if (!controller)
        return {};
    return [controller, load]() -> QCoro::Task<> {
        return [](std::shared_ptr<Controller> held, Load run) -> QCoro::Task<> {
            auto loading = ((*held).*run)();
            co_await loading;
        }(controller, load);
    };
}

std::function<QCoro::Task<>()> chatChannelsStep(state::ProviderContainer &providers)
{
    return chatStep(providers.notifierIfExists(messageChannelListControllerProvider), &MessageChannelListController::loadChannels);
}

std::function<QCoro::Task<>()> chatMessagesStep(state::ProviderContainer &providers)
{
    return chatStep(providers.notifierIfExists(messageListControllerProvider(TabType::messages)), &MessageListController::loadMessages);
}

std::function<QCoro::Task<>()> chatRepliesStep(state::ProviderContainer &providers)
{
    return chatStep(providers.notifierIfExists(messageReplyListControllerProvider(TabType::messages)),
                    &MessageReplyListController::loadReplies);
}

// A failed fetch is reported through the labels' load state; a load refused before it
// asks anything (no preference record loaded yet) leaves the state as it was.
QCoro::Task<> loadMailLabels(std::shared_ptr<MailLabelListController> labels)
{
    try {
        auto loading = labels->loadLabels();
        co_await loading;
    } catch (const std::exception &) {
    }
}

std::function<QCoro::Task<>()> mailLabelsStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<MailLabelListController> controller = providers.notifierIfExists(mailLabelListControllerProvider);
    if (!controller)
        return {};
    return [controller] { return loadMailLabels(controller); };
}

std::function<QCoro::Task<>()> mailListStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<MailListController> controller = providers.notifierIfExists(mailListControllerProvider);
    if (!controller)
        return {};
    return [controller] { return controller->refreshCurrentLabel(); };
}

std::function<QCoro::Task<>(bool)> calendarTasksStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<CalendarTaskListController> controller =
        providers.notifierIfExists(calendarTaskListControllerProvider);
    if (!controller)
        return {};
    // The controller shows its loading unless asked to be silent.
    return [controller](bool silent) { return controller->reloadCalendarTasks(!silent); };
}

std::function<QCoro::Task<>()> taskListStep(state::ProviderContainer &providers)
{
    const std::shared_ptr<TaskListController> controller = providers.notifierIfExists(taskListControllerProvider);
    if (!controller)
        return {};
    return [controller] { return controller->refresh(); };
}

bool isCurrent(TabType tab)
{
    return shellNotifiers().currentTab.value() == tab;
}

template<typename Step, typename... Args>
void startStep(std::vector<QCoro::Task<>> &running, const Step &step, Args... args)
{
    if (step)
        running.push_back(step(args...));
}

} // namespace

TabReloadSteps tabReloadSteps(state::ProviderContainer &providers)
{
    TabReloadSteps steps;
    steps.loadCalendars = calendarListStep(providers);
    steps.reloadCalendarEvents = calendarEventsStep(providers);
    steps.reloadCalendarTasks = calendarTasksStep(providers);
    steps.loadInbox = inboxListStep(providers);
    steps.loadChannels = chatChannelsStep(providers);
    steps.loadMessages = chatMessagesStep(providers);
    steps.loadReplies = chatRepliesStep(providers);
    steps.refreshCurrentLabel = mailListStep(providers);
    steps.loadLabels = mailLabelsStep(providers);
    steps.refreshTaskList = taskListStep(providers);
    return steps;
}

QCoro::Task<> refreshHomeTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::home))
        co_return;
    if (steps.loadCalendars) {
        auto loading = steps.loadCalendars();
        co_await loading;
    }
    std::vector<QCoro::Task<>> running;
    startStep(running, steps.reloadCalendarEvents, TabType::home);
    startStep(running, steps.reloadCalendarTasks, true);
    startStep(running, steps.loadInbox);
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
}

QCoro::Task<> refreshCalendarTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::calendar))
        co_return;
    if (steps.loadCalendars) {
        auto loading = steps.loadCalendars();
        co_await loading;
    }
    if (steps.reloadCalendarEvents) {
        auto reloading = steps.reloadCalendarEvents(TabType::calendar);
        co_await reloading;
    }
}

QCoro::Task<> refreshMessagesTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::messages))
        co_return;
    std::vector<QCoro::Task<>> running;
    startStep(running, steps.loadChannels);
    startStep(running, steps.loadMessages);
    startStep(running, steps.loadReplies);
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
}

QCoro::Task<> refreshMailTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::mail))
        co_return;
    std::vector<QCoro::Task<>> running;
    startStep(running, steps.refreshCurrentLabel);
    startStep(running, steps.loadLabels);
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
}

QCoro::Task<> refreshTaskTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::task) || !steps.refreshTaskList)
        co_return;
    auto refreshing = steps.refreshTaskList();
    co_await refreshing;
}

QCoro::Task<> refreshInboxTab(TabReloadSteps steps)
{
    if (!isCurrent(TabType::inbox) || !steps.loadInbox)
        co_return;
    auto loading = steps.loadInbox();
    co_await loading;
}

QCoro::Task<bool> refreshCurrentTab(TabReloadSteps steps)
{
    std::vector<QCoro::Task<>> running;
    running.push_back(refreshHomeTab(steps));
    running.push_back(refreshCalendarTab(steps));
    running.push_back(refreshMessagesTab(steps));
    running.push_back(refreshMailTab(steps));
    running.push_back(refreshTaskTab(steps));
    running.push_back(refreshInboxTab(steps));
    auto waiting = awaitAll(std::move(running));
    co_await waiting;
    // The tab may have changed while the reloads ran: the check is about the one shown now.
    const bool failed = refreshFailed(shellNotifiers().currentTab.value(), shellNotifiers().loads);
    co_return failed;
}

void reloadHomeForTour(const TabReloadSteps &steps)
{
    if (steps.loadInbox)
        startTask(steps.loadInbox(), "reloading the inbox for the tour");
    if (steps.reloadCalendarTasks)
        startTask(steps.reloadCalendarTasks(false), "reloading the calendars' tasks for the tour");
    if (steps.reloadCalendarEvents)
        startTask(steps.reloadCalendarEvents(TabType::home), "reloading the home tab's events for the tour");
}

} // namespace quorin::shell
