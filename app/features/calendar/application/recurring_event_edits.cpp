/*
 * Carries out an edit or deletion of a recurring event for one occurrence, for it and the later
 * ones, or for the whole series. editRecurringEvent finds the master, its times and the old rule,
 * then branches by scope; the free functions supply ids, cut rules, shifted times and texts. The
 * two partial scopes show the expected list first, then write only from the tab where a signed-in
 * user acted, and put the old list back when the first write is not stored. Splitting a series
 * takes two writes in a fixed order; restoreSeries undoes the first when the second fails.
 */
#include "app/features/calendar/application/recurring_event_edits.h"

#include "app/core/errors.h"
#include "app/core/time/recurrence.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/data/calendar_repository.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_list_steps.h"
#include "app/features/calendar/data/event_recurrence.h"

#include <QSet>

#include <algorithm>

namespace quorin {

std::optional<EventEntity> seriesMasterOf(const EventEntity &previous, const QList<EventEntity> &events)
{
    const std::optional<QString> series = eventSeriesId(previous);
    // An empty series id counts like a missing one, so such an event is its own master.
    if (!series || series->isEmpty())
        return previous;
    for (const EventEntity &event : events) {
        if (eventId(event) == series)
            return event;
    }
    return std::nullopt;
}

QString occurrenceIdOf(const EventEntity &previous, const QDateTime &occurrenceStart)
{
    const std::optional<QString> series = eventSeriesId(previous);
    if (series && !series->isEmpty())
        return eventId(previous).value_or(QString());
    // The recorded original start goes before the displayed one. The suffix is in UTC, so the id
    // does not depend on the device's zone: 09:30 at UTC+1 on 15 January 2024 ends in
    // _20240115T083000Z.
    const QDateTime start = eventOriginalStart(previous).value_or(occurrenceStart);
    return eventId(previous).value_or(QString()) + QLatin1Char('_')
        + start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QLatin1Char('Z');
}

// Expands the rule from the master's start and reads the new end from the result. A daily rule
// with COUNT 10 from 1 March, cut on 4 March at the same hour, expands to 1, 2 and 3 March, so
// COUNT becomes 3; without COUNT, UNTIL becomes the start on 3 March.
std::optional<RecurrenceRule> cutRecurrenceRule(const RecurrenceRule &rule, const QDateTime &masterStart,
                                                const QDateTime &cutPoint)
{
    if (cutPoint < masterStart)
        return std::nullopt;
    RecurrenceWindow window;
    // The window's end also bounds a rule that never ends. The cut point itself is left out
    // because that occurrence belongs to the part split off or deleted, so a cut at the master's
    // own start finds nothing.
    window.before = cutPoint;
    window.includeBefore = false;
    const QList<QDateTime> before = expandRecurrence(rule, masterStart, window);
    if (before.isEmpty())
        return std::nullopt;
    RecurrenceRule cut = rule;
    if (rule.count) {
        cut.count = int(before.size());
    } else {
        // UNTIL is inclusive in iCalendar, so naming the last kept occurrence keeps it and shuts
        // out the one at the cut point.
        cut.until = RecurrenceUntil::fromInstant(before.last().toUTC());
        cut.count.reset();
    }
    return cut;
}

// Counts the shift in local calendar days, not hours. With a master on 3 June 09:00, an occurrence
// on 17 June 09:00 edited to 18 June 10:30 moves one day, giving 4 June 10:30. Seconds of the
// edited time are dropped.
QDateTime movedSeriesTime(const QDateTime &masterTime, const QDateTime &occurrenceTime, const QDateTime &editedTime)
{
    const QDateTime edited = editedTime.toLocalTime();
    const qint64 days = occurrenceTime.toLocalTime().date().daysTo(edited.date());
    const QDate date = masterTime.toLocalTime().date().addDays(days);
    return QDateTime(date, QTime(edited.time().hour(), edited.time().minute()));
}

// Here and in the readers below the Graph payload is asked first; the Google one is read only when
// there is no Graph payload, and an event with neither gives none.
std::optional<QString> eventICalUid(const EventEntity &event)
{
    if (event.msEvent)
        return event.msEvent->iCalUId;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("iCalUID")) : std::nullopt;
}

std::optional<QString> eventDescription(const EventEntity &event)
{
    if (event.msEvent)
        return event.msEvent->bodyPreview;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("description")) : std::nullopt;
}

