/*
 * Gives the event dialogs their access to the user, the preference record, the contacts and the
 * linked task. The free functions look the controllers up in the container at each call and answer
 * with empty results when one is missing, so a dialog may ask at any time while the container
 * lives. handSessionToEventPopup binds them to the popup's session, and the event editor's source
 * uses the same ones. The popup's linked task is converted here, because its request holds rule,
 * dates and reminders in other forms than EventLinkedTask.
 */
#include "app/shell/event_popup_session_bridge.h"

#include "app/core/state/provider.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/data/event_entity.h"
#include "app/features/calendar/editor/event/event_popup_session.h"
#include "app/shell/event_editor_session.h"
#include "app/shell/event_linked_task.h"

#include <memory>

namespace quorin::shell {

using event_popup::EventPopupPrefs;
using event_popup::EventPopupSession;
using event_popup::EventPopupUser;
using event_popup::GuestContact;

namespace {

// The one way to the preference controller in these functions. Disposal is checked before the
// container is asked, and an unmounted controller counts as none, so callers have only null to
// test.
std::shared_ptr<LocalPrefController> prefControllerOf(state::ProviderContainer &container)
{
    const std::shared_ptr<LocalPrefController> controller =
        container.isDisposed() ? nullptr : container.notifier(localPrefControllerProvider);
    return controller && controller->mounted() ? controller : nullptr;
}

// Null without a controller or while its state has no value. The result points into the
// controller's state: read it at once and do not keep it across a co_await.
const LocalPrefEntity *prefRecordOf(const std::shared_ptr<LocalPrefController> &controller)
{
    return controller ? controller->state().valueOrNull() : nullptr;
}

// Providers without a calendar type give nothing; eventDialogCalendarAccounts still lists such an
// account, with its type unset.
std::optional<CalendarEntityType> calendarTypeOf(OAuthType provider)
{
    switch (provider) {
    case OAuthType::google:
        return CalendarEntityType::google;
    case OAuthType::microsoft:
        return CalendarEntityType::microsoft;
    default:
        return std::nullopt;
    }
}

} // namespace

// The text is taken by value because the coroutine may go on after the caller's string is gone.
// `controller` stays in the coroutine's frame for the same reason: it keeps the controller alive
// until the search has answered.
QCoro::Task<QList<GuestContact>> searchGuestContacts(state::ProviderContainer *container, QString text)
{
    QList<GuestContact> contacts;
    const std::shared_ptr<LocalPrefController> controller = prefControllerOf(*container);
    if (!controller)
        co_return contacts;
    auto searching = controller->searchContacts(std::move(text));
    const QList<ConnectionEntity> found = co_await searching;
    // A contact without a name or an address is kept, with an empty string in that place, so the
    // result has as many entries as were found, in the same order.
    for (const ConnectionEntity &contact : found)
        contacts << GuestContact{contact.name.value_or(QString()), contact.email.value_or(QString())};
    co_return contacts;
}

std::optional<EventPopupUser> eventDialogUser(state::ProviderContainer &container)
{
    const std::shared_ptr<AuthController> controller =
        container.isDisposed() ? nullptr : container.notifier(authControllerProvider);
    if (!controller || !controller->mounted())
        return std::nullopt;
    // The fields are copied out of the state, so the dialog holds a snapshot: a later change of
    // the user shows only when this is called again.
    const UserEntity &user = controller->state();
    EventPopupUser read;
    read.id = user.id;
    read.defaultDurationInMinutes = user.defaultDurationInMinutes;
    read.homeCalendarDefaultDurationInMinutes = user.homeCalendarDefaultDurationInMinutes;
    read.taskDefaultDurationInMinutes = user.taskDefaultDurationInMinutes;
    read.defaultCalendarId = user.defaultCalendarId;
    read.homeCalendarDefaultCalendarId = user.homeCalendarDefaultCalendarId;
    read.taskColorHex = user.taskColorHex;
    read.includeConferenceLinkOnCalendarTab = user.includeConferenceLinkOnCalendarTab;
    read.includeConferenceLinkOnHomeTab = user.includeConferenceLinkOnHomeTab;
    return read;
}

std::optional<EventPopupPrefs> eventDialogPrefs(state::ProviderContainer &container)
{
    const LocalPrefEntity *record = prefRecordOf(prefControllerOf(container));
    if (!record)
        return std::nullopt;
    // Filled by position: the last used, the excluded and the inbox's excluded calendars must stay
    // in the field order of EventPopupPrefs.
    return EventPopupPrefs{record->lastUsedCalendarIds, record->excludedCalendarIds, record->inboxExcludedCalendarIds};
}

QList<event_popup::CalendarAccount> eventDialogCalendarAccounts(state::ProviderContainer &container)
{
    QList<event_popup::CalendarAccount> accounts;
    const LocalPrefEntity *record = prefRecordOf(prefControllerOf(container));
    // A record may be there without a list of calendar accounts; both cases give an empty list.
    if (!record || !record->calendarOAuths)
        return accounts;
    for (const OAuthEntity &account : *record->calendarOAuths)
        accounts << event_popup::CalendarAccount{account.email, calendarTypeOf(account.type)};
    return accounts;
}

QCoro::Task<> storeLastUsedCalendarIds(state::ProviderContainer *container, QStringList keys)
{
    if (const std::shared_ptr<LocalPrefController> controller = prefControllerOf(*container)) {
        // Only the named field is set in the update, the others keep their defaults. The
        // controller is held by the `if` until the write has finished.
        auto storing = controller->update({.lastUsedCalendarIds = std::move(keys)});
        co_await storing;
    }
}

QCoro::Task<> storeLastCreateEventTypeCalendar(state::ProviderContainer *container)
{
    if (const std::shared_ptr<LocalPrefController> controller = prefControllerOf(*container)) {
        auto storing = controller->update({.inboxLastCreateEventType = InboxLastCreateEventType::calendar});
        co_await storing;
    }
}

// Only stores callables; no controller is looked up until the popup calls one. Filling the same
// session again replaces them.
void handSessionToEventPopup(state::ProviderContainer &container)
{
    const std::shared_ptr<EventPopupSession> session = container.read(event_popup::eventPopupSessionProvider);
    // The session belongs to the container, so the container outlives it; the controllers
    // are looked up at each use, as the container holds them now.
    state::ProviderContainer *providers = &container;
    session->user = [providers] { return eventDialogUser(*providers); };
    session->prefs = [providers] { return eventDialogPrefs(*providers); };
    session->calendarAccounts = [providers] { return eventDialogCalendarAccounts(*providers); };
    session->storeLastUsedCalendarIds = [providers](QStringList keys) {
        return storeLastUsedCalendarIds(providers, std::move(keys));
    };
    session->storeLastCreateEventTypeCalendar = [providers] { return storeLastCreateEventTypeCalendar(providers); };
    session->searchContacts = [providers](QString text) { return searchGuestContacts(providers, std::move(text)); };
    session->recordCalendarUserAction = [providers] { recordCalendarUserAction(*providers); };
    session->createLinkedTask = [providers](event_popup::LinkedTaskRequest request) -> QCoro::Task<> {
        EventLinkedTask task;
        task.title = request.title;
        task.description = request.description;
        task.start = request.start;
        task.end = request.end;
        task.isAllDay = request.isAllDay;
        // The popup holds the rule as text, while the task side takes it parsed; without a text
        // the task does not repeat.
        if (request.recurrenceRule)
            task.rule = RecurrenceRule::fromString(*request.recurrenceRule);
        // The end as the popup holds it: the last day itself for an all-day event.
        if (request.withExcludedDates)
            task.recurrenceEnd = request.isAllDay ? request.end.addDays(-1) : request.end;
        for (const auto &[method, minutes] : request.reminders)
            task.reminders << std::make_pair(std::optional<QString>(method), std::optional<qint64>(minutes));
        task.linkedMail = request.linkedMail;
        task.linkedMessage = request.linkedMessage;
        task.colorHex = request.colorHex;
        task.slotStart = request.occurrenceStart;
        task.slotEnd = request.occurrenceEnd;
        task.tab = TabType(request.tab);
        // Left unset, the source is chosen in createEventLinkedTask by whether a mail is linked.
        if (request.sourceType)
            task.source = CalendarTaskEditSourceType(*request.sourceType);
        // The task exists only beside an event, so a request without one ends here and saves
        // nothing.
        if (!request.linkedEvent)
            co_return;
        auto creating = createEventLinkedTask(providers, std::move(task), *request.linkedEvent);
        co_await creating;
    };
}

} // namespace quorin::shell
