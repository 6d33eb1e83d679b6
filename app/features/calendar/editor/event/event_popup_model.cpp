/*
 * Holds the draft behind the popup: it fills the values once from an opened event or an empty
 * slot, takes the edits and builds the event to write. An edit changes the values, marks them
 * changed, asks for a redraw and publishes the draft to the opener. Actions set their flags before
 * they close the popup, because the close runs the save and the save reads those flags. An all-day
 * end is held as the last day and becomes exclusive for the save. Coroutines keep a shared pointer
 * to the model, which may outlive its popup.
 */
#include "app/features/calendar/editor/event/event_popup_model.h"

#include "app/core/backend/backend_start.h"
#include "app/core/start_task.h"
#include "app/core/state/provider.h"
#include "app/core/time/time_zones.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/editor/event/event_dialog_defaults.h"
#include "app/features/calendar/editor/event/event_popup_session.h"
#include "app/ui/snack.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QUrl>

#include <algorithm>
#include <chrono>

namespace quorin::event_popup {

namespace {

// The sixth calendar falls off the stored list.
constexpr int kLastUsedKept = 5;

// A disposed container yields a default session instead of being read, which is why callers test a
// hook before they call it.
std::shared_ptr<EventPopupSession> sessionOf(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return std::make_shared<EventPopupSession>();
    return container.read(eventPopupSessionProvider);
}

std::optional<EventPopupUser> userOf(const EventPopupSession &session)
{
    return session.user ? session.user() : std::nullopt;
}

EventPopupPrefs prefsOf(const EventPopupSession &session)
{
    if (!session.prefs)
        return {};
    return session.prefs().value_or(EventPopupPrefs());
}

QDateTime nowOf(const EventPopupSession &session)
{
    return session.now ? session.now() : QDateTime::currentDateTime();
}

QDateTime nextQuarterHour(const QDateTime &now)
{
    return nextIntervalBoundary(now, std::chrono::minutes(15));
}

// Folds an empty text into a missing one, so that a `value_or` fallback covers both.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// A Microsoft event gives its body preview, other types the Google field; an event without its
// provider's data reads as an empty text.
QString descriptionOf(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft)
        return event.msEvent ? event.msEvent->bodyPreview.value_or(QString()) : QString();
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("description")).value_or(QString()) : QString();
}

QString locationOf(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (event.msEvent && event.msEvent->location)
            return event.msEvent->location->displayName.value_or(QString());
        return {};
    }
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("location")).value_or(QString()) : QString();
}

// An empty link comes back as no value, since callers ask whether there is a conference by testing
// the optional.
std::optional<QString> conferenceOf(const EventEntity &event)
{
    if (event.calendarType == CalendarEntityType::microsoft) {
        if (event.msEvent && event.msEvent->onlineMeeting)
            return nonEmpty(event.msEvent->onlineMeeting->joinUrl);
        return std::nullopt;
    }
    return event.googleEvent ? nonEmpty(event.googleEvent->text(QStringLiteral("hangoutLink"))) : std::nullopt;
}

QList<CalendarEntity> allCalendars(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return {};
    return flattenedCalendars(container.notifier(calendarListControllerProvider)->calendars());
}

} // namespace

// The scheme must be http or https, in either case of letters, so file and mailto links are
// refused. The host test turns away a bare scheme with nothing behind it, which can parse as a
// valid URL.
bool isOpenableConferenceLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// Keeps the order of `kReminderOptionTypes` and drops "none", which adds nothing.
// `thirteenHourBefore` is offered for all-day events alone, `hourBefore` for timed ones alone.
QList<ReminderOptionType> reminderChoices(bool isAllDay)
{
    QList<ReminderOptionType> choices;
    for (ReminderOptionType option : kReminderOptionTypes) {
        if (option == ReminderOptionType::none)
            continue;
        if (!isAllDay && option == ReminderOptionType::thirteenHourBefore)
            continue;
        if (isAllDay && option == ReminderOptionType::hourBefore)
            continue;
        choices << option;
    }
    return choices;
}

// The container is held by plain pointer and must outlive the model. `init` runs before a shared
// pointer owns the object, so nothing in it may call `shared_from_this`, which would throw.
EventPopupModel::EventPopupModel(state::ProviderContainer &container, EventPopupInputs inputs)
    : m_container(&container), m_inputs(std::move(inputs))
{
    init();
}

