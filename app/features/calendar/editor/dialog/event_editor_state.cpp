/*
 * Fills the editor's working values from an existing event, the opening inputs and the user's
 * settings, changes them as the user edits, and turns them back into an event. initEventEditor
 * comes first, because buildEditorEvent reads the calendar and times it has put into the state.
 * Between those two calls an all-day end is the last day itself: the first takes a day off the
 * event's exclusive end and the second adds it back. The readers of event content branch on
 * isOutlook and treat each other calendar type as Google, and a missing provider payload reads as
 * no value.
 */
#include "app/features/calendar/editor/dialog/event_editor_state.h"

#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_recurrence.h"
#include "app/features/calendar/editor/event/event_dialog_defaults.h"

#include <algorithm>

namespace quorin::event_editor {

namespace {

// Turns an empty text into no value, so callers can fall back on one test instead of checking for
// both.
std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

bool isOutlook(const EventEntity &event)
{
    return event.calendarType == CalendarEntityType::microsoft;
}

std::optional<QString> eventTitleOf(const EventEntity &event)
{
    if (isOutlook(event))
        return event.msEvent ? event.msEvent->subject : std::nullopt;
    return event.googleEvent ? event.googleEvent->summary() : std::nullopt;
}

std::optional<QString> eventDescriptionOf(const EventEntity &event)
{
    if (isOutlook(event))
        return event.msEvent ? event.msEvent->bodyPreview : std::nullopt;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("description")) : std::nullopt;
}

std::optional<QString> eventLocationOf(const EventEntity &event)
{
    if (isOutlook(event))
        return event.msEvent && event.msEvent->location ? event.msEvent->location->displayName : std::nullopt;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("location")) : std::nullopt;
}

// Outlook has a flag for this, unset meaning timed. A Google event is all-day when its start
// carries a date rather than a point in time.
bool eventAllDayOf(const EventEntity &event)
{
    if (isOutlook(event))
        return event.msEvent && event.msEvent->isAllDay.value_or(false);
    if (!event.googleEvent)
        return false;
    const std::optional<GoogleEventDateTime> start = event.googleEvent->start();
    return start && start->date.has_value();
}

QDateTime midnight(QDate day)
{
    return QDateTime(day, QTime(0, 0));
}

} // namespace

// Counts quarters from the full hour, which also drops the seconds: 10:07 gives 7 / 15 + 1 = 1 and
// so 10:15, while 10:45 gives 4 and so 11:00. Adding seconds to a date-time, not to a time, lets
// 23:50 run on to 00:00 of the next day.
QDateTime nextQuarterHour(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    const int quarters = local.time().minute() / 15 + 1;
    return QDateTime(local.date(), QTime(local.time().hour(), 0)).addSecs(qint64(quarters) * 15 * 60);
}

std::optional<QString> eventConferenceLink(const EventEntity &event)
{
    if (isOutlook(event))
        return event.msEvent && event.msEvent->onlineMeeting ? event.msEvent->onlineMeeting->joinUrl : std::nullopt;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("hangoutLink")) : std::nullopt;
}

// An unset owned flag counts as not owned, so such an event is read-only here even when
// eventCanEdit accepts it.
bool editorCanEdit(const std::optional<EventEntity> &event)
{
    return !event || (eventCanEdit(*event) && event->calendar.owned.value_or(false));
}

