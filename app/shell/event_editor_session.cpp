/*
 * Connects the event editor to the signed-in user, the device preferences and the task side by
 * filling the callables of the container's editor source. Most of them pass straight on to the
 * functions the event popup's session uses too, so a change there reaches both dialogs. Two do
 * more here: the calendar user action picks its account from the preference record, and the linked
 * task turns the editor's request into the values createEventLinkedTask takes.
 */
#include "app/shell/event_editor_session.h"

#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/editor/dialog/event_editor_source.h"
#include "app/features/task/application/task_session.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/shell/event_linked_task.h"
#include "app/shell/event_popup_session_bridge.h"

#include <memory>

namespace quorin {

// Takes the first account in the record's order: with a Google and then a Microsoft calendar
// connected, Google is recorded. The popup's session calls this as well.
void recordCalendarUserAction(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const std::shared_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    // A missing controller, an unmounted one and a state without a value all end as null here. The
    // pointer is borrowed from the controller's state and is used only within this call.
    const LocalPrefEntity *record = prefs && prefs->mounted() ? prefs->state().valueOrNull() : nullptr;
    if (!record || !record->calendarOAuths || record->calendarOAuths->isEmpty())
        return;
    // Calendars count as one context per provider: they are used without switching apps.
    const OAuthEntity &account = record->calendarOAuths->first();
    recordUserAction(container, newUserAction(UserActionType::calendar, enumName(account.type), std::nullopt));
}

void handSessionToEventEditor(state::ProviderContainer &container)
{
    const std::shared_ptr<event_editor::EventEditorSource> source = container.read(event_editor::eventEditorSourceProvider);
    // The source belongs to the container, so the container outlives it; what the editor
    // reads and writes is what the popup does, looked up at each use.
    state::ProviderContainer *providers = &container;
    source->user = [providers] { return shell::eventDialogUser(*providers); };
    source->prefs = [providers] { return shell::eventDialogPrefs(*providers); };
    source->calendarAccounts = [providers] { return shell::eventDialogCalendarAccounts(*providers); };
    source->storeLastUsedCalendars = [providers](QStringList ids) {
        return shell::storeLastUsedCalendarIds(providers, std::move(ids));
    };
    source->rememberEventCreation = [providers] { return shell::storeLastCreateEventTypeCalendar(providers); };
    source->searchContacts = [providers](QString text) { return shell::searchGuestContacts(providers, std::move(text)); };
    source->recordCalendarUserAction = [providers] { recordCalendarUserAction(*providers); };
    source->createLinkedTask = [providers](event_editor::LinkedTaskRequest request) -> QCoro::Task<> {
        EventLinkedTask task;
        task.title = request.title;
        task.description = request.description;
        task.start = request.start;
        task.end = request.end;
        task.isAllDay = request.isAllDay;
        task.rule = request.rule;
        // An invalid date means no recurrence end. The optional then stays empty, and
        // createEventLinkedTask sets neither an end nor a list of excluded dates.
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
        // The task is moved away here, so every value has to be in it before this line.
        auto creating = createEventLinkedTask(providers, std::move(task), request.linkedEvent);
        co_await creating;
    };
}

} // namespace quorin
