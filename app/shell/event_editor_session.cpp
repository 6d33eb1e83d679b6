#include "app/shell/event_editor_session.h"

#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/editor/dialog/event_editor_source.h"
#include "app/features/task/application/task_session.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/shell/event_linked_task.h"
#include "app/shell/event_popup_session_bridge.h"

#include <memory>

namespace quorin {

void recordCalendarUserAction(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const std::shared_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    const LocalPrefEntity *record = prefs && prefs->mounted() ? prefs->state().valueOrNull() : nullptr;
    if (!record || !record->calendarOAuths || record->calendarOAuths->isEmpty())
        return;
    const TaskSessionReader reader = container.read(taskSessionProvider);
    if (!reader)
        return;
    const TaskSession session = reader();
    const OAuthEntity &account = record->calendarOAuths->first();
    recordUserAction(container, newUserAction(UserActionType::calendar, enumName(account.type), account.email),
                     session.userId, session.signedIn);
}

void handSessionToEventEditor(state::ProviderContainer &container)
{
    const std::shared_ptr<event_editor::EventEditorSource> source = container.read(event_editor::eventEditorSourceProvider);
    // The source belongs to the container, so the container outlives it; the controllers
    // are looked up at each use, as the container holds them now.
    state::ProviderContainer *providers = &container;
    const auto prefs = [providers]() -> std::shared_ptr<LocalPrefController> {
        return providers->isDisposed() ? nullptr : providers->notifier(localPrefControllerProvider);
    };
    source->user = [providers]() -> std::optional<event_editor::EditorUser> {
        const std::shared_ptr<AuthController> controller =
            providers->isDisposed() ? nullptr : providers->notifier(authControllerProvider);
        if (!controller || !controller->mounted())
            return std::nullopt;
        const UserEntity &user = controller->state();
        event_editor::EditorUser read;
        read.id = user.id;
        read.defaultDurationInMinutes = user.defaultDurationInMinutes;
        read.homeCalendarDefaultDurationInMinutes = user.homeCalendarDefaultDurationInMinutes;
        read.defaultCalendarId = user.defaultCalendarId;
        read.homeCalendarDefaultCalendarId = user.homeCalendarDefaultCalendarId;
        read.includeConferenceLinkOnCalendarTab = user.includeConferenceLinkOnCalendarTab;
        read.includeConferenceLinkOnHomeTab = user.includeConferenceLinkOnHomeTab;
        read.taskColorHex = user.taskColorHex;
        return read;
    };
    source->prefs = [prefs]() -> std::optional<event_editor::EditorPrefs> {
        const std::shared_ptr<LocalPrefController> controller = prefs();
        if (!controller || !controller->mounted())
            return std::nullopt;
        const LocalPrefEntity *record = controller->state().valueOrNull();
        if (!record)
            return std::nullopt;
        return event_editor::EditorPrefs{record->lastUsedCalendarIds, record->excludedCalendarIds,
                                         record->inboxExcludedCalendarIds};
    };
    source->storeLastUsedCalendars = [prefs](QStringList ids) -> QCoro::Task<> {
        const std::shared_ptr<LocalPrefController> controller = prefs();
        if (!controller)
            co_return;
        LocalPrefUpdate change;
        change.lastUsedCalendarIds = std::move(ids);
        auto storing = controller->update(std::move(change));
        co_await storing;
    };
    source->rememberEventCreation = [prefs]() -> QCoro::Task<> {
        const std::shared_ptr<LocalPrefController> controller = prefs();
        if (!controller)
            co_return;
        LocalPrefUpdate change;
        change.inboxLastCreateEventType = InboxLastCreateEventType::calendar;
        auto storing = controller->update(std::move(change));
        co_await storing;
    };
    source->searchContacts = [prefs](QString text) { return shell::searchGuestContacts(prefs(), std::move(text)); };
    source->recordCalendarUserAction = [providers] { recordCalendarUserAction(*providers); };
    source->createLinkedTask = [providers](event_editor::LinkedTaskRequest request) -> QCoro::Task<> {
        EventLinkedTask task;
        task.title = request.title;
        task.description = request.description;
        task.start = request.start;
        task.end = request.end;
        task.isAllDay = request.isAllDay;
        task.rule = request.rule;
        if (request.recurrenceEnd.isValid())
            task.recurrenceEnd = request.recurrenceEnd;
        for (const EventReminderEntity &reminder : request.reminders)
            task.reminders << std::make_pair(reminder.method, reminder.minutes);
        task.linkedMail = request.linkedMail;
        task.linkedMessage = request.linkedMessage;
        task.colorHex = request.colorHex;
        task.slotStart = request.initialStart;
        task.slotEnd = request.initialEnd;
        task.tab = request.tab;
        task.source = request.sourceType;
        auto creating = createEventLinkedTask(providers, std::move(task), request.linkedEvent);
        co_await creating;
    };
}

} // namespace quorin