// Explicit inputs win over the event's values, and those win over the user's defaults. The order
// of the steps matters: all-day decides how the times are moved, and the calendar must be chosen
// before its default reminders can be used.
EventEditorState initEventEditor(const EventEditorInputs &inputs, const EditorContext &context)
{
    EventEditorState state;
    const std::optional<EventEntity> &event = inputs.event;
    const std::optional<EditorUser> &user = context.user;
    const std::optional<EditorPrefs> &prefs = context.prefs;
    const TabType tab = inputs.tab;

    state.titleHint = inputs.defaultTitle;
    state.titleMaxLines = 2;
    if (event) {
        if (const std::optional<QString> line = recurrenceRuleLine(*event)) {
            // A rule line that cannot be parsed must not keep the editor from opening; the state
            // then has no recurrence.
            try {
                state.recurrence = RecurrenceRule::fromString(*line);
            } catch (...) {
                state.recurrence = std::nullopt;
            }
        }
    }
    // Only the presence of an input counts, so a given but empty title or description still
    // replaces the event's own.
    state.title = inputs.title.value_or(event ? eventTitleOf(*event).value_or(QString()) : QString());
    state.description = inputs.description.value_or(event ? eventDescriptionOf(*event).value_or(QString()) : QString());
    state.location = event ? eventLocationOf(*event).value_or(QString()) : QString();

    // For an existing event the event itself decides; the isAllDay input is read only for a new
    // one.
    const bool isAllDay = event ? eventAllDayOf(*event) : inputs.isAllDay.value_or(false);
    QDateTime start = inputs.start ? *inputs.start : event ? eventStartAt(*event) : nextQuarterHour(context.now);
    QDateTime end;
    // For all-day events this end is still exclusive, the day after the last one, which is why a
    // new one ends a day after its start. The all-day branch below relies on that.
    if (inputs.end)
        end = *inputs.end;
    else if (event)
        end = eventEndAt(*event);
    else if (isAllDay)
        end = start.addDays(1);
    else
        end = start.addSecs(qint64(defaultEventMinutes(user, tab)) * 60);

    // Onto the day the editor was opened on, counted in calendar days.
    const QDate date = inputs.date.isValid() ? inputs.date : start.date();
    if (!isAllDay) {
        // Both move by the same calendar days: the times of day and the span of days stay.
        const qint64 shift = start.date().daysTo(date);
        // An event from 3 May 22:00 to 4 May 01:00 opened on 10 May moves by 7 days, to 10 May
        // 22:00 and 11 May 01:00. Adding days rather than seconds keeps the clock times across a
        // daylight-saving change.
        start = start.addDays(shift);
        end = end.addDays(shift);
    } else {
        // The length is taken in whole days before start is overwritten. With an exclusive end, 3
        // May to 6 May is 3 days; opened on 10 May it becomes 10 May to 13 May, and the step below
        // makes the end 12 May.
        const qint64 days = start.date().daysTo(end.date());
        start = midnight(date);
        end = midnight(date.addDays(days));
        // Goes from the exclusive end to the last day. An event whose end has the same date as its
        // start is left alone, or it would end before it starts.
        if (end.date() != start.date())
            end = end.addDays(-1);
    }

    state.attachments = event ? eventAttachments(*event) : QList<EventAttachmentEntity>{};
    state.conference = event ? nonEmpty(eventConferenceLink(*event)) : std::nullopt;
    const bool conferenceDefault = event_popup::conferenceLinkByDefault(user, tab);
    if (conferenceDefault && state.title.isEmpty())
        state.conference = QString::fromLatin1(kConferenceAdded);

    // The calendars offered: modifiable, not hidden in the tab unless preferred.
    const EditorPrefs readPrefs = prefs.value_or(EditorPrefs());
    const std::optional<QStringList> lastUsed = readPrefs.lastUsedCalendarIds;
    const QList<CalendarEntity> choices =
        event_popup::offeredCalendars(flattenedCalendars(context.calendars), user, readPrefs, tab);
    const QString preferredKey = event_popup::preferredCalendarKey(user, readPrefs, tab);
    // The given calendar comes first, then the event's, the preferred one and the first offered.
    // The first two are not looked up in the offered list, so they may be hidden in this tab. With
    // none of the four the calendar stays empty.
    if (inputs.calendar)
        state.calendar = inputs.calendar;
    else if (event)
        state.calendar = event->calendar;
    else {
        const auto preferred = std::find_if(choices.cbegin(), choices.cend(),
                                            [&](const CalendarEntity &c) { return calendarKey(c) == preferredKey; });
        if (preferred != choices.cend())
            state.calendar = *preferred;
        else if (!choices.isEmpty())
            state.calendar = choices.first();
    }
    // The selected calendar leads the list and is taken out of the rest by key, so it is listed
    // once whether or not it was among those offered.
    if (state.calendar) {
        const QString selected = calendarKey(*state.calendar);
        QList<CalendarEntity> others;
        for (const CalendarEntity &c : std::as_const(choices))
            if (calendarKey(c) != selected)
                others << c;
        // By account, then the most recently used first; one key per calendar keeps it a
        // strict order.
        const auto rank = [&](const CalendarEntity &c) -> qsizetype {
            // Without a history all calendars rank equal, and the stable sort keeps the offered
            // order within an account.
            if (!lastUsed)
                return 10000;
            return lastUsed->indexOf(calendarKey(c));
        };
        std::stable_sort(others.begin(), others.end(), [&](const CalendarEntity &a, const CalendarEntity &b) {
            const QString ea = a.email.value_or(QString()), eb = b.email.value_or(QString());
            if (ea != eb)
                return ea < eb;
            return rank(a) > rank(b);
        });
        state.calendars = QList<CalendarEntity>{*state.calendar} + others;
    } else {
        state.calendars = choices;
    }

    state.attendees = event ? eventAttendees(*event) : QList<EventAttendeeEntity>{};
    if (!isAllDay) {
        // An event with a reminder list of its own keeps it, even an empty one; the calendar's
        // defaults step in only when there is no list.
        if (event && eventReminders(*event))
            state.reminders = *eventReminders(*event);
        else if (state.calendar && state.calendar->defaultReminders)
            state.reminders = *state.calendar->defaultReminders;
    }

    // The timed copies start out equal to start and end, so for an all-day event they are
    // midnights too.
    state.times = calendar_editor::EventTimes{start, end, isAllDay, start, end};
    state.initialStart = start;
    state.initialEnd = end;
    state.initialIsAllDay = isAllDay;
    return state;
}