// The order of the steps matters: the all-day flag decides the end, the calendar decides the
// default reminders, and the title decides whether a conference is added.
void EventPopupModel::init()
{
    const std::shared_ptr<EventPopupSession> session = sessionOf(*m_container);
    const std::optional<EventPopupUser> user = userOf(*session);
    const EventPopupPrefs prefs = prefsOf(*session);
    // Taken once, so that the default start and the timed defaults further down come from the same
    // quarter hour.
    const QDateTime now = nowOf(*session);
    const EventEntity *shown = event();
    EventPopupValues &v = m_values;

    // The value read is not used; what counts is whether the read returns or throws, and
    // `textsReady` is set in the first case alone.
    try {
        if (!m_container->isDisposed()) {
            (void)m_container->read(backend::dateFormattingProvider);
            v.textsReady = true;
        }
    } catch (...) {
        // The rule texts read "Repeat" until the popup opens again.
    }

    v.titleHint = nonEmpty(m_inputs.titleHint);
    v.isAllDay = shown ? eventIsAllDay(*shown) : m_inputs.isAllDay.value_or(false);
    // A new event gets its local id now, so that each build of the draft and the final save carry
    // the same one.
    v.eventId = shown ? eventId(*shown).value_or(QString()) : generateLocalId();

    // Without an end, a default length is added: a start at 10:15 with 30 minutes gives 10:45. An
    // all-day draft gets the next day, an exclusive end that is turned into the last day below.
    QDateTime start = shown ? eventStartAt(*shown) : m_inputs.start.value_or(nextQuarterHour(now));
    QDateTime end;
    if (shown)
        end = eventEndAt(*shown);
    else if (m_inputs.end)
        end = *m_inputs.end;
    else
        end = v.isAllDay ? start.addDays(1) : start.addSecs(60 * qint64(defaultEventMinutes(user, m_inputs.tab)));
    // Onto the day that was opened: a timed event keeps its times of day and moves by
    // calendar days; an all-day event starts on that day and keeps its length, its last
    // day held inclusively.
    if (m_inputs.occurrenceStart.isValid()) {
        const QDate day = m_inputs.occurrenceStart.date();
        if (v.isAllDay) {
            // An event from 3 to 6 May (exclusive) opened on 10 May has 3 days: the end becomes 13
            // May, then 12 May as the last day. An end equal to the start is left alone, so that
            // it cannot fall before it.
            const qint64 days = start.date().daysTo(end.date());
            start = QDateTime(day, QTime(0, 0));
            end = start.addDays(days);
            if (end.date() != start.date())
                end = end.addDays(-1);
        } else {
            // Both edges move by the shift of the start: 3 May 23:00 to 4 May 01:00 opened on 10
            // May becomes 10 May 23:00 to 11 May 01:00.
            const qint64 shift = start.date().daysTo(day);
            start = start.addDays(shift);
            end = end.addDays(shift);
        }
    } else if (v.isAllDay && end.date() != start.date()) {
        end = end.addDays(-1);
    }
    v.start = start;
    v.end = end;
    // Kept apart from the edited times: a save or deletion must still name the occurrence as it
    // was opened, after the user has moved the event.
    v.initialStart = start;
    v.initialEnd = end;
    v.initialIsAllDay = v.isAllDay;

    // The calendars offered: writable ones not hidden in this tab (the kept key always
    // stays), one per key, the chosen one first and the others by account and recency.
    const QList<CalendarEntity> choices = offeredCalendars(allCalendars(*m_container), user, prefs, m_inputs.tab);
    // An opened event keeps its calendar even if that one is not on offer. A new one takes the
    // preferred key, else the first offered; with none on offer the calendar stays unset and
    // nothing can be saved.
    if (shown) {
        v.calendar = shown->calendar;
    } else {
        const QString preferred = preferredCalendarKey(user, prefs, m_inputs.tab);
        for (const CalendarEntity &calendar : choices) {
            if (calendarKey(calendar) == preferred) {
                v.calendar = calendar;
                break;
            }
        }
        if (!v.calendar && !choices.isEmpty())
            v.calendar = choices.first();
    }
    if (v.calendar) {
        const QString chosen = calendarKey(*v.calendar);
        QList<CalendarEntity> others;
        for (const CalendarEntity &calendar : choices) {
            if (calendarKey(calendar) != chosen)
                others << calendar;
        }
        const std::optional<QStringList> used = prefs.lastUsedCalendarIds;
        const auto rank = [&used](const CalendarEntity &calendar) -> qsizetype {
            return used ? used->indexOf(calendarKey(calendar)) : 10000;
        };
        // Both sorts are stable and the later one has the greater weight: calendars of equal rank
        // stay in the order of their account address. Without a recorded list all ranks are equal
        // and that order stands.
        std::stable_sort(others.begin(), others.end(), [](const CalendarEntity &a, const CalendarEntity &b) {
            return a.email.value_or(QString()) < b.email.value_or(QString());
        });
        std::stable_sort(others.begin(), others.end(),
                         [&rank](const CalendarEntity &a, const CalendarEntity &b) { return rank(a) > rank(b); });
        v.calendars = QList<CalendarEntity>{*v.calendar} + others;
    } else {
        v.calendars = choices;
    }

    // An own list wins even when it is empty; the calendar's defaults fill in when the event says
    // nothing, and for timed events alone.
    const std::optional<QList<EventReminderEntity>> own = shown ? eventReminders(*shown) : std::nullopt;
    if (own)
        v.reminders = *own;
    else if (!v.isAllDay && v.calendar)
        v.reminders = v.calendar->defaultReminders.value_or(QList<EventReminderEntity>());

    if (shown) {
        // A rule that cannot be parsed shows as no repetition, so that the popup still opens.
        try {
            v.recurrence = recurrenceRule(*shown);
        } catch (...) {
            v.recurrence.reset();
        }
        v.title = eventTitle(*shown).value_or(QString());
        v.location = locationOf(*shown);
        v.guests = organizersFirst(eventAttendees(*shown));
        v.attachments = eventAttachments(*shown);
        v.conference = conferenceOf(*shown);
    }
    // A description given by the opener goes before the one of the event.
    v.description = m_inputs.description ? *m_inputs.description : (shown ? descriptionOf(*shown) : QString());
    // Must follow the reading of the title: an empty title is the test for adding the conference
    // marker.
    if (conferenceLinkByDefault(user, m_inputs.tab) && v.title.isEmpty())
        v.conference = QString::fromLatin1(kConferenceAdded);

    // The timed pair is held beside the shown times. An all-day event has no times of day, so it
    // gets the coming quarter hour and the task length: 10:15 with 60 minutes gives 10:15 to
    // 11:15.
    const QDateTime quarter = nextQuarterHour(now);
    const qint64 taskMinutes = user ? user->taskDefaultDurationInMinutes.value_or(60) : 60;
    v.timedStart = m_inputs.timedStart.value_or(v.isAllDay ? quarter : v.start);
    v.timedEnd = m_inputs.timedEnd.value_or(v.isAllDay ? quarter.addSecs(60 * taskMinutes) : v.end);
    v.changed = m_inputs.initiallyChanged;
}

