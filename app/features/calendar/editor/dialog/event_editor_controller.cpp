/*
 * Holds the state of one open event editor and runs its operations. The constructor builds that
 * state once from the inputs and the container's source. An edit then changes it, emits changed(),
 * and tells the host when the inputs carry a matching callback. Saves and deletions go out through
 * saveOrDeleteEventWithUndo(), answers to invitations through respondToInvitation(). The editor
 * can be closed while these coroutines wait, so after an await they use copies or check a guarded
 * pointer before touching the controller.
 */
#include "app/features/calendar/editor/dialog/event_editor_controller.h"

#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/time/time_zones.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/editor/event/event_guests.h"
#include "app/ui/root_host.h"
#include "app/ui/snack.h"
#include "app/ui/ui_globals.h"

namespace quorin::event_editor {

void closeRoutesAboveTheFirst()
{
    ui::RootHost *root = ui::UiGlobals::hasRootHost() ? ui::UiGlobals::rootHost() : nullptr;
    if (!root)
        return;
    const QList<ui::Route *> routes = root->routes();
    // first() needs a non-empty list, so this check has to stay ahead of it.
    if (routes.isEmpty())
        return;
    ui::Route *first = routes.first();
    root->popUntil([first](ui::Route *route) { return route == first; });
}

namespace {

// Takes a single snapshot for the initial state. A source function that is not set counts as no
// value, and calendars without a value leave the context's default list. The constructor is the
// only caller, so calendars that load later do not enter the state this way.
EditorContext readContext(state::ProviderContainer &container, const EventEditorSource &source)
{
    EditorContext context;
    context.user = source.user ? source.user() : std::nullopt;
    context.prefs = source.prefs ? source.prefs() : std::nullopt;
    {
        const state::AsyncValue<CalendarsByAccount> calendars = container.read(calendarListControllerProvider);
        if (const CalendarsByAccount *value = calendars.valueOrNull())
            context.calendars = *value;
    }
    context.now = QDateTime::currentDateTime();
    return context;
}

} // namespace

// The container is held by reference and must outlive the controller. The body has to use
// m_inputs, because `inputs` has been moved from by then, and m_source must be set before
// readContext() dereferences it.
EventEditorController::EventEditorController(state::ProviderContainer &container, EventEditorInputs inputs,
                                             QObject *parent)
    : QObject(parent), m_container(container), m_inputs(std::move(inputs)),
      m_source(container.read(eventEditorSourceProvider))
{
    m_state = initEventEditor(m_inputs, readContext(container, *m_source));
    closeEditor = [] { closeRoutesAboveTheFirst(); };
}

EventEditorController::~EventEditorController() = default;

bool EventEditorController::canEdit() const
{
    return editorCanEdit(m_inputs.event);
}

bool EventEditorController::canSave() const
{
    return canEdit() && canSaveTitle(m_state, m_inputs.defaultTitle);
}

QString EventEditorController::title() const
{
    if (!m_inputs.event)
        return QStringLiteral("Create Event");
    return canEdit() ? QStringLiteral("Edit Event") : QStringLiteral("Event");
}

// Asks the source for the user on each call instead of using the snapshot from construction, so a
// changed setting can count at the next change of the end.
int EventEditorController::defaultMinutes() const
{
    return defaultEventMinutes(m_source->user ? m_source->user() : std::nullopt, m_inputs.tab);
}

void EventEditorController::notify()
{
    Q_EMIT changed();
}

void EventEditorController::setTitle(const QString &title)
{
    setEditorTitle(m_state, title, m_inputs.defaultTitle);
    if (m_inputs.onTitleChanged)
        m_inputs.onTitleChanged(title);
    notify();
}

void EventEditorController::setDescription(const QString &description)
{
    m_state.description = description;
    if (m_inputs.onDescriptionChanged)
        m_inputs.onDescriptionChanged(description);
    notify();
}

void EventEditorController::setLocation(const QString &location)
{
    m_state.location = location;
    notify();
}

// The other setters with a host callback call it before changed(). Here the order is reversed:
// directly connected listeners have already seen the new calendar when the host hears of it.
void EventEditorController::selectCalendar(const CalendarEntity &calendar)
{
    selectEditorCalendar(m_state, calendar);
    notify();
    if (m_inputs.onCalendarChanged)
        m_inputs.onCalendarChanged(calendar);
}

// changed() is emitted even when nothing was added, so only the return value tells a caller that
// the reminder was refused.
bool EventEditorController::addReminder(const EventReminderEntity &reminder)
{
    const bool added = addEditorReminder(m_state, reminder);
    notify();
    return added;
}

void EventEditorController::removeReminder(qsizetype index)
{
    // removeAt() needs a valid index. With two reminders, 0 and 1 remove one, while -1 and 2 leave
    // the list alone and still emit changed().
    if (index >= 0 && index < m_state.reminders.size())
        m_state.reminders.removeAt(index);
    notify();
}

void EventEditorController::toggleConference()
{
    toggleEditorConference(m_state, m_inputs.event);
    notify();
}

void EventEditorController::removeConference()
{
    m_state.conference = std::nullopt;
    notify();
}

void EventEditorController::addGuest(const EventAttendeeEntity &guest)
{
    // Only an e-mail address becomes a guest, once (addresses compared as the popup does).
    if (!guest.email || !event_popup::isGuestAddress(*guest.email)) {
        notify();
        return;
    }
    const QString address = event_popup::comparableAddress(*guest.email);
    // Listed guests without an address never match. When the address is already listed, the new
    // entry is dropped and the listed one keeps its data.
    const bool known = std::any_of(m_state.attendees.cbegin(), m_state.attendees.cend(), [&](const EventAttendeeEntity &g) {
        return g.email && event_popup::comparableAddress(*g.email) == address;
    });
    if (!known)
        m_state.attendees << guest;
    notify();
}

QCoro::Task<QList<EventAttendeeEntity>> EventEditorController::findGuestSuggestions(QString text)
{
    QPointer<EventEditorController> self(this);
    // Only the contacts of the chosen calendar's own account are offered.
    const bool accountFound = m_state.calendar && m_source && m_source->calendarAccounts
                              && event_popup::hasCalendarAccount(*m_state.calendar, m_source->calendarAccounts());
    if (text.isEmpty() || !accountFound || !m_source->searchContacts) {
        m_state.guestSuggestions.clear();
        co_return QList<EventAttendeeEntity>();
    }
    // This reference keeps the source alive during the search, even if the controller and its own
    // reference go away.
    const std::shared_ptr<EventEditorSource> source = m_source;
    auto searching = source->searchContacts(text);
    const QList<event_popup::GuestContact> contacts = co_await searching;
    if (!self)
        co_return QList<EventAttendeeEntity>();
    // Uses the guest list as it is after the wait, so a guest added during the search is taken
    // into account.
    QList<EventAttendeeEntity> found = event_popup::guestSuggestionsFrom(text, contacts, self->m_state.attendees);
    self->m_state.guestSuggestions = found;
    co_return found;
}

// The suggestions are cleared first because addGuest() emits changed() on both of its paths. That
// one signal covers both changes, so no further notify() is needed here.
void EventEditorController::pickGuestSuggestion(const EventAttendeeEntity &guest)
{
    m_state.guestSuggestions.clear();
    addGuest(guest);
}

void EventEditorController::removeGuest(qsizetype index)
{
    if (index >= 0 && index < m_state.attendees.size())
        m_state.attendees.removeAt(index);
    notify();
}

void EventEditorController::toggleGuestsExpanded()
{
    m_state.guestsExpanded = !m_state.guestsExpanded;
    notify();
}

std::optional<EventAttendeeEntity> EventEditorController::selfGuest() const
{
    if (!m_state.calendar)
        return std::nullopt;
    return event_popup::selfGuestOf(m_state.attendees, *m_state.calendar);
}

QCoro::Task<> EventEditorController::respond(EventAttendeeResponseStatus answer)
{
    // pendingResponse also serves as the lock. It is set before the first await, so a second call
    // made while the answer is on its way ends here.
    if (!m_inputs.event || m_state.pendingResponse)
        co_return;
    QPointer<EventEditorController> self(this);
    state::ProviderContainer &container = m_container;
    const EventEntity event = *m_inputs.event;
    const TabType tab = m_inputs.tab;
    m_state.pendingResponse = answer;
    notify();
    // With a disposed container no answer is sent, but the pending mark is still cleared and the
    // editor still closes.
    if (!container.isDisposed()) {
        auto answering = respondToInvitation(container, event, answer, tab);
        const UnitResult answered = co_await answering;
        Q_UNUSED(answered); // a failure is reported by the calendar data
    }
    // An editor closed meanwhile leaves the routes as the user has them now.
    if (!self)
        co_return;
    self->m_state.pendingResponse.reset();
    self->notify();
    // Closing comes last because it may destroy this controller.
    if (self->closeEditor)
        self->closeEditor();
}

void EventEditorController::onEventStartChanged(const QDateTime &start)
{
    m_state.times = calendar_editor::withNewStart(m_state.times, start);
    // The host gets the start as withNewStart() left it, which is what the state holds, not the
    // raw argument.
    if (m_inputs.onStartChanged)
        m_inputs.onStartChanged(m_state.times.start);
    notify();
}

void EventEditorController::onEventEndChanged(const QDateTime &end)
{
    // Kept for the comparison below, as withNewEnd() can move the start too. If a start of 10:00
    // is still 10:00 afterwards, the host hears only of the end; if it became 09:00, it hears of
    // the end and then of the start.
    const QDateTime startBefore = m_state.times.start;
    m_state.times = calendar_editor::withNewEnd(m_state.times, end, defaultMinutes());
    if (m_inputs.onEndChanged)
        m_inputs.onEndChanged(m_state.times.end);
    // A start moved by the end is the host's to know as well.
    if (m_state.times.start != startBefore && m_inputs.onStartChanged)
        m_inputs.onStartChanged(m_state.times.start);
    notify();
}

void EventEditorController::applyDurationPreset(int minutes)
{
    m_state.times = calendar_editor::withDuration(m_state.times, minutes);
    // The host popup keeps its own copy of the end: it hears of the new one.
    if (m_inputs.onEndChanged)
        m_inputs.onEndChanged(m_state.times.end);
    notify();
}

void EventEditorController::toggleAllDay()
{
    m_state.times = calendar_editor::withAllDayToggled(m_state.times, false);
    // Reminders do not survive the switch in either direction: turning all-day on and off again
    // leaves the list empty.
    m_state.reminders.clear();
    if (m_inputs.onAllDayChanged)
        m_inputs.onAllDayChanged(m_state.times.isAllDay);
    // The switch moves both times; the host hears of them too.
    if (m_inputs.onStartChanged)
        m_inputs.onStartChanged(m_state.times.start);
    if (m_inputs.onEndChanged)
        m_inputs.onEndChanged(m_state.times.end);
    notify();
}

void EventEditorController::showDifferentEndDate()
{
    m_state.differentEndDate = true;
    notify();
}

void EventEditorController::setRecurrence(const std::optional<RecurrenceRule> &rule)
{
    m_state.recurrence = rule;
    notify();
}

void EventEditorController::setBusy(bool busy)
{
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

QCoro::Task<> EventEditorController::save(bool duplicate)
{
    // One save at a time: a second press while the first runs would write a second event.
    if (m_busy)
        co_return;
    // Nothing suspends between the check above and this line, so two presses on the same thread
    // cannot both get through.
    setBusy(true);
    QPointer<EventEditorController> self(this);
    try {
        auto running = runSave(duplicate);
        co_await running;
    } catch (...) {
        // The flag is cleared before the exception goes on, so an editor that is still open can
        // save again after a failure.
        if (self)
            self->setBusy(false);
        throw;
    }
    if (self)
        self->setBusy(false);
}

// Works in a fixed order: check calendar and title, build the event, store the last used
// calendars, close the editor unless a series scope is still to be chosen, create the linked task,
// and save the event last. save() clears the busy flag after an early return here as well.
QCoro::Task<> EventEditorController::runSave(bool duplicate)
{
    if (!m_state.calendar)
        co_return;
    // The default title is filled in before the emptiness check. With the default "Meeting" an
    // empty title is saved as "Meeting"; with no default, or an empty one, the save ends below.
    if (m_inputs.defaultTitle && m_state.title.isEmpty())
        m_state.title = *m_inputs.defaultTitle;
    if (m_state.title.isEmpty())
        co_return;
    // The calendar's own address is no guest of its event.
    const CalendarEntity calendar = *m_state.calendar;
    // The first test matters for a calendar without an address: two empty optionals compare equal,
    // so without it every guest lacking an address would be removed. The change is made in
    // m_state, so an editor that stays open has lost the entry too.
    m_state.attendees.removeIf([&](const EventAttendeeEntity &g) { return calendar.email && g.email == calendar.email; });

    // Everything below runs on copies: the editor may be closed on the way.
    state::ProviderContainer &container = m_container;
    const std::shared_ptr<EventEditorSource> source = m_source;
    const EventEditorInputs inputs = m_inputs;
    // A copy is this save's alone: the editor of a series stays open after Duplicate, and
    // its next Save stores the edit, not a further copy.
    EventEditorState state = m_state;
    state.isDuplicate = duplicate;
    // Copied because the scope may be chosen, and this called, when the controller is no longer
    // there.
    const std::function<void()> close = closeEditor;
    const std::optional<EventEntity> edited = inputs.event;
    const bool isDuplicate = state.isDuplicate;
    const EventEntity event = buildEditorEvent(state, edited, systemTimeZoneName());

    // Without loaded preferences there is no earlier list to build on, so nothing is stored.
    if (source->prefs && source->prefs() && source->storeLastUsedCalendars) {
        auto storing = source->storeLastUsedCalendars(
            lastUsedCalendarsAfter(source->prefs()->lastUsedCalendarIds, calendarKey(calendar)));
        co_await storing;
    }
    bool editedRepeats = false;
    if (edited) {
        // If reading the stored rule throws, the event counts as not repeating and the save goes
        // on.
        try {
            editedRepeats = recurrenceRule(*edited).has_value();
        } catch (...) {
            editedRepeats = false;
        }
    }
    // Both the editor's state and the stored event must repeat. A new event, a single event just
    // made to repeat, and a series whose rule was removed in the editor all close right away.
    const bool staysOpenForScope = state.recurrence && editedRepeats;
    if (!staysOpenForScope && close)
        close();
    // A duplicate also has an edited event, so it does not count as a creation here.
    if (!edited && source->rememberEventCreation) {
        auto remembering = source->rememberEventCreation();
        co_await remembering;
    }
    // The state holds an all-day end as the last day, while the calls below take the day after: 5
    // May goes out as 6 May. The flag from opening decides, because this value describes the event
    // before any edits.
    const QDateTime initialEnd = state.initialIsAllDay ? state.initialEnd.addDays(1) : state.initialEnd;
    const bool linked = inputs.linkedMail.isValid() || inputs.linkedMessage.isValid();
    if (linked && source->createLinkedTask) {
        LinkedTaskRequest task;
        task.title = state.title;
        task.description = state.description;
        task.start = state.times.start;
        // Here the current flag decides. If a timed event was switched to all-day and now ends on
        // 5 May, the task ends on 6 May, while initialEnd is not shifted.
        task.end = state.times.isAllDay ? state.times.end.addDays(1) : state.times.end;
        task.isAllDay = state.times.isAllDay;
        // The task of a duplicate does not repeat, even when the editor holds a rule.
        task.rule = isDuplicate ? std::nullopt : state.recurrence;
        task.recurrenceEnd = isDuplicate ? QDateTime() : state.times.end;
        task.reminders = state.reminders;
        task.linkedMail = inputs.linkedMail;
        task.linkedMessage = inputs.linkedMessage;
        task.linkedEvent = event;
        task.colorHex = source->user && source->user() ? source->user()->taskColorHex : std::nullopt;
        task.initialStart = state.initialStart;
        task.initialEnd = initialEnd;
        task.tab = inputs.tab;
        task.sourceType = inputs.sourceType;
        auto creating = source->createLinkedTask(std::move(task));
        co_await creating;
    }
    EventChangeOptions options;
    options.source = inputs.sourceType;
    options.fromChat = inputs.linkedMessage.isValid();
    options.fromMail = inputs.linkedMail.isValid();
    options.isChannel = inputs.linkedMessage.isValid() && inputs.linkedMessageIsChannel;
    options.isRepeat = state.recurrence.has_value();
    options.date = state.times.start;
    // A linked item's creation has its own "Event created" snack below.
    options.withSnack = !linked;
    // A change to a series closes the editor once its scope is chosen; a dismissed
    // question leaves it open with everything typed.
    if (staysOpenForScope)
        options.onScopeDecided = close;
    // A duplicate is passed like a new event, with true and no previous event. A plain edit passes
    // false together with the event as it was before.
    auto saving = saveOrDeleteEventWithUndo(container, !edited || isDuplicate, event,
                                            isDuplicate ? std::nullopt : edited, initialEnd, state.initialStart,
                                            inputs.tab, options);
    const UnitResult saved = co_await saving;
    Q_UNUSED(saved);
    if (linked) {
        ui::Snack snack;
        snack.message = ui::TextSpan::plain(QStringLiteral("Event created"));
        const QDateTime start = state.initialStart;
        const TabType tab = inputs.tab;
        state::ProviderContainer *providers = &container;
        ui::SnackAction undo;
        undo.label = QStringLiteral("Undo");
        undo.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
        undo.textColor = ui::ThemeColor(&ui::themeOnPrimaryColor);
        // The action can run after this coroutine has ended, so it captures by value; a reference
        // to a local such as `event` would dangle.
        undo.onTap = [providers, event, initialEnd, start, tab](const ui::Snack &) {
            if (providers->isDisposed())
                return;
            // No new event plus `event` as the previous one requests a deletion, the same form
            // deleteEvent() uses.
            startTask(saveOrDeleteEventWithUndo(*providers, false, std::nullopt, event, initialEnd, start, tab),
                      "undo of an event made from a mail or message");
        };
        snack.actions = {undo};
        ui::showSnack(snack);
    }
}

QCoro::Task<> EventEditorController::deleteEvent()
{
    if (!m_inputs.event)
        co_return;
    state::ProviderContainer &container = m_container;
    const EventEntity event = *m_inputs.event;
    // The same shift from last day to day after as in runSave().
    const QDateTime initialEnd = m_state.initialIsAllDay ? m_state.initialEnd.addDays(1) : m_state.initialEnd;
    const QDateTime initialStart = m_state.initialStart;
    const TabType tab = m_inputs.tab;
    if (!m_state.recurrence && closeEditor)
        closeEditor();
    EventChangeOptions options;
    options.withSnack = true;
    // A series' deletion asks its scope first: the editor closes with the choice and
    // stays open when the question is dismissed.
    if (m_state.recurrence)
        options.onScopeDecided = closeEditor;
    auto deleting =
        saveOrDeleteEventWithUndo(container, false, std::nullopt, event, initialEnd, initialStart, tab, options);
    const UnitResult done = co_await deleting;
    Q_UNUSED(done);
}

} // namespace quorin::event_editor
