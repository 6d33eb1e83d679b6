/*
 * Shows a user's event change in one tab's list at once, sends it to the repository and then
 * settles the list from the answer or puts the earlier list back. The two entry points, for saving
 * and for answering invitations, await the acting tab's controller and then start the same step on
 * the other existing controllers. Those still receive the acting tab, and the mismatch with their
 * own tab is what keeps them from writing. An EventEditCompletion carries the decided scope from
 * the write step back to saveEvent; an empty scope stops the repeats, the inbox notice and the
 * undo offer.
 */
#include "app/features/calendar/application/event_changes.h"

#include "app/core/guarded_call.h"
#include "app/core/left_from_error.h"
#include "app/core/notices/notices.h"
#include "app/core/start_task.h"
#include "app/core/state/settle_signal.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_list_steps.h"

#include <QObject>
#include <algorithm>
#include <QSet>
#include <QTimer>


namespace quorin {

EventEditCompletion::EventEditCompletion() : m_signal(std::make_unique<state::SettleSignal>()) {}

EventEditCompletion::~EventEditCompletion() = default;

void EventEditCompletion::complete(std::optional<RecurringEventEditType> scope)
{
    // The first call wins. The value is stored before the notify, so a woken waiter reads the
    // final scope.
    if (m_completed)
        return;
    m_completed = true;
    m_value = scope;
    m_signal->notify();
}

QCoro::Task<std::optional<RecurringEventEditType>> EventEditCompletion::result()
{
    // The scope may have been set before anyone asked for it; in that case no wait starts and the
    // stored value is returned at once.
    if (!m_completed) {
        co_await m_signal->next();
    }
    co_return m_value;
}

QList<TabType> propagationTabs(TabType tab)
{
    // Home and global both give calendar, inbox, global; inbox gives calendar, home, global.
    const TabType own = tab == TabType::global ? TabType::home : tab;
    QList<TabType> tabs;
    for (TabType candidate : {TabType::calendar, TabType::home, TabType::inbox, TabType::global}) {
        if (candidate != own)
            tabs.append(candidate);
    }
    return tabs;
}

const state::Provider<std::shared_ptr<InboxEventNotices>> inboxEventNoticesProvider{
    QStringLiteral("inboxEventNoticesProvider"), [](state::Ref &) { return std::make_shared<InboxEventNotices>(); }};

QList<EventEntity> withoutUnnumbered(const QList<EventEntity> &events)
{
    QList<EventEntity> kept;
    for (const EventEntity &event : events) {
        const std::optional<QString> id = eventId(event);
        // An empty id counts as missing, just like an absent one.
        if (id && !id->isEmpty())
            kept.append(event);
    }
    return kept;
}

namespace {

// The list after the service answered a write of `handedIn` with `stored`.
QList<EventEntity> listWithStored(const QList<EventEntity> &current, const EventEntity &handedIn,
                                  const EventEntity &stored)
{
    // The answer may carry another key than the event that was sent. Dropping both keys removes
    // the optimistic copy as well as an older copy of the stored event: with A, B, C shown, B
    // handed in and D stored, the list becomes A, C, D.
    const QString handedKey = eventKey(handedIn);
    const QString storedKey = eventKey(stored);
    QList<EventEntity> next;
    for (const EventEntity &shown : withoutUnnumbered(current)) {
        const QString key = eventKey(shown);
        if (key != handedKey && key != storedKey)
            next.append(shown);
    }
    // A cancelled answer stays in the list as a cancelled occurrence built from its id, original
    // start and series id; a missing id or series id becomes an empty string.
    if (eventIsCancelled(stored)) {
        next.append(cancelledOccurrenceOf(stored, eventId(stored).value_or(QString()), eventOriginalStart(stored),
                                          eventSeriesId(stored).value_or(QString())));
    } else {
        next.append(stored);
    }
    return firstOfEachEventKey(next);
}

} // namespace

// ---------------------------------------------------------------------------------
// The controller's write steps

QCoro::Task<Result<std::optional<RecurringEventEditType>>> CalendarEventListController::saveEvent(
    bool isNew, std::optional<EventEntity> event, std::optional<EventEntity> previous, QDateTime occurrenceEnd,
    QDateTime occurrenceStart, TabType tab, std::optional<RecurringEventEditType> editType,
    std::function<void()> onScopeDecided)
{
    using Scope = std::optional<RecurringEventEditType>;
    // Keeps the controller alive across the waits below; without it, the last owner letting go
    // during a write would leave the resumed coroutine working on freed members.
    const auto keep = shared_from_this();
    // Nothing changes while the preferences (and so the connected accounts) are missing.
    if (!session().preferencesLoaded)
        co_return Result<Scope>(preferencesMissing());
    // The branches share this completion, and the wait at the end resumes only once one of them
    // has set it.
    auto completion = std::make_shared<EventEditCompletion>();
    bool recurring = false;
    // Only the previous version decides whether this is a change to a series. An event created
    // with a rule has no earlier series to ask about and takes the plain update path.
    if (previous) {
        try {
            recurring = recurrenceRule(*previous).has_value();
        } catch (...) {
            // When recurrenceRule throws, the event is handled as a single one instead of failing
            // the whole change.
            recurring = false;
        }
    }
    try {
        if (recurring) {
            if (event && event->calendar.id != previous->calendar.id) {
                // A series moved to another calendar moves whole.
                if (onScopeDecided)
                    onScopeDecided();
                startTask(editRecurringEvent(completion, event, *previous, RecurringEventEditType::allEvents,
                                             occurrenceEnd, occurrenceStart, tab),
                          "moving a recurring event to another calendar");
            } else if (!editType) {
                // Copied, so the timer's function keeps the question it was given even if the
                // member is replaced during the delay.
                const EventScopeQuestion question = m_scopeQuestion;
                // With no question to ask, or no object to own the timer, no scope can be chosen,
                // and the change ends as if the question had been dismissed.
                if (!question || !m_context) {
                    completion->complete(std::nullopt);
                } else {
                    // The answer may come much later, so the callbacks hold copies of the events
                    // and times and only a weak pointer to the controller, which is checked again
                    // once a scope is chosen.
                    std::weak_ptr<NotifierBase> weak = weak_from_this();
                    QTimer::singleShot(kScopeQuestionDelayMs, m_context.get(),
                                       guarded("event changes timer", [weak, question, completion, event, previous, occurrenceEnd, occurrenceStart, tab, onScopeDecided] {
                        question(
                            [weak, completion, event, previous, occurrenceEnd, occurrenceStart, tab, onScopeDecided](RecurringEventEditType scope) {
                                // Runs ahead of the controller check, so the caller hears of the
                                // choice even if the controller has gone and nothing gets written.
                                if (onScopeDecided)
                                    onScopeDecided();
                                const auto self = std::static_pointer_cast<CalendarEventListController>(weak.lock());
                                if (!self || !self->mounted()) {
                                    completion->complete(std::nullopt);
                                    return;
                                }
                                startTask(self->editRecurringEvent(completion, event, *previous, scope, occurrenceEnd,
                                                                   occurrenceStart, tab),
                                          "editing a recurring event");
                            },
                            [completion] { completion->complete(std::nullopt); });
                    }));
                }
            } else {
                // The scope is already known here, as when saveOrDeleteEventWithUndo repeats a
                // change in another tab, so the user is not asked a second time.
                auto editing = editRecurringEvent(completion, event, *previous, *editType, occurrenceEnd,
                                                  occurrenceStart, tab);
                co_await editing;
            }
        } else if (!event && previous) {
            auto deleting = deleteEventOptimistic(completion, *previous, tab);
            co_await deleting;
        } else if (event) {
            auto updating = updateEventOptimistic(completion, *event, isNew, previous, tab);
            co_await updating;
        } else {
            completion->complete(std::nullopt);
        }
    } catch (...) {
        completion->complete(std::nullopt);
        // leftFromError takes no argument and so depends on the exception in flight; it has to be
        // called inside the catch block. The StateError thrown by the optimistic steps becomes a
        // failure result here.
        co_return leftFromError<Scope>();
    }
    auto waiting = completion->result();
    const Scope scope = co_await waiting;
    co_return Result<Scope>(scope);
}

std::optional<RecurringEventEditType>
CalendarEventListController::keptForTheSession(TabType tab, std::optional<RecurringEventEditType> editType) const
{
    // Signed out, the acting tab's change is kept in the session's store (applyForced):
    // it is as stored as a demonstration change gets. A repeat in another tab stores nothing.
    if (tab == m_tab && !isRealUser())
        return editType.value_or(RecurringEventEditType::single);
    // None makes saveOrDeleteEventWithUndo stop before it repeats the change or offers undo.
    return std::nullopt;
}

QCoro::Task<EventWriteOutcome> CalendarEventListController::updateEventOptimistic(
    std::shared_ptr<EventEditCompletion> completion, EventEntity event, bool isNew, std::optional<EventEntity> previous,
    TabType tab, std::optional<RecurringEventEditType> editType, bool skipState, std::optional<EventList> baseEvents)
{
    const auto keep = shared_from_this();
    const CalendarEventSession current = session();
    // Throws where saveEvent returns a failure, because the return type has no place for an error;
    // saveEvent's catch block converts it.
    if (!current.preferencesLoaded)
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    // Taken before the optimistic list is applied, otherwise a failed write would put back the
    // very change that failed. A caller that has already altered the list passes its own starting
    // point in baseEvents.
    const EventList restore = baseEvents ? *baseEvents : events();
    const EventList optimistic = eventsAfterOptimisticUpdate(events(), event, previous);
    // With skipState the visible list is left alone, and the caller can take the resulting list
    // from the returned outcome.
    if (!skipState)
        applyForced(optimistic);
    // Only the acting tab of a signed-in user goes on to write. A repeat that passed this point
    // would send the same change to the service again.
    if (tab != m_tab || !current.signedIn) {
        if (!skipState)
            completion->complete(keptForTheSession(tab, editType));
        // The outcome's first flag is true only after a stored write, the second after a failed
        // write or when the controller was unmounted meanwhile. Both are false here because no
        // write was tried.
        co_return EventWriteOutcome{optimistic, false, false};
    }
    markLocalChange();
    EventChanges raised; // the Google sequence goes up by one
    // Only the copy sent to the repository is raised. The optimistic list and the later key
    // comparison use the event as it was handed in.
    const EventEntity written = copyWith(event, raised);
    // The local shared pointer keeps the repository alive while the call is out, even if the
    // member is replaced or released.
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    auto writing = isNew ? repository->repositoryInsertEvent(written) : repository->repositoryUpdateEvent(written, previous);
    const Result<std::optional<EventEntity>> answer = co_await writing;
    if (!mounted())
        co_return EventWriteOutcome{restore, false, true};
    markLocalChange();
    if (answer.isFailure()) {
        if (!skipState) {
            restoreEvents(restore, m_lastAppliedAt);
            completion->complete(std::nullopt);
        }
        co_return EventWriteOutcome{restore, false, true};
    }
    if (!answer.value()) {
        completion->complete(std::nullopt);
        co_return EventWriteOutcome{restore, false, false};
    }
    // Starts from the list as it is now, not from the one saved before the write, so changes that
    // arrived during the wait are kept.
    const EventList settled = listWithStored(events(), event, *answer.value());
    if (!skipState) {
        setEvents(false, settled, m_lastAppliedAt);
        // A change without a scope is reported as single. Some value must be given, since
        // saveOrDeleteEventWithUndo reads an empty one as nothing stored.
        completion->complete(editType.value_or(RecurringEventEditType::single));
    }
    co_return EventWriteOutcome{settled, true, false};
}

QCoro::Task<EventWriteOutcome> CalendarEventListController::deleteEventOptimistic(
    std::shared_ptr<EventEditCompletion> completion, EventEntity event, TabType tab,
    std::optional<RecurringEventEditType> editType, bool skipState, std::optional<EventList> baseEvents)
{
    const auto keep = shared_from_this();
    const CalendarEventSession current = session();
    if (!current.preferencesLoaded)
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    // Same order as in updateEventOptimistic: the list to go back to is taken before the cancelled
    // version is shown.
    const EventList restore = baseEvents ? *baseEvents : events();
    // The event shows as cancelled while the delete is out.
    const EventList optimistic = eventsAfterOptimisticDelete(events(), event);
    if (!skipState)
        applyForced(optimistic);
    if (tab != m_tab || !current.signedIn) {
        if (!skipState)
            completion->complete(keptForTheSession(tab, editType));
        co_return EventWriteOutcome{optimistic, false, false};
    }
    markLocalChange();
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    auto deleting = repository->repositoryDeleteEvent(event);
    const Result<std::optional<EventEntity>> answer = co_await deleting;
    if (!mounted())
        co_return EventWriteOutcome{restore, false, true};
    markLocalChange();
    if (answer.isFailure()) {
        if (!skipState) {
            completion->complete(std::nullopt);
            restoreEvents(restore, m_lastAppliedAt);
        }
        co_return EventWriteOutcome{restore, false, true};
    }
    if (!answer.value()) {
        if (!skipState)
            completion->complete(std::nullopt);
        co_return EventWriteOutcome{restore, false, false};
    }
    // The settled list drops the event altogether, where the optimistic one still held it as
    // cancelled. The match uses the key of the service's answer, against the list as it is now.
    const QString deletedKey = eventKey(*answer.value());
    EventList settled;
    for (const EventEntity &shown : withoutUnnumbered(events())) {
        if (eventKey(shown) != deletedKey)
            settled.append(shown);
    }
    settled = firstOfEachEventKey(settled);
    if (!skipState) {
        setEvents(false, settled, m_lastAppliedAt);
        completion->complete(editType.value_or(RecurringEventEditType::single));
    }
    co_return EventWriteOutcome{settled, true, false};
}

QCoro::Task<Result<bool>> CalendarEventListController::respondToEventInTab(EventEntity event,
                                                                          EventAttendeeResponseStatus response,
                                                                          TabType tab)
{
    const auto keep = shared_from_this();
    if (!session().preferencesLoaded)
        co_return Result<bool>(preferencesMissing());
    const QList<EventAttendeeEntity> attendees = eventAttendees(event);
    const auto own = std::find_if(attendees.cbegin(), attendees.cend(), [&](const EventAttendeeEntity &attendee) {
        // An attendee without an address must not pass for the account's own, so the address has
        // to be present before it is compared.
        return attendee.email && attendee.email == event.calendar.email;
    });
    if (own == attendees.cend())
        co_return Result<bool>(Failure::badRequest(QStringLiteral("the event does not invite this calendar's account")));
    const EventAttendeeEntity answered = own->withResponseStatus(response);
    try {
        auto applying = applyInvitationResponse(answered, event, event.calendar, tab);
        const bool stored = co_await applying;
        // False is still a success result: the answer was shown but not stored. A failed
        // repository call also arrives here as false, and respondToInvitation then leaves the
        // other tabs alone.
        co_return Result<bool>(stored);
    } catch (...) {
        co_return leftFromError<bool>();
    }
}

QCoro::Task<bool> CalendarEventListController::applyInvitationResponse(EventAttendeeEntity attendee,
                                                                      EventEntity event, CalendarEntity calendar,
                                                                      TabType tab)
{
    const auto keep = shared_from_this();
    if (!session().preferencesLoaded)
        throw StateError(QStringLiteral("the local preferences are not loaded"));
    const EventList restore = events();
    // The answered attendee goes in first with its address marked as seen, so the old entry for
    // that address is skipped. Answering as b in the list a, b, c gives b, a, c; an address that
    // occurs twice keeps its first entry.
    QList<EventAttendeeEntity> answeredList{attendee};
    QSet<QString> seen{attendee.email.value_or(QString())};
    for (const EventAttendeeEntity &other : eventAttendees(event)) {
        const QString email = other.email.value_or(QString());
        if (seen.contains(email))
            continue;
        seen.insert(email);
        answeredList.append(other);
    }
    EventChanges changes;
    changes.attendees = answeredList;
    applyForced(eventsAfterOptimisticUpdate(events(), copyWith(event, changes), std::nullopt));
    // A repeat in another tab ends once the answer is shown. It reports true although it stored
    // nothing itself, as the acting tab did the write.
    if (tab != m_tab)
        co_return true;
    const std::shared_ptr<CalendarRepository> repository = m_repository;
    // The repository gets the event as handed in plus the one changed attendee, not the copy with
    // the rebuilt attendee list.
    auto answering = repository->repositoryRespondToEvent(event, attendee, calendar);
    const Result<std::optional<EventEntity>> answer = co_await answering;
    if (!mounted())
        co_return false;
    if (answer.isFailure()) {
        restoreEvents(restore, m_lastAppliedAt);
        co_return false;
    }
    if (!answer.value())
        co_return false;
    const EventEntity &stored = *answer.value();
    const QString storedKey = eventKey(stored);
    EventList settled;
    for (const EventEntity &shown : withoutUnnumbered(events())) {
        if (eventKey(shown) == storedKey && shown.calendar.id == calendar.id)
            continue;
        settled.append(shown);
    }
    settled.append(stored);
    setEvents(false, firstOfEachEventKey(settled), m_lastAppliedAt);
    co_return true;
}

void CalendarEventListController::applyForced(EventList list, std::optional<QDateTime> stamp)
{
    // A caller's stamp can be older than what is already shown, and the signed-out branch then
    // drops the list. Without a stamp, markApplied supplies the time.
    const QDateTime at = stamp ? *stamp : markApplied();
    if (!isRealUser()) {
        // Signed out, the demonstration events belong to no connected account; the list
        // is shown as the change left it, kept in the session's store and shown by every
        // other tab.
        if (at < m_lastAppliedAt)
            return;
        // applyForced, showSignedOutList and restoreEvents each raise m_publication right before
        // setting the state themselves, without going through setEvents.
        ++m_publication;
        setState(EventListState::data(list));
        state::ProviderContainer &providers = ref().container();
        // The store and the other tabs are reached through the container, so a disposed one ends
        // the step after this tab's own list has been shown.
        if (providers.isDisposed())
            return;
        providers.read(signedOutEventStoreProvider)->events = list;
        // Casting the index to a tab needs kTabTypeNames to hold one entry for each TabType value,
        // numbered from zero without gaps.
        for (std::size_t index = 0; index < kTabTypeNames.size(); ++index) {
            const TabType other = static_cast<TabType>(index);
            const std::shared_ptr<CalendarEventListController> repeating =
                providers.notifierIfExists(calendarEventListControllerProvider(other));
            // The others get showSignedOutList, not applyForced: applyForced would run this loop
            // again from each tab and call back into this one without end. A tab without a
            // controller is passed over.
            if (repeating && repeating.get() != this && repeating->mounted())
                repeating->showSignedOutList(list);
        }
        return;
    }
    setEvents(true, std::move(list), at);
}

void CalendarEventListController::showSignedOutList(EventList list)
{
    markApplied();
    ++m_publication;
    setState(EventListState::data(std::move(list)));
}

void CalendarEventListController::restoreEvents(EventList list, QDateTime stamp)
{
    // Only a strictly older stamp is refused. An equal one still puts the list back, which the
    // write steps rely on when they pass m_lastAppliedAt itself.
    if (stamp < m_lastAppliedAt)
        return;
    ++m_publication;
    setState(EventListState::data(std::move(list)));
}

// ---------------------------------------------------------------------------------
// Entry points

QCoro::Task<UnitResult> saveOrDeleteEventWithUndo(state::ProviderContainer &container, bool isNew,
                                                  std::optional<EventEntity> event, std::optional<EventEntity> previous,
                                                  QDateTime occurrenceEnd, QDateTime occurrenceStart, TabType tab,
                                                  EventChangeOptions options)
{
    // The same mapping as in propagationTabs, so home acts for global and is not also among the
    // tabs that repeat the change.
    if (tab == TabType::global)
        tab = TabType::home;
    // A tab whose list was never shown gets its list now: the change must still be written.
    const std::shared_ptr<CalendarEventListController> controller =
        container.notifier(calendarEventListControllerProvider(tab));
    // No edit type is passed, which is what lets a change to a series reach the scope question.
    auto saving = controller->saveEvent(isNew, event, previous, occurrenceEnd, occurrenceStart, tab, std::nullopt,
                                        options.onScopeDecided);
    const Result<std::optional<RecurringEventEditType>> saved = co_await saving;
    if (saved.isFailure())
        co_return saved.failure();
    const std::optional<RecurringEventEditType> scope = saved.value();
    // An empty scope means the question was dismissed or nothing was stored; that counts as
    // success, but nothing is repeated or offered for undo. The container is held by reference
    // across the wait, so the object itself has to outlive this coroutine even when it is
    // disposed.
    if (!scope || !controller->mounted() || container.isDisposed())
        co_return Unit();

    for (TabType other : propagationTabs(tab)) {
        const std::shared_ptr<CalendarEventListController> repeating =
            container.notifierIfExists(calendarEventListControllerProvider(other));
        // The decided scope goes along, so no second question appears, and tab stays the acting
        // tab, so the repeat stops before writing. The repeats are started without waiting for
        // them.
        if (repeating)
            startTask(repeating->saveEvent(isNew, event, previous, occurrenceEnd, occurrenceStart, tab, scope),
                      "repeating an event change in another tab");
    }

    const bool isDelete = !event && previous;
    // Copied out of the shared object, so a function that is running stays alive even if the inbox
    // replaces it meanwhile.
    const InboxEventNotices inbox = *container.read(inboxEventNoticesProvider);
    if (isDelete && inbox.removeInboxLinkedEvent)
        inbox.removeInboxLinkedEvent(*previous);
    else if (!isDelete && event && inbox.updateInboxLinkedEvent)
        inbox.updateInboxLinkedEvent(*event);

    if (options.source) {
        startTask(trackCreation(*options.source, options.isChannel, true, options.fromMail, options.fromChat,
                                options.isRepeat, options.date.value_or(QDateTime::currentDateTime()), tab),
                  "logging an event change");
    }

    if (!options.withSnack)
        co_return Unit();
    const std::shared_ptr<NoticeController> notices = container.notifierIfExists(noticeProvider);
    // The change is already stored at this point, so having nowhere to show a notice is still a
    // success.
    if (!notices)
        co_return Unit();
    // Undo runs only while the tab's controller (and so its container) is alive.
    std::weak_ptr<CalendarEventListController> weak = controller;
    state::ProviderContainer *providers = &container;
    // Only the source is carried over. The undo is therefore logged like other changes, while
    // withSnack stays false and an undo offers no undo of its own.
    EventChangeOptions undoOptions;
    undoOptions.source = options.source;
    std::function<void()> undo;
    if (isNew && event) {
        const EventEntity created = *event;
        // Undoing a creation is a delete: no event, with the created one as the previous state.
        undo = [weak, providers, undoOptions, created, tab] {
            const auto alive = weak.lock();
            if (!alive || !alive->mounted())
                return;
            startTask(saveOrDeleteEventWithUndo(*providers, false, std::nullopt, created, eventEndAt(created),
                                                eventStartAt(created), tab, undoOptions),
                      "undoing an event creation");
        };
    } else if (isDelete) {
        const EventEntity deleted = *previous;
        // Undoing a deletion creates the event again, so isNew is true and there is no previous
        // state.
        undo = [weak, providers, undoOptions, deleted, tab] {
            const auto alive = weak.lock();
            if (!alive || !alive->mounted())
                return;
            startTask(saveOrDeleteEventWithUndo(*providers, true, deleted, std::nullopt, eventEndAt(deleted),
                                                eventStartAt(deleted), tab, undoOptions),
                      "undoing an event deletion");
        };
    } else if (event && previous) {
        // The previous version goes back over the change with a sequence above the
        // change's, so the lists (which keep the copy of the higher sequence) show it.
        EventChanges raised;
        // Either version may be ahead, so the larger sequence counts: with 5 on the changed event
        // and 4 on the previous one, this gives 6. updateEventOptimistic raises the copy it sends
        // once more.
        if (event->calendarType == CalendarEntityType::google)
            raised.sequence = std::max(eventSequence(*event), eventSequence(*previous)) + 1;
        const EventEntity before = copyWith(*previous, raised);
        const EventEntity after = *event;
        // The roles swap: the earlier version is written and the changed one serves as its
        // previous state. As this goes through the same entry point, a series can bring up the
        // scope question again.
        undo = [weak, providers, undoOptions, before, after, tab] {
            const auto alive = weak.lock();
            if (!alive || !alive->mounted())
                return;
            startTask(saveOrDeleteEventWithUndo(*providers, false, before, after, eventEndAt(before),
                                                eventStartAt(before), tab, undoOptions),
                      "undoing an event change");
        };
    }
    notices->show(Notice{isDelete ? QStringLiteral("Calendar event deleted") : QStringLiteral("Calendar event saved"),
                         {NoticeAction{QStringLiteral("Undo"), std::move(undo)}}});
    co_return Unit();
}

QCoro::Task<UnitResult> respondToInvitation(state::ProviderContainer &container, EventEntity event,
                                            EventAttendeeResponseStatus response, TabType tab)
{
    if (tab == TabType::global)
        tab = TabType::home;
    const std::shared_ptr<CalendarEventListController> controller =
        container.notifierIfExists(calendarEventListControllerProvider(tab));
    // Without a controller for the tab the answer ends here as a success and nothing is sent,
    // whereas a save creates the controller it needs.
    if (!controller)
        co_return Unit();
    auto answering = controller->respondToEventInTab(event, response, tab);
    const Result<bool> stored = co_await answering;
    if (stored.isFailure())
        co_return stored.failure();
    if (!stored.value() || container.isDisposed())
        co_return Unit();
    for (TabType other : propagationTabs(tab)) {
        const std::shared_ptr<CalendarEventListController> repeating =
            container.notifierIfExists(calendarEventListControllerProvider(other));
        // Each tab gets the event as it was before the answer and rebuilds the attendee list
        // itself; the acting tab is passed along, so applyInvitationResponse stops before the
        // repository call.
        if (repeating)
            startTask(repeating->respondToEventInTab(event, response, tab), "repeating an invitation answer");
    }
    co_return Unit();
}

} // namespace quorin