std::optional<QString> eventLocation(const EventEntity &event)
{
    if (event.msEvent)
        return event.msEvent->location ? event.msEvent->location->displayName : std::nullopt;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("location")) : std::nullopt;
}

std::optional<QString> eventConference(const EventEntity &event)
{
    if (event.msEvent)
        return event.msEvent->onlineMeeting ? event.msEvent->onlineMeeting->joinUrl : std::nullopt;
    return event.googleEvent ? event.googleEvent->text(QStringLiteral("hangoutLink")) : std::nullopt;
}

std::optional<QString> eventTimeZone(const EventEntity &event)
{
    if (event.msEvent)
        return event.msEvent->originalStartTimeZone ? event.msEvent->originalStartTimeZone
                                                    : event.msEvent->originalEndTimeZone;
    if (!event.googleEvent)
        return std::nullopt;
    const std::optional<GoogleEventDateTime> start = event.googleEvent->start();
    if (start && start->timeZone)
        return start->timeZone;
    const std::optional<GoogleEventDateTime> end = event.googleEvent->end();
    return end ? end->timeZone : std::nullopt;
}

namespace {

// Turns a rule that cannot be read into no rule, so the edit can fall back from the edited entry
// to its master, or stop, instead of throwing.
std::optional<RecurrenceRule> ruleOrNone(const EventEntity &event)
{
    try {
        return recurrenceRule(event);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// An absent event means deletion. The checks come first and leave the list alone; then each scope
// runs to its own end. The arguments are copies, so they stay valid in the coroutine frame across
// the waits.
QCoro::Task<> CalendarEventListController::editRecurringEvent(std::shared_ptr<EventEditCompletion> completion,
                                                             std::optional<EventEntity> event, EventEntity previous,
                                                             RecurringEventEditType scope, QDateTime occurrenceEnd,
                                                             QDateTime occurrenceStart, TabType tab)
{
    // Keeps the controller alive until the coroutine ends, so its members can be used after a
    // co_await.
    const auto keep = shared_from_this();
    // Whatever ends the edit, its caller hears an outcome.
    struct Settle {
        std::shared_ptr<EventEditCompletion> completion;
        // Runs on every way out, also when an exception unwinds the frame. After a reported scope
        // it calls complete once more, so the code counts on the first outcome standing.
        ~Settle() { completion->complete(std::nullopt); }
    } settle{completion};

    const std::optional<EventEntity> master = seriesMasterOf(previous, events());
    const std::optional<QDateTime> masterStart = master ? eventStartOrNull(*master) : std::nullopt;
    const std::optional<QDateTime> masterEnd = master ? eventEndOrNull(*master) : std::nullopt;
    if (!master || !masterStart || !masterEnd)
        co_return;
    // The edited entry's own rule goes before the master's. Without either there is nothing to cut
    // or shift, and the edit ends before the list changes.
    std::optional<RecurrenceRule> oldRule = ruleOrNone(previous);
    if (!oldRule)
        oldRule = ruleOrNone(*master);
    if (!oldRule)
        co_return;
    std::optional<RecurrenceRule> newRule = event ? ruleOrNone(*event) : std::nullopt;
    // Only an unchanged rule is shifted to the new date; a rule the user changed is taken as
    // entered. The flag is used again when a counted series is split.
    const bool keptRepetition = event && newRule && *newRule == *oldRule;
    if (keptRepetition) {
        // The repetition was kept: its days follow the occurrence to its new date.
        newRule = reanchorRule(*oldRule, occurrenceStart.toLocalTime().date(), eventStartAt(*event).toLocalTime().date());
    }
    const CalendarEventSession current = session();
    // Only the tab where the user acted writes; the others (and the signed-out
    // demonstration) show the change as it is expected to end.
    const bool writes = tab == m_tab && current.signedIn;
    const std::optional<QString> previousSeries = eventSeriesId(previous);
    const bool previousIsException = previousSeries && !previousSeries->isEmpty();

    switch (scope) {
    case RecurringEventEditType::single:
        completion->complete(RecurringEventEditType::single);
        co_return;

    case RecurringEventEditType::allEvents: {
        if (!event) {
            auto deleting = deleteEventOptimistic(completion, *master, tab, RecurringEventEditType::allEvents);
            co_await deleting;
            co_return;
        }
        EventChanges changes;
        // Start and end are shifted separately, each from its own occurrence time, so a changed
        // duration reaches the whole series.
        changes.start = movedSeriesTime(*masterStart, occurrenceStart, eventStartAt(*event));
        changes.end = movedSeriesTime(*masterEnd, occurrenceEnd, eventEndAt(*event));
        changes.rule = newRule;
        changes.isAllDay = eventIsAllDay(*event);
        EventEntity series;
        // Without a series id the edited event can serve as the base. An exception has an id and
        // series link of its own, so there the master is the base and the edited contents are
        // carried over to it.
        if (!previousIsException) {
            series = copyWith(*event, changes);
        } else {
            changes.editedEvent = &*event;
            changes.calendar = event->calendar;
            changes.title = eventTitle(*event);
            changes.description = eventDescription(*event);
            changes.location = eventLocation(*event);
            changes.reminders = eventReminders(*event);
            changes.attendees = eventAttendees(*event);
            series = copyWith(*master, changes);
        }
        auto updating = updateEventOptimistic(completion, series, false, *master, tab, RecurringEventEditType::allEvents);
        co_await updating;
        co_return;
    }

    case RecurringEventEditType::thisAndFutureEvents: {
        // A moved exception is cut where the rule had placed it: one moved from Monday to
        // Wednesday cuts the series at Monday.
        const QDateTime cutPoint = eventOriginalStart(previous).value_or(occurrenceStart);
        const std::optional<RecurrenceRule> cutRule = cutRecurrenceRule(*oldRule, *masterStart, cutPoint);
        std::optional<EventEntity> cutMaster;
        // With no occurrence before the cut point there is no rule to keep: cutMaster stays empty,
        // and the branch below deletes instead of shortening.
        if (cutRule) {
            EventChanges changes;
            changes.rule = cutRule;
            cutMaster = copyWith(*master, changes);
        }
        std::optional<EventEntity> newSeries;
        if (event) {
            NewEventFields fields;
            fields.attachments = eventAttachments(*event);
            fields.attendees = eventAttendees(*event);
            fields.calendar = event->calendar;
            fields.calendarType = event->calendarType;
            fields.conference = eventConference(*event).value_or(QString());
            fields.editedEvent = &*event;
            fields.title = eventTitle(*event).value_or(QString());
            fields.description = eventDescription(*event).value_or(QString());
            fields.location = eventLocation(*event).value_or(QString());
            fields.timeZone = eventTimeZone(*event);
            fields.start = eventStartAt(*event);
            fields.end = eventEndAt(*event);
            fields.sequence = event->calendarType == CalendarEntityType::microsoft
                ? -1
                : (event->googleEvent ? event->googleEvent->sequence().value_or(0) : 0);
            // With COUNT 10 and 3 occurrences left to the old series, a kept repetition gives the
            // new one 7. A changed rule keeps the count it was entered with.
            fields.rule = newRule;
            // A counted series keeps its count across the cut: the new series has the
            // occurrences the old one no longer has.
            if (keptRepetition && fields.rule && oldRule->count && cutRule && cutRule->count)
                fields.rule->count = std::max(1, *oldRule->count - *cutRule->count);
            fields.reminders = eventReminders(*event).value_or(QList<EventReminderEntity>());
            fields.isAllDay = eventIsAllDay(*event);
            // The service has not named the new series yet; the local id gives it a key, by which
            // it is filtered out again if its write fails.
            fields.id = generateLocalId();
            newSeries = createEventEntity(fields);
        }
        // Taken before the optimistic change: the first write receives it, and it is shown again
        // when that write is not stored.
        const EventList restore = events();
        const QString masterKey = cutMaster ? eventKey(*cutMaster) : QString();
        const QString previousKey = eventKey(previous);
        const std::optional<QString> previousId = eventId(previous);
        EventList optimistic;
        for (const EventEntity &shown : restore) {
            const QString key = eventKey(shown);
            // The uncut series must go before its shortened copy is appended, otherwise both would
            // show.
            if ((cutMaster && key == masterKey) || key == previousKey)
                continue;
            // When previous is the master, exceptions that name it and start after the occurrence
            // leave the list; earlier ones stay with the shortened series.
            if (previousId && eventSeriesId(shown) == previousId && eventStartAt(shown) > occurrenceStart)
                continue;
            optimistic.append(shown);
        }
        optimistic = firstOfEachEventKey(optimistic);
        if (newSeries)
            optimistic.append(*newSeries);
        if (cutMaster)
            optimistic.append(*cutMaster);
        const QDateTime stamp = markApplied();
        applyForced(optimistic, stamp);
        if (!writes)
            co_return;

        // The old series is changed before the new one is inserted, and success is reported only
        // once the required writes are stored.
        EventWriteOutcome first;
        if (!cutMaster) {
            auto deleting = deleteEventOptimistic(completion, previous, tab, {}, true, restore);
            first = co_await deleting;
        } else {
            auto updating = updateEventOptimistic(completion, *cutMaster, false, previous, tab, {}, true, restore);
            first = co_await updating;
        }
        // The controller may have been closed during the wait, and its list must then be left
        // alone. The same check follows the other waits of the two partial scopes.
        if (!mounted())
            co_return;
        if (!first.stored) {
            // The old series is unchanged at the service: no new series beside it.
            restoreEvents(restore, stamp);
            co_return;
        }
        EventList last = first.events;
        if (newSeries) {
            // Receives the list the first write returned, not the snapshot, which still holds the
            // uncut series.
            auto inserting = updateEventOptimistic(completion, *newSeries, true, previous, tab, {}, true, first.events);
            const EventWriteOutcome second = co_await inserting;
            if (!mounted())
                co_return;
            if (!second.stored) {
                // The series was cut (or deleted) but its continuation was not stored: the
                // old series is put back as it was, so no occurrence is lost.
                auto undoing = restoreSeries(*master, cutMaster);
                std::optional<EventList> restored = co_await undoing;
                if (!mounted())
                    co_return;
                const QString newKey = eventKey(*newSeries);
                EventList shown;
                // Shows the list of the undo when that was stored, else the one the first write
                // returned. The continuation is filtered out either way, since it was not stored.
                for (const EventEntity &entry : restored ? *restored : first.events) {
                    if (eventKey(entry) != newKey)
                        shown.append(entry);
                }
                applyForced(firstOfEachEventKey(withoutUnnumbered(shown)), stamp);
                co_return;
            }
            last = second.events;
        }
        setEvents(false, firstOfEachEventKey(withoutUnnumbered(last)), stamp);
        completion->complete(RecurringEventEditType::thisAndFutureEvents);
        co_return;
    }

    case RecurringEventEditType::thisEventOnly: {
        const QString occurrenceId = occurrenceIdOf(previous, occurrenceStart);
        // The key the occurrence has in the list until the service names it.
        EventEntity named = previous;
        {
            EventChanges renamed;
            renamed.id = occurrenceId;
            named = copyWith(previous, renamed);
        }
        // Computed from a renamed copy, so it is built like the keys of the listed events; the end
        // of this scope uses it to find the provisional entry.
        const QString optimisticKey = eventKey(named);
        const EventList restore = events();
        EventList optimistic = restore;
        const std::optional<QString> previousId = eventId(previous);
        // Thrown before the list is touched, so there is nothing to undo. A deletion does not need
        // the uid here.
        if (event && !eventICalUid(previous))
            throw StateError(QStringLiteral("the occurrence has no iCalUID"));
        if (!event) {
            // Deleting a plain occurrence adds a cancelled entry beside the series, which stays in
            // the list, and links it to the series by id.
            if (!previousIsException) {
                optimistic.append(cancelledOccurrenceOf(previous, occurrenceId, occurrenceStart, previousId.value_or(QString())));
            } else {
                // An exception has an entry of its own: it is removed first, and the cancelled one
                // takes over its id and series link.
                optimistic.removeIf([&](const EventEntity &shown) { return eventId(shown) == previousId; });
                optimistic.append(cancelledOccurrenceOf(previous, previousId.value_or(QString()), occurrenceStart,
                                                        previousSeries.value_or(QString())));
            }
        } else {
            EventChanges changes;
            // The copy stands for one date, so it must not carry the rule of the series along.
            changes.removeRecurrence = true;
            changes.iCalUID = eventICalUid(previous);
            if (!previousIsException) {
                changes.originalStartTime = occurrenceStart;
                changes.recurringEventId = previousId;
                changes.id = occurrenceId;
                optimistic.append(copyWith(*event, changes));
            } else {
                changes.originalStartTime = eventOriginalStart(previous);
                changes.recurringEventId = previousSeries;
                changes.id = previousId;
                const EventEntity exception = copyWith(*event, changes);
                // Overwritten in place, because appending would list the same occurrence twice.
                for (EventEntity &shown : optimistic) {
                    if (eventId(shown) == previousId)
                        shown = exception;
                }
            }
        }
        applyForced(optimistic);
        if (!writes)
            co_return;
        if (!current.preferencesLoaded)
            throw StateError(QStringLiteral("the local preferences are not loaded"));
        const std::shared_ptr<CalendarRepository> repository = m_repository;
        auto fetching = repository->repositoryFetchInstance(previous, occurrenceStart);
        const Result<std::optional<EventEntity>> fetched = co_await fetching;
        if (!mounted())
            co_return;
        // Without the stored occurrence nothing is written: the series shows as it was.
        if (fetched.isFailure() || !fetched.value()) {
            restoreEvents(restore, m_lastAppliedAt);
            co_return;
        }
        // Refers into fetched, which lives in the coroutine frame and so outlasts the wait below.
        const EventEntity &stored = *fetched.value();
        EventEntity written;
        if (!event) {
            // Deleting one occurrence is written as an update of its status, so the series itself
            // is not deleted.
            EventChanges cancelling;
            cancelling.status = QStringLiteral("cancelled");
            written = copyWith(stored, cancelling);
        } else {
            if (!eventICalUid(stored))
                throw StateError(QStringLiteral("the stored occurrence has no iCalUID"));
            // The content comes from the edit, the identity from the stored occurrence. Using the
            // id of previous would address the series when previous is its master.
            EventChanges changes;
            changes.removeRecurrence = true;
            changes.originalStartTime = eventOriginalStart(stored);
            changes.recurringEventId = eventSeriesId(stored);
            changes.iCalUID = eventICalUid(stored);
            changes.id = eventId(stored).value_or(QString());
            written = copyWith(*event, changes);
        }
        auto updating = updateEventOptimistic(completion, written, false, previous, tab, {}, true, restore);
        const EventWriteOutcome outcome = co_await updating;
        if (!mounted())
            co_return;
        if (!outcome.stored) {
            restoreEvents(restore, m_lastAppliedAt);
            co_return;
        }
        // The stored occurrence replaces the copy shown under the id made up for it (Graph
        // names occurrences by ids of its own).
        EventList settled;
        const QString storedKey = eventKey(stored);
        for (const EventEntity &shown : withoutUnnumbered(outcome.events)) {
            // When both keys agree, the first test alone would drop the stored occurrence itself;
            // the second keeps it.
            if (eventKey(shown) != optimisticKey || optimisticKey == storedKey)
                settled.append(shown);
        }
        setEvents(false, firstOfEachEventKey(settled), m_lastAppliedAt);
        // A deleted occurrence is a stored change too: the caller confirms it and the other
        // tabs repeat it.
        completion->complete(RecurringEventEditType::thisEventOnly);
        co_return;
    }
    }
}

// Undoes the first write of a split: a shortened series is updated back to the full master, a
// deleted one is inserted again. Gives the resulting list, or none when this write is not stored
// either.
QCoro::Task<std::optional<EventList>> CalendarEventListController::restoreSeries(EventEntity master,
                                                                                std::optional<EventEntity> cutMaster)
{
    const auto keep = shared_from_this();
    // A separate completion, so the caller of the edit does not take the outcome of the undo for
    // its own.
    auto ignored = std::make_shared<EventEditCompletion>();
    EventWriteOutcome outcome;
    if (cutMaster) {
        auto updating = updateEventOptimistic(ignored, master, false, cutMaster, m_tab, {}, true);
        outcome = co_await updating;
    } else {
        // The series was deleted: it comes back as a new event with the same content.
        EventChanges changes;
        changes.id = generateLocalId();
        auto inserting = updateEventOptimistic(ignored, copyWith(master, changes), true, std::nullopt, m_tab, {}, true);
        outcome = co_await inserting;
    }
    if (!outcome.stored)
        co_return std::nullopt;
    co_return outcome.events;
}

} // namespace quorin