// With text there is no hint and no line limit. Clearing the field gives one line and a fallback
// hint, unlike the opening state, which allows two lines and may have no hint.
void setEditorTitle(EventEditorState &state, const QString &title, const std::optional<QString> &defaultTitle)
{
    state.title = title;
    if (!title.isEmpty()) {
        state.titleHint = QString();
        state.titleMaxLines = std::nullopt;
    } else {
        state.titleMaxLines = 1;
        state.titleHint = defaultTitle.value_or(QStringLiteral("Event title"));
    }
}

bool canSaveTitle(const EventEditorState &state, const std::optional<QString> &defaultTitle)
{
    return defaultTitle.has_value() || !state.title.isEmpty();
}

// Replaces the whole reminder list, including reminders the user added before; a calendar without
// defaults leaves it empty.
void selectEditorCalendar(EventEditorState &state, const CalendarEntity &calendar)
{
    state.calendar = calendar;
    state.reminders = calendar.defaultReminders.value_or(QList<EventReminderEntity>{});
}

QList<qint64> editorReminderOffsets(bool isAllDay)
{
    if (isAllDay)
        return {0, 5, 10, 780, 1440, -1};
    return {0, 5, 10, 30, 60, 1440, -1};
}

bool addEditorReminder(EventEditorState &state, const EventReminderEntity &reminder)
{
    if (state.reminders.contains(reminder))
        return false;
    state.reminders << reminder;
    return true;
}

// Switching off and on again brings back the event's own link instead of asking for a new
// conference: link, none, link. Without such a link it goes none, "added", none.
void toggleEditorConference(EventEditorState &state, const std::optional<EventEntity> &event)
{
    if (state.conference) {
        state.conference = std::nullopt;
        return;
    }
    const std::optional<QString> link = event ? nonEmpty(eventConferenceLink(*event)) : std::nullopt;
    state.conference = link ? *link : QString::fromLatin1(kConferenceAdded);
}