// ---- Derived values -------------------------------------------------------------

bool EventPopupModel::canEdit() const
{
    return !event() || eventCanEdit(*event());
}

// Asks the event as it was opened, not the edited guest list, so that removing or adding guests
// does not change the answer.
bool EventPopupModel::isPendingInvitation() const
{
    if (!event())
        return false;
    const std::optional<EventAttendeeEntity> self = selfGuestOf(eventAttendees(*event()), event()->calendar);
    return self && self->responseStatus == EventAttendeeResponseStatus::needsAction;
}

// Looks at the opened event's calendar, not the chosen one; a new event, or a calendar that does
// not say, counts as not owned.
bool EventPopupModel::calendarOwned() const
{
    return event() && event()->calendar.owned.value_or(false);
}

// Only a Google event can hide its guests, and a missing flag means visible.
bool EventPopupModel::guestsVisible() const
{
    if (!event() || event()->calendarType == CalendarEntityType::microsoft || !event()->googleEvent)
        return true;
    return event()->googleEvent->flag(QStringLiteral("guestsCanSeeOtherGuests")).value_or(true);
}

bool EventPopupModel::multiDay() const
{
    return m_values.start.date() != m_values.end.date();
}

bool EventPopupModel::showsAddConference() const
{
    // A new event has no opened calendar and so takes this branch, where being editable decides.
    if (!calendarOwned())
        return editable();
    if (m_inputs.embedded)
        return editable() || m_values.conference.has_value();
    // The marker `kConferenceAdded` stands for a conference asked for but without a link yet, so
    // the control stays; a real link hides it.
    return !isPendingInvitation()
           && (!m_values.conference || *m_values.conference == QLatin1String(kConferenceAdded));
}

bool EventPopupModel::canRemoveGuests() const
{
    return m_values.calendar && calendarOrganizes(event(), *m_values.calendar);
}

// Works on the edited guests and the chosen calendar, unlike `isPendingInvitation`, which asks the
// opened event.
std::optional<EventAttendeeEntity> EventPopupModel::selfGuest() const
{
    if (!m_values.calendar)
        return std::nullopt;
    return selfGuestOf(m_values.guests, *m_values.calendar);
}

