/*
 * Connects the calendar screens to the local preferences, the signed-in user and the task list of
 * one provider container by filling two tables of callbacks. Reads leave as plain settings structs
 * or as a TaskEntity inside a QVariant, which the calendar hands back when the user acts on a
 * tile. Writes return as a LocalPrefUpdate or as a call to TaskActions. The callbacks hold
 * controllers weakly or the container as a raw pointer, so they keep neither alive, and the
 * container object must exist for as long as they can be called.
 */
#include "app/shell/calendar_tab_hooks.h"

#include "app/core/colors.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/recurring_event_edits.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_view_prefs.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/task/data/task_entity.h"
#include "app/shell/event_editor_session.h"
#include "app/shell/tab_roots.h"

#include <QUuid>

#include <memory>

namespace quorin::shell {

using namespace calendar_view;

namespace {

// Any other account type gives no calendar type. The account is still listed by
// calendarSettingsOf, with its email and an empty type.
std::optional<CalendarEntityType> calendarTypeOfAccount(OAuthType type)
{
    switch (type) {
    case OAuthType::google: return CalendarEntityType::google;
    case OAuthType::microsoft: return CalendarEntityType::microsoft;
    default: return std::nullopt;
    }
}

// The result is a snapshot: later changes to the record do not show in it, so callers ask again
// after a change notice. A setting added to CalendarLocalSettings stays at its default until it is
// copied here as well.
CalendarLocalSettings calendarSettingsOf(const LocalPrefEntity &record)
{
    CalendarLocalSettings local;
    local.calendarTypeIndex = record.calendarTypeIndex;
    local.inboxCalendarTypeIndex = record.inboxCalendarTypeIndex;
    local.initialCalendarScale = record.initialCalendarScale;
    local.inboxInitialCalendarScale = record.inboxInitialCalendarScale;
    local.excludedCalendarIds = record.excludedCalendarIds;
    local.inboxExcludedCalendarIds = record.inboxExcludedCalendarIds;
    // An unset account list counts as an empty one. value_or returns a list by value, and the
    // range-for keeps that list alive until the loop ends.
    for (const OAuthEntity &account : record.calendarOAuths.value_or(QList<OAuthEntity>()))
        local.calendarAccounts.append({account.email, calendarTypeOfAccount(account.type)});
    local.defaultTimezone = record.defaultTimezone;
    local.secondaryTimezone = record.secondaryTimezone;
    local.homeDefaultTimezone = record.homeDefaultTimezone;
    local.homeSecondaryTimezone = record.homeSecondaryTimezone;
    local.showTasksOnHomeTab = record.showTasksOnHomeTab;
    local.hiddenTaskColorsOnHomeTab = record.hiddenTaskColorsOnHomeTab;
    local.notificationPayload = record.notificationPayload;
    local.lastUsedCalendarIds = record.lastUsedCalendarIds;
    local.inboxListWidth = record.inboxListWidth;
    local.allDayPanelExpanded = record.allDayPanelExpanded;
    // The enum crosses as its name in text. When nothing was recorded, the field keeps its default
    // instead of naming a type.
    if (record.inboxLastCreateEventType)
        local.inboxLastCreateEventType = enumName(*record.inboxLastCreateEventType);
    local.devicePixelRatio = record.devicePixelRatio;
    return local;
}

// An unset value stays unset and does not turn into 0, so "not chosen" and a chosen 0 remain
// different. The cast narrows from 64 bits, so stored values have to fit an int: 30 comes out as
// 30.
std::optional<int> asInt(const std::optional<qint64> &value)
{
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

// Like calendarSettingsOf, this gives a detached copy. Numbers pass through asInt, and enum
// choices become their names only when the user has made one, which leaves the struct's own
// default in place otherwise.
CalendarUserSettings calendarUserOf(const UserEntity &user)
{
    CalendarUserSettings settings;
    settings.realUser = isRealUser(user);
    settings.weekViewStartWeekday = asInt(user.weekViewStartWeekday);
    settings.homeCalendarWeekViewStartWeekday = asInt(user.homeCalendarWeekViewStartWeekday);
    settings.firstDayOfWeek = asInt(user.firstDayOfWeek);
    settings.defaultDurationInMinutes = asInt(user.defaultDurationInMinutes);
    settings.homeCalendarDefaultDurationInMinutes = asInt(user.homeCalendarDefaultDurationInMinutes);
    settings.defaultCalendarId = user.defaultCalendarId;
    settings.homeCalendarDefaultCalendarId = user.homeCalendarDefaultCalendarId;
    if (user.completedTaskOptionType)
        settings.completedTaskOption = enumName(*user.completedTaskOptionType);
    if (user.inboxCalendarDragActionType)
        settings.inboxCalendarDragActionType = enumName(*user.inboxCalendarDragActionType);
    if (user.inboxCalendarDoubleClickActionType)
        settings.inboxCalendarDoubleClickActionType = enumName(*user.inboxCalendarDoubleClickActionType);
    settings.taskDefaultDurationInMinutes = asInt(user.taskDefaultDurationInMinutes);
    settings.taskColorHex = user.taskColorHex;
    return settings;
}

// Both parameters are taken by value so that the coroutine frame owns them: the controller cannot
// go away while the update is awaited, even if its provider lets go of it. A null controller,
// which is what an expired weak pointer locks to, ends the call without storing anything. A field
// missing from the copying below is dropped silently.
QCoro::Task<> storeCalendarSettings(std::shared_ptr<LocalPrefController> controller, CalendarLocalUpdate update)
{
    if (!controller)
        co_return;
    LocalPrefUpdate change;
    change.calendarTypeIndex = update.calendarTypeIndex;
    change.inboxCalendarTypeIndex = update.inboxCalendarTypeIndex;
    change.initialCalendarScale = update.initialCalendarScale;
    change.inboxInitialCalendarScale = update.inboxInitialCalendarScale;
    change.inboxListWidth = update.inboxListWidth;
    change.allDayPanelExpanded = update.allDayPanelExpanded;
    change.excludedCalendarIds = update.excludedCalendarIds;
    change.inboxExcludedCalendarIds = update.inboxExcludedCalendarIds;
    change.showTasksOnHomeTab = update.showTasksOnHomeTab;
    change.hiddenTaskColorsOnHomeTab = update.hiddenTaskColorsOnHomeTab;
    // The change lives in the coroutine frame, so it outlasts the update that is awaited on the
    // next line.
    auto storing = controller->update(change);
    co_await storing;
}

// Sends the loaded preferences and a flat list of calendars to the notification controller. It
// ends early, without an error, when the container is disposed, when there is no notification
// controller, or when the preferences have no value yet. The container is used only before the
// co_await, so disposing it during the wait does not affect the rest of this function.
QCoro::Task<> syncCalendarNotificationLinks(state::ProviderContainer *container)
{
    if (container->isDisposed())
        co_return;
    const std::optional<std::shared_ptr<NotificationController>> notifications =
        container->readIfExists(notificationControllerProvider);
    // Two different absences are tested: an empty optional means there was nothing to read, and a
    // null pointer means a value was read but holds no controller.
    if (!notifications || !*notifications)
        co_return;
    const std::shared_ptr<NotificationController> controller = *notifications;
    const auto record = container->read(localPrefControllerProvider);
    if (!record.valueOrNull())
        co_return;
    QList<NotificationCalendar> calendars;
    const CalendarsByAccount byAccount = container->notifier(calendarListControllerProvider)->calendars();
    // Iterators are used because each calendar needs its account's key beside it, which a
    // range-for over the values would not give. An account with two calendars and another with one
    // give three entries, the first two sharing a key.
    for (auto account = byAccount.cbegin(); account != byAccount.cend(); ++account) {
        for (const CalendarEntity &calendar : account.value())
            calendars.append({calendar.id, account.key()});
    }
    auto syncing = controller->syncGoogleCalendarNotificationLinks(*record.valueOrNull(), calendars);
    co_await syncing;
}

// Controllers are captured as weak pointers so that the hooks, which are themselves held by a
// provider, do not extend the controllers' lives. Each use locks the pointer again and must handle
// null.
void fillPrefs(state::ProviderContainer &providers, CalendarViewPrefs &prefs)
{
    const std::weak_ptr<LocalPrefController> localPrefs = providers.notifier(localPrefControllerProvider);
    const std::weak_ptr<AuthController> auth = providers.notifier(authControllerProvider);
    state::ProviderContainer *container = &providers;
    // Gives no value both when the controller is gone and when the preferences have no value, so
    // the caller cannot tell these two apart.
    prefs.local = [localPrefs]() -> std::optional<CalendarLocalSettings> {
        const std::shared_ptr<LocalPrefController> controller = localPrefs.lock();
        const LocalPrefEntity *record = controller ? controller->state().valueOrNull() : nullptr;
        return record ? std::optional<CalendarLocalSettings>(calendarSettingsOf(*record)) : std::nullopt;
    };
    // Unlike the local settings, this always returns a struct: without a controller, it is a
    // default CalendarUserSettings.
    prefs.user = [auth] {
        const std::shared_ptr<AuthController> controller = auth.lock();
        return controller ? calendarUserOf(controller->state()) : CalendarUserSettings{};
    };
    // Returns the function that ends the listening. On a disposed container that function is
    // empty, and calling an empty std::function throws, so the caller has to test it first.
    prefs.listenLocal = [container](std::function<void()> onChange) -> std::function<void()> {
        if (container->isDisposed())
            return {};
        // The listener drops the old and new values and only signals a change; the caller reads
        // the new settings through prefs.local. The shared pointer lets every copy of the returned
        // function close the same subscription.
        auto subscription = std::make_shared<state::ProviderSubscription>(
            container->listen(localPrefControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        return [subscription] { subscription->close(); };
    };
    prefs.listenUser = [container](std::function<void()> onChange) -> std::function<void()> {
        if (container->isDisposed())
            return {};
        auto subscription = std::make_shared<state::ProviderSubscription>(
            container->listen(authControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        return [subscription] { subscription->close(); };
    };
    // Starts the write and returns at once, so the caller does not learn when it ends.
    // prefs.update below runs the same coroutine but returns its task, for callers that must wait
    // for the write.
    prefs.store = [localPrefs](const CalendarLocalUpdate &update) {
        startTask(storeCalendarSettings(localPrefs.lock(), update), "storing a calendar preference");
    };
    prefs.update = [localPrefs](CalendarLocalUpdate update) {
        return storeCalendarSettings(localPrefs.lock(), std::move(update));
    };
    prefs.syncCalendarNotificationLinks = [container] { return syncCalendarNotificationLinks(container); };
    // Takes the payload straight from the record, without building the full settings struct that
    // prefs.local would copy.
    prefs.pendingNotificationPayload = [localPrefs]() -> std::optional<QMap<QString, QString>> {
        const std::shared_ptr<LocalPrefController> controller = localPrefs.lock();
        const LocalPrefEntity *record = controller ? controller->state().valueOrNull() : nullptr;
        return record ? record->notificationPayload : std::nullopt;
    };
    prefs.openIntegrationSettings = [] { openIntegrationSettings(); };
}

// The cast is unchecked, so holdsTask must be true for the value first. The pointer leads into the
// QVariant's own storage and is valid only while that QVariant lives unchanged.
const TaskEntity *taskIn(const QVariant &value) { return static_cast<const TaskEntity *>(value.constData()); }

// Compares the exact type and tries no conversion, so an empty QVariant or one holding anything
// else gives false.
bool holdsTask(const QVariant &value) { return value.metaType() == QMetaType::fromType<TaskEntity>(); }

// Turns a wrapped task into the facts the calendar engine works with. A value that is not a task
// gives default facts instead of an error.
calendar_engine::TaskSourceFacts factsOf(const QVariant &value)
{
    calendar_engine::TaskSourceFacts facts;
    if (!holdsTask(value))
        return facts;
    const TaskEntity &task = *taskIn(value);
    facts.id = task.id;
    facts.title = task.title;
    facts.isAllDay = taskIsAllDay(task);
    facts.backgroundColor = task.backgroundColor;
    facts.recurringTaskId = task.recurringTaskId;
    facts.isCancelled = task.status == TaskStatus::cancelled;
    // One occurrence of a repeating task (a tile's own object) is read at its own times.
    facts.start = task.occurrenceStart ? task.occurrenceStart : taskStartAt(task);
    // Start and end fall back separately to the task's own times. For a daily task first set for 1
    // March 9:00 to 9:30, the tile of 5 March carries its own times and gives 5 March 9:00 to
    // 9:30; the stored task gives 1 March.
    facts.displayEnd = task.occurrenceEnd ? *task.occurrenceEnd : taskDisplayEnd(task);
    if (task.rrule)
        facts.rule = task.rrule->toString();
    if (task.excludedRecurrenceDate)
        facts.excludedDates = *task.excludedRecurrenceDate;
    if (task.linkedEvent) {
        // The assignment happens only after the JSON has been read, so a throw leaves linkedEvent
        // unset while the facts gathered above are still returned.
        try {
            facts.linkedEvent = eventFromJson(task.linkedEvent->json);
        } catch (...) {
            // A linked event that does not read leaves the task shown as a task.
        }
    }
    return facts;
}

// What every copy a drop writes as a new task starts from: a new id, the signed-in user
// as owner, created now, not done, out of any series and of the dragged occurrence.
TaskChanges freshCopyChanges(state::ProviderContainer &providers)
{
    TaskChanges changes;
    // WithoutBraces gives the plain 36-character form of the id.
    changes.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (const std::shared_ptr<AuthController> auth = providers.notifier(authControllerProvider))
        changes.ownerId = auth->state().id;
    changes.createdAt = QDateTime::currentDateTime();
    changes.status = TaskStatus::none;
    changes.clearRrule = true;
    changes.clearRecurringTaskId = true;
    // factsOf prefers occurrence times to a task's own, so a copy that kept them would be drawn at
    // the dragged tile's old place instead of its new start.
    changes.occurrenceStart = std::optional<QDateTime>();
    changes.occurrenceEnd = std::optional<QDateTime>();
    return changes;
}

// Tasks cross to the calendar as QVariants, and each hook that receives one checks holdsTask
// before it calls taskIn. Hooks that change something start their work through startTask and
// return without waiting for the save.
void fillTasks(state::ProviderContainer &providers, CalendarTaskHooks &hooks)
{
    const std::weak_ptr<CalendarTaskListController> list = providers.notifier(calendarTaskListControllerProvider);
    state::ProviderContainer *container = &providers;
    // Copies the current tasks into new variants, so changing one does not touch the controller's
    // list. The list is empty when the controller is gone.
    hooks.tasks = [list] {
        QList<QVariant> tasks;
        if (const std::shared_ptr<CalendarTaskListController> controller = list.lock()) {
            for (const TaskEntity &task : controller->tasks())
                tasks.append(QVariant::fromValue(task));
        }
        return tasks;
    };
    hooks.listen = [container](std::function<void()> onChange) -> std::function<void()> {
        if (container->isDisposed())
            return {};
        auto subscription = std::make_shared<state::ProviderSubscription>(
            container->listen(calendarTaskListControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        return [subscription] { subscription->close(); };
    };
    hooks.facts = factsOf;
    // Makes the object behind one tile of a repeating task. Only the occurrence times are set on
    // the copy; startAt and endAt stay those of the stored task. factsOf, moveTask and
    // toggleTaskDone later read these times back from the tile's value.
    hooks.occurrenceOf = [](const QVariant &value, const QDateTime &start, const QDateTime &end) {
        if (!holdsTask(value))
            return value;
        TaskEntity occurrence = *taskIn(value);
        occurrence.occurrenceStart = start;
        occurrence.occurrenceEnd = end;
        return QVariant::fromValue(occurrence);
    };
    hooks.sortFacts = [](const QVariant &value) {
        calendar_engine::ItemSortFacts facts;
        if (!holdsTask(value))
            return facts;
        const TaskEntity &task = *taskIn(value);
        facts.kind = calendar_engine::ItemSortFacts::Kind::task;
        facts.taskAllDay = task.isAllDay.value_or(false);
        facts.hasLinkedEvent = task.linkedEvent != nullptr;
        // Done gives 1, cancelled gives 2, and any other status gives 0.
        facts.statusRank = task.status == TaskStatus::done ? 1 : task.status == TaskStatus::cancelled ? 2 : 0;
        facts.createdAt = task.createdAt;
        facts.updatedAt = task.updatedAt;
        facts.taskItemId = taskItemId(task);
        return facts;
    };
    // Saves the same task at new times, with the old version as previousTask and the place it was
    // dragged from as the slot. If the 5 March 9:00 tile of a daily task is dropped at 14:00,
    // startAt becomes 5 March 14:00 while slotStart remains 5 March 9:00.
    hooks.moveTask = [container](const QVariant &value, const QDateTime &start, const QDateTime &end, bool isAllDay,
                                 TabType tab, CalendarTaskEditSourceType source, const QDateTime &slotStart,
                                 const QDateTime &slotEnd, std::function<void()> notKept) {
        if (container->isDisposed() || !holdsTask(value))
            return;
        const TaskEntity &task = *taskIn(value);
        TaskChanges changes;
        changes.startAt = start;
        changes.endAt = end;
        changes.isAllDay = isAllDay;
        // The occurrence travels as the slot below, not inside the stored task.
        changes.occurrenceStart = std::optional<QDateTime>();
        changes.occurrenceEnd = std::optional<QDateTime>();
        CreateTaskOptions options;
        options.previousTask = task;
        // Times carried by the tile itself win over the slot the caller passed, which serves only
        // for a task without occurrence times. Start and end are chosen separately.
        options.slotStart = task.occurrenceStart ? task.occurrenceStart : std::optional<QDateTime>(slotStart);
        options.slotEnd = task.occurrenceEnd ? task.occurrenceEnd : std::optional<QDateTime>(slotEnd);
        // Handed on to the save. When the guard at the top returns early, notKept is not called.
        options.onNotKept = std::move(notKept);
        startTask(TaskActions(*container).createTask(source, tab, copyTask(task, changes), options),
                  "moving a task on the calendar");
    };
    // Unlike moveTask, the slot comes straight from the arguments, because the copy belongs to no
    // occurrence, and there is no callback for a save that is not kept.
    hooks.copyTask = [container](const QVariant &value, const QDateTime &start, const QDateTime &end, bool isAllDay,
                                 TabType tab, CalendarTaskEditSourceType source, const QDateTime &slotStart,
                                 const QDateTime &slotEnd) {
        if (container->isDisposed() || !holdsTask(value))
            return;
        TaskChanges changes = freshCopyChanges(*container);
        changes.startAt = start;
        changes.endAt = end;
        changes.isAllDay = isAllDay;
        const TaskEntity copy = copyTask(*taskIn(value), changes);
        CreateTaskOptions options;
        // A new task: the save compares it with itself.
        options.previousTask = copy;
        options.slotStart = slotStart;
        options.slotEnd = slotEnd;
        startTask(TaskActions(*container).createTask(source, tab, copy, options), "copying a task on the calendar");
    };
    // Creates a new task for an event that was copied by a drop. The base is an almost blank task
    // holding only the old mail and message links; title, description, times and the linked event
    // come from the event copy. Nothing else of the dragged task carries over, such as its colour.
    hooks.linkTaskToEventCopy = [container](const QVariant &value, const EventEntity &eventCopy, TabType tab,
                                            const QDateTime &slotStart, const QDateTime &slotEnd) {
        if (container->isDisposed() || !holdsTask(value))
            return;
        TaskChanges changes = freshCopyChanges(*container);
        changes.title = eventTitle(eventCopy);
        changes.description = eventDescription(eventCopy);
        // The event is stored as JSON, the form factsOf turns back into an event when the task is
        // shown.
        changes.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{eventToJson(eventCopy)});
        // The task stands at its event's new place, not where the copied one was.
        changes.startAt = eventStartAt(eventCopy);
        changes.endAt = eventEndAt(eventCopy);
        changes.isAllDay = eventIsAllDay(eventCopy);
        CreateTaskOptions options;
        options.slotStart = slotStart;
        options.slotEnd = slotEnd;
        // The pane's record of an event holds nothing of the task but its links.
        TaskEntity links;
        links.linkedMails = taskIn(value)->linkedMails;
        links.linkedMessages = taskIn(value)->linkedMessages;
        startTask(TaskActions(*container).createTask(CalendarTaskEditSourceType::drag, tab, copyTask(links, changes),
                                                     options),
                  "linking a copied event's task");
    };
    // One linked mail or one linked message is enough.
    hooks.hasLinks = [](const QVariant &value) {
        return holdsTask(value) && (!taskIn(value)->mails().isEmpty() || !taskIn(value)->messages().isEmpty());
    };
    hooks.recordTaskUserAction = [container] { quorin::recordTaskUserAction(*container); };
    hooks.recordCalendarUserAction = [container] { quorin::recordCalendarUserAction(*container); };
    hooks.rememberTaskCreated = [container] {
        if (container->isDisposed())
            return;
        // Only the named field is given a value; the update's other fields keep their defaults.
        // The choice comes back to the calendar as a name through calendarSettingsOf.
        if (const std::shared_ptr<LocalPrefController> prefs = container->notifier(localPrefControllerProvider))
            startTask(prefs->update({.inboxLastCreateEventType = InboxLastCreateEventType::task}),
                      "remembering the last created item type");
    };
    // The slot tells the save which occurrence was ticked. Its start comes from the caller and its
    // end from the tile's own occurrence, falling back to the task's displayed end.
    hooks.toggleTaskDone = [container](const QVariant &value, const QDateTime &occurrenceStart, TabType tab) {
        if (container->isDisposed() || !holdsTask(value))
            return;
        const TaskEntity &task = *taskIn(value);
        ToggleTaskOptions options;
        options.slotStart = occurrenceStart;
        // A task outside any series is its own slot.
        options.slotEnd = task.occurrenceEnd ? task.occurrenceEnd : std::optional<QDateTime>(taskDisplayEnd(task));
        startTask(TaskActions(*container).toggleTaskStatus(tab, task, options), "completing a task on the calendar");
    };
    // Wraps an event in a task so that it can travel through the hooks that expect one: holdsTask
    // accepts the result, and factsOf finds the event again in linkedEvent. No id, title or status
    // is set here. The optional linksFrom supplies mails and messages to show with the event.
    hooks.eventAsTask = [](const EventEntity &event, const QVariant &linksFrom) {
        TaskEntity wrapper;
        wrapper.startAt = eventStartAt(event);
        wrapper.endAt = eventEndAt(event);
        QJsonObject json = eventToJson(event);
        // A demonstration event moved on this device keeps the times it was given.
        if (event.isLocallyChanged)
            json.insert(QStringLiteral("isLocallyChanged"), true);
        wrapper.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{json});
        if (holdsTask(linksFrom)) {
            wrapper.linkedMails = taskIn(linksFrom)->linkedMails;
            wrapper.linkedMessages = taskIn(linksFrom)->linkedMessages;
        } else {
            // Without a task to take links from, the wrapper gets empty lists rather than null
            // pointers.
            wrapper.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
            wrapper.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
        }
        return QVariant::fromValue(wrapper);
    };
    hooks.isDone = [](const QVariant &value) { return holdsTask(value) && taskIn(value)->status == TaskStatus::done; };
    hooks.itemIdOf = [](const QVariant &value) { return holdsTask(value) ? taskItemId(*taskIn(value)) : QString(); };
    // An empty string stands both for a value that is not a task and for a task without a colour
    // of its own.
    hooks.colorHex = [](const QVariant &value) {
        if (!holdsTask(value) || !taskIn(value)->backgroundColor)
            return QString();
        return colorToHex(*taskIn(value)->backgroundColor);
    };
    // Changes only the returned copy. Nothing is saved, and the stored task keeps its status.
    hooks.asCancelled = [](const QVariant &value) {
        if (!holdsTask(value))
            return value;
        TaskEntity copy = *taskIn(value);
        copy.status = TaskStatus::cancelled;
        return QVariant::fromValue(copy);
    };
    hooks.load = [list](bool showLoading, const QDateTime &date) {
        if (const std::shared_ptr<CalendarTaskListController> controller = list.lock())
            startTask(controller->load(showLoading, date), "loading the calendar's tasks");
    };
    // The callback runs after the reload has finished. It is not called when the controller is
    // already gone or when the reload throws, so a caller must not count on it for cleanup.
    hooks.reload = [list](std::function<void()> done) {
        const std::shared_ptr<CalendarTaskListController> controller = list.lock();
        if (!controller)
            return;
        // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
        // while captures would live in this local lambda and be gone once the hook returns, with
        // the reload still waiting. The held pointer also keeps the controller alive until the
        // reload ends.
        auto reloading = [](std::shared_ptr<CalendarTaskListController> held, std::function<void()> then) -> QCoro::Task<> {
            co_await held->reloadCalendarTasks(false);
            if (then)
                then();
        };
        startTask(reloading(controller, std::move(done)), "reloading the calendar's tasks");
    };
}

} // namespace

// Can be called again for the same container: prefs->local and tasks->tasks serve as the marks
// that a table is already filled, and each table is tested on its own. Setting either of them
// elsewhere first would leave the rest of that table unfilled.
void installCalendarTabHooks(state::ProviderContainer &providers)
{
    if (providers.isDisposed())
        return;
    // The hooks are written into the object the provider holds, so whoever reads the same provider
    // from this container gets the filled table.
    const std::shared_ptr<CalendarViewPrefs> prefs = providers.read(calendarViewPrefsProvider);
    if (!prefs->local)
        fillPrefs(providers, *prefs);
    const std::shared_ptr<CalendarTaskHooks> tasks = providers.read(calendarTaskHooksProvider);
    if (!tasks->tasks)
        fillTasks(providers, *tasks);
}

} // namespace quorin::shell