// With guests own address and B, a Google primary calendar yields the own address as organiser
// followed by B. With the own address alone the result is empty, so an event without guests gets
// no attendees. A calendar without an email filters nobody out.
QList<EventAttendeeEntity> guestsForSave(const QList<EventAttendeeEntity> &attendees, const CalendarEntity &calendar)
{
    QList<EventAttendeeEntity> others;
    for (const EventAttendeeEntity &guest : attendees)
        if (!(calendar.email && guest.email == calendar.email))
            others << guest;
    QList<EventAttendeeEntity> guests;
    // A Google primary calendar has the account's address as its id, which is how it is recognised
    // here.
    const bool primary = calendar.email && *calendar.email == calendar.id;
    // An unset type counts as Google, as it does in buildEditorEvent.
    const bool google = !calendar.type || *calendar.type == CalendarEntityType::google;
    if (!others.isEmpty() && primary && google) {
        EventAttendeeEntity organizer;
        organizer.email = calendar.email;
        organizer.organizer = true;
        organizer.responseStatus = EventAttendeeResponseStatus::accepted;
        guests << organizer;
    }
    return guests + others;
}

// Leaving out the old entry keeps each key from appearing twice. From A to E, saving with C gives
// C, A, B, D, E; saving with F gives F, A, B, C, D and drops E.
QStringList lastUsedCalendarsAfter(const std::optional<QStringList> &previous, const QString &key)
{
    QStringList next{key};
    for (const QString &k : previous.value_or(QStringList()))
        if (k != key)
            next << k;
    return next.mid(0, 5);
}

// An empty zone name counts as missing, so the search goes on to the end's zone and finally leaves
// the choice to the caller.
std::optional<QString> eventZoneName(const EventEntity &event)
{
    if (isOutlook(event)) {
        if (!event.msEvent)
            return std::nullopt;
        return nonEmpty(event.msEvent->originalStartTimeZone) ? event.msEvent->originalStartTimeZone
                                                                : nonEmpty(event.msEvent->originalEndTimeZone);
    }
    if (!event.googleEvent)
        return std::nullopt;
    const std::optional<GoogleEventDateTime> start = event.googleEvent->start();
    if (start && nonEmpty(start->timeZone))
        return start->timeZone;
    const std::optional<GoogleEventDateTime> end = event.googleEvent->end();
    return end ? nonEmpty(end->timeZone) : std::nullopt;
}

// The state must hold a calendar, since it is dereferenced at once; initEventEditor leaves it
// empty when none was given or offered.
EventEntity buildEditorEvent(const EventEditorState &state, const std::optional<EventEntity> &edited,
                             const QString &localZone)
{
    const CalendarEntity &calendar = *state.calendar;
    NewEventFields fields;
    fields.attachments = state.attachments;
    fields.attendees = guestsForSave(state.attendees, calendar);
    fields.calendar = calendar;
    // An edited event keeps its provider type even if a calendar of another type has been
    // selected.
    fields.calendarType = edited ? edited->calendarType : calendar.type.value_or(CalendarEntityType::google);
    fields.conference = state.conference.value_or(QString());
    // A duplicate needs an id of its own, or it would take the place of the event it was copied
    // from.
    if (state.isDuplicate || !edited)
        fields.id = generateLocalId();
    else
        fields.id = eventId(*edited).value_or(QString());
    fields.title = state.title;
    fields.description = state.description;
    fields.location = state.location;
    fields.start = state.times.start;
    // Back to the exclusive end: a last day of 12 May is stored as 13 May, and a one-day event
    // ends on the day after its start.
    fields.end = state.times.isAllDay ? state.times.end.addDays(1) : state.times.end;
    fields.isAllDay = state.times.isAllDay;
    fields.timeZone = (edited ? eventZoneName(*edited) : std::nullopt).value_or(localZone);
    // A duplicate is a single event and does not repeat the series.
    fields.rule = state.isDuplicate ? std::nullopt : state.recurrence;
    fields.reminders = state.reminders;
    // A new event starts at 1, and a Google event goes one up from its stored number: 3 becomes 4,
    // none becomes 1. Outlook events are given 0.
    if (!edited)
        fields.sequence = 1;
    else if (edited->calendarType == CalendarEntityType::microsoft)
        fields.sequence = 0;
    else
        fields.sequence = (edited->googleEvent ? edited->googleEvent->sequence() : std::nullopt).value_or(0) + 1;
    // Points into the caller's optional, so it is valid only while that lives; fields is used up
    // before this function returns.
    fields.editedEvent = edited ? &*edited : nullptr;
    fields.isLocallyChanged = true;
    return createEventEntity(fields);
}

} // namespace quorin::event_editor