// An explicit `isNew` from the opener overrules the rest, as for the embedded popup; otherwise a
// duplicate or a draft without an opened event is new.
bool EventPopupModel::savesAsNew() const
{
    if (m_inputs.isNew)
        return *m_inputs.isNew;
    return m_values.duplicate || !event();
}

std::optional<QString> EventPopupModel::existingConference() const
{
    return event() ? conferenceOf(*event()) : std::nullopt;
}

// Gives the opener the starting colour and title, which no edit has reported yet. An empty title
// is named "New Event" here, while `setTitle` later reports an emptied one as no value. Nothing is
// marked changed.
void EventPopupModel::afterFirstFrame()
{
    if (m_values.calendar && m_inputs.onCalendarColorChanged)
        m_inputs.onCalendarColorChanged(QColor(m_values.calendar->backgroundColor));
    if (m_inputs.onTitleChanged)
        m_inputs.onTitleChanged(m_values.title.isEmpty() ? QStringLiteral("New Event") : m_values.title);
    if (const std::shared_ptr<EventPopupSession> session = sessionOf(*m_container); session->recordCalendarUserAction)
        session->recordCalendarUserAction();
}

// Goes one way: once above, the tooltips stay there, and further calls return without a redraw.
void EventPopupModel::placeTooltips(bool nearWindowBottom)
{
    if (!nearWindowBottom || m_values.tooltipsAbove)
        return;
    m_values.tooltipsAbove = true;
    redraw();
}

// ---- Edits ----------------------------------------------------------------------

void EventPopupModel::redraw()
{
    if (onRedraw)
        onRedraw();
}

// The common end of most edits. The flag is set before the redraw so that the view sees it.
// `setTitle` and `applyTimes` repeat these steps in order to call their own listener before the
// event is published.
void EventPopupModel::edited()
{
    m_values.changed = true;
    redraw();
    emitEditedEvent();
}

void EventPopupModel::setTitle(const QString &text)
{
    // An empty field is held to one line and shows the opener's hint or "Event title"; typed text
    // lifts the line limit and clears the hint.
    if (text.isEmpty()) {
        m_values.titleMaxLines = 1;
        m_values.titleHint = nonEmpty(m_inputs.titleHint).value_or(QStringLiteral("Event title"));
    } else {
        m_values.titleMaxLines.reset();
        m_values.titleHint = QString();
    }
    m_values.title = text;
    m_values.changed = true;
    redraw();
    if (m_inputs.onTitleChanged)
        m_inputs.onTitleChanged(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    emitEditedEvent();
}

void EventPopupModel::setLocation(const QString &text)
{
    m_values.location = text;
    edited();
}

void EventPopupModel::setDescription(const QString &text)
{
    m_values.description = text;
    edited();
}

void EventPopupModel::selectCalendar(const CalendarEntity &calendar)
{
    m_values.calendar = calendar;
    // Reminders follow the calendar: the list is replaced by the new calendar's defaults, or
    // emptied if it has none.
    m_values.reminders = calendar.defaultReminders.value_or(QList<EventReminderEntity>());
    edited();
    if (m_inputs.onCalendarColorChanged)
        m_inputs.onCalendarColorChanged(QColor(calendar.backgroundColor));
}

void EventPopupModel::chooseReminderOption(ReminderOptionType option)
{
    // An option without a fixed number of minutes adds nothing.
    const std::optional<int> minutes = reminderOptionMinutes(option);
    if (!minutes)
        return;
    addReminder(EventReminderEntity{QStringLiteral("popup"), *minutes});
}

void EventPopupModel::addReminder(const EventReminderEntity &reminder)
{
    // A reminder equal to a listed one is no edit, so the draft does not become changed by it.
    if (m_values.reminders.contains(reminder))
        return;
    m_values.reminders << reminder;
    edited();
}

void EventPopupModel::removeReminderAt(int index)
{
    if (index < 0 || index >= m_values.reminders.size())
        return;
    m_values.reminders.removeAt(index);
    edited();
}

void EventPopupModel::toggleConference()
{
    // Switching on again brings back the link the event was opened with, so that off and on leaves
    // it as it was; without one the marker asks for a new conference.
    if (!m_values.conference)
        m_values.conference = existingConference().value_or(QString::fromLatin1(kConferenceAdded));
    else
        m_values.conference.reset();
    edited();
}

void EventPopupModel::removeConference()
{
    m_values.conference.reset();
    edited();
}

void EventPopupModel::setRecurrence(std::optional<RecurrenceRule> rule)
{
    m_values.recurrence = std::move(rule);
    edited();
}

void EventPopupModel::onRecurrenceOptionChosen(RecurrenceOptionType option)
{
    // "Custom" names no rule by itself, so the present one stays. The other options are worked out
    // from the current start.
    if (option == RecurrenceOptionType::custom)
        return;
    setRecurrence(recurrenceRuleForOption(option, m_values.start));
}

// Takes the times as one set, so that no redraw or listener sees a new start with an old end.
// Switching all-day on or off clears the reminders, since the two kinds offer different choices.
// The listener gets an all-day end as the last day.
void EventPopupModel::applyTimes(const QDateTime &start, const QDateTime &end, bool isAllDay,
                                 const QDateTime &timedStart, const QDateTime &timedEnd, bool allDayToggled)
{
    m_values.start = start;
    m_values.end = end;
    m_values.isAllDay = isAllDay;
    m_values.timedStart = timedStart;
    m_values.timedEnd = timedEnd;
    if (allDayToggled)
        m_values.reminders.clear();
    m_values.changed = true;
    redraw();
    if (m_inputs.onTimeChanged)
        m_inputs.onTimeChanged(m_values.start, m_values.end, m_values.isAllDay);
    emitEditedEvent();
}

int EventPopupModel::defaultDurationMinutes() const
{
    return defaultEventMinutes(userOf(*sessionOf(*m_container)), m_inputs.tab);
}

// ---- Guests ---------------------------------------------------------------------

GuestAddOutcome EventPopupModel::addGuest(const QString &text)
{
    // `addTypedGuest` changes the list in place; any other outcome than `added` is handed back
    // without counting as an edit.
    const GuestAddOutcome outcome = addTypedGuest(m_values.guests, text);
    if (outcome == GuestAddOutcome::added)
        edited();
    return outcome;
}

void EventPopupModel::removeLastGuest()
{
    if (m_values.guests.isEmpty())
        return;
    m_values.guests.removeLast();
    edited();
}

void EventPopupModel::removeGuestAt(int index)
{
    if (index < 0 || index >= m_values.guests.size())
        return;
    m_values.guests.removeAt(index);
    edited();
}

void EventPopupModel::pickSuggestion(const EventAttendeeEntity &guest)
{
    // Cleared before the search for duplicates, so that picking someone already listed still
    // closes the suggestions; that case redraws without marking the draft changed. A guest without
    // an address never matches.
    m_values.guestSuggestions.clear();
    for (const EventAttendeeEntity &listed : m_values.guests) {
        if (guest.email && listed.email && comparableAddress(*listed.email) == comparableAddress(*guest.email))
            return redraw();
    }
    m_values.guests << guest;
    edited();
}

void EventPopupModel::toggleGuestsExpanded()
{
    m_values.guestsExpanded = !m_values.guestsExpanded;
    redraw();
}

// Does not redraw, unlike the other changes of the list; the caller has to.
void EventPopupModel::clearGuestSuggestions()
{
    m_values.guestSuggestions.clear();
}

// The text is taken by value because it is used again after the wait, when a caller's string could
// be gone. `self` keeps the model alive until then.
QCoro::Task<QList<EventAttendeeEntity>> EventPopupModel::findGuestSuggestions(QString text)
{
    const std::shared_ptr<EventPopupModel> self = shared_from_this();
    if (text.isEmpty() || !m_values.calendar)
        co_return QList<EventAttendeeEntity>();
    const std::shared_ptr<EventPopupSession> session = sessionOf(*m_container);
    // Only the contacts of the chosen calendar's own account are offered.
    if (!session->calendarAccounts || !hasCalendarAccount(*m_values.calendar, session->calendarAccounts()))
        co_return QList<EventAttendeeEntity>();
    QList<GuestContact> contacts;
    if (session->searchContacts) {
        auto searching = session->searchContacts(text);
        contacts = co_await searching;
    }
    // A copy is handed back: co_return would move from the member itself.
    QList<EventAttendeeEntity> found = guestSuggestionsFrom(text, contacts, self->m_values.guests);
    self->m_values.guestSuggestions = found;
    co_return found;
}

// ---- Publishing -----------------------------------------------------------------

std::optional<QString> EventPopupModel::timeZoneName() const
{
    // The event's own zone goes first, so that editing it from another zone does not move it: the
    // start's zone before the end's, then the session's or system's. No value is returned if all
    // are empty.
    if (const EventEntity *shown = event()) {
        if (shown->calendarType == CalendarEntityType::microsoft && shown->msEvent) {
            if (nonEmpty(shown->msEvent->originalStartTimeZone))
                return shown->msEvent->originalStartTimeZone;
            if (nonEmpty(shown->msEvent->originalEndTimeZone))
                return shown->msEvent->originalEndTimeZone;
        } else if (shown->googleEvent) {
            for (const std::optional<GoogleEventDateTime> &edge : {shown->googleEvent->start(), shown->googleEvent->end()}) {
                if (edge && nonEmpty(edge->timeZone))
                    return edge->timeZone;
            }
        }
    }
    const std::shared_ptr<EventPopupSession> session = sessionOf(*m_container);
    const QString local = session->localTimeZone ? session->localTimeZone() : systemTimeZoneName();
    return local.isEmpty() ? std::nullopt : std::optional<QString>(local);
}

// A new event starts at 1 and Microsoft events stay at 0. A Google event goes one above its stored
// number, so 4 becomes 5 and a missing one becomes 1.
qint64 EventPopupModel::sequenceNumber() const
{
    const EventEntity *shown = event();
    if (!shown)
        return 1;
    if (shown->calendarType == CalendarEntityType::microsoft)
        return 0;
    const std::optional<qint64> sequence = shown->googleEvent ? shown->googleEvent->sequence() : std::nullopt;
    return sequence.value_or(0) + 1;
}

// The chosen calendar must be set; it is dereferenced without a test, and both callers check it
// first. The end is a parameter because the live draft passes the held last day while the save
// passes an exclusive end.
EventEntity EventPopupModel::buildEvent(const QDateTime &end, bool withRule, QList<EventAttendeeEntity> guests) const
{
    NewEventFields fields;
    fields.attachments = m_values.attachments;
    fields.attendees = std::move(guests);
    fields.calendar = *m_values.calendar;
    fields.calendarType = m_values.calendar->type.value_or(CalendarEntityType::google);
    fields.conference = m_values.conference.value_or(QString());
    fields.description = m_values.description;
    fields.start = m_values.start;
    fields.end = end;
    fields.id = m_values.eventId;
    fields.isAllDay = m_values.isAllDay;
    fields.location = m_values.location;
    fields.reminders = m_values.reminders;
    if (withRule)
        fields.rule = m_values.recurrence;
    fields.sequence = sequenceNumber();
    fields.timeZone = timeZoneName();
    fields.title = m_values.title;
    fields.editedEvent = event();
    // The popup's times are the shown ones: a sample event saved from it must not be moved
    // by the sample-date offset a second time.
    fields.isLocallyChanged = true;
    return createEventEntity(fields);
}

std::optional<EventEntity> EventPopupModel::editedEvent() const
{
    if (!m_values.calendar)
        return std::nullopt;
    // The draft goes out as held, with its rule, all its guests and the last day as all-day end;
    // `eventForSave` adapts these for writing.
    return buildEvent(m_values.end, true, m_values.guests);
}

void EventPopupModel::emitEditedEvent()
{
    // Without a listener no event is built at all, which spares the work on each keystroke.
    if (!m_inputs.onChanged)
        return;
    if (const std::optional<EventEntity> built = editedEvent())
        m_inputs.onChanged(*built);
}

// ---- Actions --------------------------------------------------------------------

void EventPopupModel::cancelPopup()
{
    // Set before the close, whose save would otherwise write the edits.
    m_values.cancelled = true;
    if (closePopup)
        closePopup();
}

void EventPopupModel::duplicateFromPopup()
{
    if (!event())
        return;
    // Nothing is written here: the save run by the close writes the copy. The new id keeps it from
    // replacing the original, and the flag makes it a new event without the repetition rule.
    m_values.eventId = generateLocalId();
    m_values.changed = true;
    m_values.duplicate = true;
    if (closePopup)
        closePopup();
}

QCoro::Task<> EventPopupModel::deleteFromPopup()
{
    const std::shared_ptr<EventPopupModel> self = shared_from_this();
    if (!event())
        co_return;
    // Copied, with the container and tab, before the popup closes, because closing runs code
    // outside this model.
    const EventEntity opened = *event();
    state::ProviderContainer &container = *m_container;
    const TabType tab = m_inputs.tab;
    // An invitation not yet answered is declined instead of deleted.
    if (isPendingInvitation()) {
        if (closeAllPopups)
            closeAllPopups();
        if (container.isDisposed())
            co_return;
        auto declining = respondToInvitation(container, opened, EventAttendeeResponseStatus::declined, tab);
        (void)co_await declining;
        co_return;
    }
    // The close must not save first: an update still on its way would put back the event
    // the deletion takes away.
    m_values.cancelled = true;
    if (closePopup)
        closePopup();
    // The held last day becomes exclusive again: 12 May goes out as 13 May.
    const QDateTime occurrenceEnd = m_values.initialIsAllDay ? m_values.initialEnd.addDays(1) : m_values.initialEnd;
    const QDateTime occurrenceStart = m_values.initialStart;
    if (container.isDisposed())
        co_return;
    EventChangeOptions options;
    options.withSnack = true;
    // No value in the place of the new event makes this a deletion of `opened`.
    auto deleting =
        saveOrDeleteEventWithUndo(container, false, std::nullopt, opened, occurrenceEnd, occurrenceStart, tab, options);
    (void)co_await deleting;
}

QCoro::Task<> EventPopupModel::answerFromPopup(EventAttendeeResponseStatus answer)
{
    const std::shared_ptr<EventPopupModel> self = shared_from_this();
    if (!event())
        co_return;
    // Shown while the answer is on its way and cleared after it, whether or not it was stored.
    m_values.pendingReply = answer;
    redraw();
    // Stays false for a disposed container or a failed answer, and the guest list then keeps the
    // old status.
    bool stored = false;
    if (!m_container->isDisposed()) {
        auto answering = respondToInvitation(*m_container, *event(), answer, m_inputs.tab);
        const UnitResult result = co_await answering;
        stored = !result.isFailure();
    }
    self->m_values.pendingReply.reset();
    // The user's own entry carries the answer from now on, so that a save of the edits
    // made before it does not write the old answer back over it.
    if (stored && self->m_values.calendar) {
        for (EventAttendeeEntity &guest : self->m_values.guests) {
            if (guest.email && self->m_values.calendar->email
                && comparableAddress(*guest.email) == comparableAddress(*self->m_values.calendar->email))
                guest.responseStatus = answer;
        }
    }
    self->redraw();
    // Last on purpose: the close runs the save, which must find the new answer in the guest list.
    if (self->closeAllPopups)
        self->closeAllPopups();
}

void EventPopupModel::copyConferenceLink() const
{
    if (!m_values.conference)
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(*m_values.conference);
    ui::showSnack(ui::Snack{ui::TextSpan::plain(QStringLiteral("Link copied to clipboard")), {}});
}

bool EventPopupModel::openConferenceLink() const
{
    if (!m_values.conference || !isOpenableConferenceLink(*m_values.conference))
        return false;
    // Parsed in the same strict mode as the check, so that the URL opened is the one that was
    // tested.
    return QDesktopServices::openUrl(QUrl(*m_values.conference, QUrl::StrictMode));
}

// ---- Saving ---------------------------------------------------------------------

std::optional<EventEntity> EventPopupModel::eventForSave()
{
    // Decides whether there is anything to write; no value means that the popup closes without a
    // save.
    if (m_values.cancelled || isGlobalTab())
        return std::nullopt;
    // An untouched hint becomes the title and counts as a change. It is read from the inputs,
    // because the hint in the values may be the general "Event title" or already cleared by
    // `setTitle`.
    if (m_inputs.titleHint && !m_inputs.titleHint->isEmpty() && m_values.title.isEmpty()) {
        m_values.title = *m_inputs.titleHint;
        m_values.changed = true;
    }
    if (!m_values.changed || m_values.title.isEmpty() || !m_values.calendar)
        return std::nullopt;
    // Back to an exclusive end: a last day of 12 May is written as 13 May.
    const QDateTime end = m_values.isAllDay ? m_values.end.addDays(1) : m_values.end;
    return buildEvent(end, !m_values.duplicate, guestsForSave(m_values.guests, *m_values.calendar, savesAsNew()));
}

QCoro::Task<> EventPopupModel::saveFromPopup()
{
    const std::shared_ptr<EventPopupModel> self = shared_from_this();
    // Confirming and closing can both ask for a save, so the first call locks out later ones, even
    // if it finds nothing to write.
    if (m_values.saved)
        co_return;
    m_values.saved = true;
    const std::optional<EventEntity> built = eventForSave();
    if (!built) {
        if (m_inputs.onClose)
            m_inputs.onClose();
        co_return;
    }
    state::ProviderContainer &container = *m_container;
    const std::shared_ptr<EventPopupSession> session = sessionOf(container);
    // A copy, so that the steps after a wait still use the draft as it was when saved. The inputs
    // can stay a reference because `self` keeps the model alive.
    const EventPopupValues values = m_values;
    const EventPopupInputs &inputs = m_inputs;

    // The chosen calendar first among the recently used, without waiting for the write.
    const QString chosen = calendarKey(*values.calendar);
    // Removing before prepending keeps a key from appearing twice: B, A, C with A chosen becomes
    // A, B, C.
    QStringList used = prefsOf(*session).lastUsedCalendarIds.value_or(QStringList());
    used.removeAll(chosen);
    used.prepend(chosen);
    if (session->storeLastUsedCalendarIds)
        startTask(session->storeLastUsedCalendarIds(used.mid(0, kLastUsedKept)), "storing the recent calendars");
    // Called before the waits below, so that the opener can react without waiting for the write.
    if (inputs.onClose)
        inputs.onClose();
    const bool isNew = savesAsNew();
    if ((inputs.isNew && *inputs.isNew) || values.duplicate || !event()) {
        if (session->storeLastCreateEventTypeCalendar)
            startTask(session->storeLastCreateEventTypeCalendar(), "storing the last kind of item made");
    }
    const QDateTime occurrenceEnd = values.initialIsAllDay ? values.initialEnd.addDays(1) : values.initialEnd;
    // An invalid variant means that no mail or message is attached.
    const bool linked = inputs.linkedMail.isValid() || inputs.linkedMessage.isValid();
    if (linked && session->createLinkedTask) {
        LinkedTaskRequest task;
        task.title = values.title;
        task.description = values.description;
        task.start = values.start;
        task.end = values.isAllDay ? values.end.addDays(1) : values.end;
        task.isAllDay = values.isAllDay;
        // A duplicate's task loses the repetition just as its event does.
        if (!values.duplicate && values.recurrence)
            task.recurrenceRule = values.recurrence->toString();
        task.withExcludedDates = !values.duplicate;
        for (const EventReminderEntity &reminder : values.reminders)
            task.reminders << std::make_pair(reminder.method.value_or(QStringLiteral("popup")), reminder.minutes.value_or(0));
        task.linkedMail = inputs.linkedMail;
        task.linkedMessage = inputs.linkedMessage;
        // The task gets its own read-only copy of the event, independent of this coroutine's
        // locals.
        task.linkedEvent = std::make_shared<const EventEntity>(*built);
        const std::optional<EventPopupUser> user = userOf(*session);
        task.colorHex = user && user->taskColorHex ? *user->taskColorHex : QStringLiteral("#F44336");
        task.occurrenceStart = values.initialStart;
        task.occurrenceEnd = occurrenceEnd;
        if (inputs.sourceType)
            task.sourceType = int(*inputs.sourceType);
        task.tab = int(inputs.tab);
        auto creating = session->createLinkedTask(std::move(task));
        // The task is finished before the event is written, and the container may be disposed
        // during this wait, hence the test after it.
        co_await creating;
    }
    if (container.isDisposed())
        co_return;
    EventChangeOptions options;
    options.source = inputs.sourceType;
    options.fromChat = inputs.linkedMessage.isValid();
    options.fromMail = inputs.linkedMail.isValid();
    options.isChannel = inputs.linkedMessageIsChannel;
    options.isRepeat = values.recurrence.has_value();
    options.date = values.start;
    // A linked item's creation has its own "Event created" snack below.
    options.withSnack = !linked;
    // Left empty for a duplicate, so that the original is not taken for the event being changed.
    std::optional<EventEntity> previous;
    if (!values.duplicate && event())
        previous = *event();
    auto saving = saveOrDeleteEventWithUndo(container, isNew, *built, previous, occurrenceEnd, values.initialStart,
                                            inputs.tab, options);
    (void)co_await saving;
    if (self->m_inputs.onSaved)
        self->m_inputs.onSaved();
    if (linked) {
        // The snack outlives this coroutine, so the undo captures copies of all it needs and asks
        // at the tap whether the container is disposed. It passes the created event as the one to
        // delete.
        state::ProviderContainer *target = &container;
        const EventEntity created = *built;
        const QDateTime start = values.initialStart;
        const TabType tab = inputs.tab;
        ui::SnackAction undo;
        undo.label = QStringLiteral("Undo");
        undo.onTap = [target, created, occurrenceEnd, start, tab](const ui::Snack &) {
            if (target->isDisposed())
                return;
            startTask(saveOrDeleteEventWithUndo(*target, false, std::nullopt, created, occurrenceEnd, start, tab),
                      "taking back a created event");
        };
        ui::showSnack(ui::Snack{ui::TextSpan::plain(QStringLiteral("Event created")), {undo}});
    }
}

} // namespace quorin::event_popup
