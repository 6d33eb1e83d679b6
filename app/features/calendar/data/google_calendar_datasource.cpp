/*
 * Talks to Google Calendar for the connected Google accounts and converts between its JSON and the
 * app's calendar and event entities. Event listings and lookups by id are packed into batch
 * requests, while the calendar list, changes and single instances go out as separate authorized
 * calls. Most operations follow one path: find the account, open a token for it, send, require
 * success, convert the reply. On an exception they report the account failure first and then
 * rethrow the same exception to the caller. Deletes and inserts share a process-wide set of
 * deleted ids, so a delete changes how a later insert of the same event is sent.
 */
#include "app/features/calendar/data/google_calendar_datasource.h"

#include "app/core/google/batch_requests.h"
#include "app/core/left_from_error.h"
#include "app/core/record/enum_names.h"
#include "app/core/integrations/service_http.h"
#include "app/features/calendar/data/event_copies.h"
#include "app/features/calendar/data/event_recurrence.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <exception>

namespace quorin {

namespace {

constexpr char kCalendarApi[] = "calendar/v3";
// Page size asked for in event listings. A calendar with more events in the range is read over
// several rounds in fetchGoogleEvents.
constexpr int kPageSize = 250;

// The events this program deleted, by calendar: Google refuses their ids to an insert.
QSet<QString> &deletedEventIds()
{
    // One set for the whole process, shared by all datasource objects. It is not stored, so it
    // starts empty at each launch.
    static QSet<QString> ids;
    return ids;
}

QString deletedEventKey(const QString &calendarId, const QString &eventId)
{
    // The line break keeps the two parts apart. Without a separator, calendar "ab" with event "c"
    // and calendar "a" with event "bc" would give the same key.
    return calendarId + QLatin1Char('\n') + eventId;
}

QByteArray jsonBytes(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QString timeQueryText(const QDateTime &time)
{
    return serviceTimeText(time);
}

// The reply event carrying the start and end the user gave, with the event's calendar.
EventEntity storedGoogleEvent(const ServiceHttpAnswer &answer, const EventEntity &event)
{
    const GoogleEvent reply = GoogleEvent::fromJson(answer.json());
    QJsonObject times;
    // A key the sent event lacks is not inserted, so the overrides hold just the times that were
    // really given. With no Google event at all they stay empty.
    if (event.googleEvent) {
        for (const QString &key : {QStringLiteral("start"), QStringLiteral("end")}) {
            if (event.googleEvent->has(key))
                times.insert(key, event.googleEvent->toJson().value(key));
        }
    }
    // The calendar comes from the sent event and not from the reply. After a move this is the
    // destination calendar, which is where the event now lives.
    return googleEventEntity(copyGoogleEvent(reply, times), event.calendar);
}

} // namespace

const QStringList &googleCalendarScopes()
{
    static const QStringList scopes{QStringLiteral("https://www.googleapis.com/auth/calendar"),
                                    QStringLiteral("https://www.googleapis.com/auth/contacts.other.readonly"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.profile"),
                                    QStringLiteral("https://www.googleapis.com/auth/userinfo.email")};
    return scopes;
}

std::optional<CalendarEntity> calendarFromListEntry(const QJsonObject &entry, const QString &accountEmail)
{
    // A missing key and a JSON null both fail isString, so the entry is refused before any field
    // is read. An empty string still passes.
    for (const char *key : {"id", "summary", "backgroundColor", "foregroundColor"}) {
        if (!entry.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    CalendarEntity calendar;
    calendar.id = entry.value(QStringLiteral("id")).toString();
    calendar.name = entry.value(QStringLiteral("summary")).toString();
    calendar.email = accountEmail;
    calendar.backgroundColor = entry.value(QStringLiteral("backgroundColor")).toString();
    calendar.foregroundColor = entry.value(QStringLiteral("foregroundColor")).toString();
    // An absent list leaves defaultReminders untouched, while an empty array sets an empty list,
    // so the two cases stay distinguishable. One element that is not an object refuses the whole
    // calendar, not just that reminder.
    if (entry.value(QStringLiteral("defaultReminders")).isArray()) {
        QList<EventReminderEntity> reminders;
        for (const QJsonValue &reminder : entry.value(QStringLiteral("defaultReminders")).toArray()) {
            if (!reminder.isObject())
                return std::nullopt;
            reminders << eventReminderFromJson(reminder.toObject());
        }
        calendar.defaultReminders = reminders;
    }
    // The role decides four flags. "owner" sets them all, "writer" sets all but owned, and any
    // other or missing role leaves them all false.
    const QString role = entry.value(QStringLiteral("accessRole")).toString();
    const bool owner = role == QLatin1String("owner");
    const bool writer = owner || role == QLatin1String("writer");
    calendar.owned = owner;
    calendar.modifiable = writer;
    calendar.shareable = writer;
    calendar.removable = writer;
    calendar.type = CalendarEntityType::google;
    return calendar;
}

EventEntity listedGoogleEvent(const QJsonObject &item, const CalendarEntity &calendar)
{
    GoogleEvent event = GoogleEvent::fromJson(item);
    // The lines are held in a separate value, so replacing `event` inside the loop does not
    // disturb the iteration. An event without recurrence passes through unchanged.
    const std::optional<QStringList> lines = event.recurrence();
    if (lines) {
        for (const QString &line : *lines) {
            if (!line.startsWith(QLatin1String("RRULE:")))
                continue;
            // The rule is normalised against the event's start in local time. An all-day date
            // becomes the start of that day, a timed start is converted to local time, and the
            // current time stands in when the event has neither.
            QDateTime start = QDateTime::currentDateTime();
            if (const std::optional<GoogleEventDateTime> begins = event.start()) {
                if (begins->date)
                    start = begins->date->startOfDay();
                else if (begins->dateTime)
                    start = begins->dateTime->toLocalTime();
            }
            // This replaces the whole recurrence array, so other lines next to the rule are not
            // kept. The loop must stop here, or a later rule would overwrite the first.
            event = event.with(QStringLiteral("recurrence"), QJsonArray{normaliseRecurrenceRule(line, start)});
            break;
        }
    }
    return googleEventEntity(std::move(event), calendar);
}

GoogleCalendarDatasource::GoogleCalendarDatasource(std::shared_ptr<AccountAccess> access, QUrl apiRoot)
    : m_access(std::move(access)), m_apiRoot(std::move(apiRoot))
{
}

// Callers that need an account use this and get an exception instead of an empty result. They call
// it before their try block, so a missing account is not reported as an account failure.
IntegrationAccount GoogleCalendarDatasource::accountOf(const std::optional<QString> &email) const
{
    const std::optional<IntegrationAccount> account =
        findIntegrationAccount(m_access->accounts(IntegrationUse::calendar), IntegrationService::google, email);
    if (!account)
        throw StateError(QStringLiteral("No connected Google calendar account for ") + email.value_or(QStringLiteral("null")));
    return *account;
}

QUrl GoogleCalendarDatasource::eventsUrl(const QStringList &tail, const QList<std::pair<QString, QString>> &query) const
{
    // The tail is appended after "calendar/v3" and need not name events: the calendar list is
    // fetched through here too.
    return serviceUrl(m_apiRoot, QStringList{QStringLiteral("calendar"), QStringLiteral("v3")} + tail, query);
}

QCoro::Task<CalendarsByAccount> GoogleCalendarDatasource::getCalendars()
{
    CalendarsByAccount calendars;
    // Accounts are read one after another. The first one that fails ends the whole call with its
    // exception, and the lists already gathered for earlier accounts are not returned.
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::calendar)) {
        if (account.service != IntegrationService::google)
            continue;
        OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
        // A coroutine may not use co_await inside a catch handler. The exception is therefore kept
        // here, and the reporting that has to be awaited runs after the handler has ended.
        std::exception_ptr error;
        try {
            // Google pages the list: every page, through its token.
            QJsonArray entries;
            std::optional<QString> pageToken;
            // The first request carries no page token, so the body has to run once before the
            // condition can be tested. Entries are gathered over all pages and converted
            // afterwards.
            do {
                QList<std::pair<QString, QString>> query{{QStringLiteral("maxResults"), QStringLiteral("250")}};
                if (pageToken)
                    query.append({QStringLiteral("pageToken"), *pageToken});
                auto listing = sendAuthorized(token, "GET", eventsUrl({QStringLiteral("users"), QStringLiteral("me"),
                                                                       QStringLiteral("calendarList")}, query));
                const ServiceHttpAnswer answer = co_await listing;
                requireSuccess(answer, QStringLiteral("Google calendar list"));
                const QJsonObject body = answer.json();
                for (const QJsonValue &entry : body.value(QStringLiteral("items")).toArray())
                    entries.append(entry);
                const QString next = body.value(QStringLiteral("nextPageToken")).toString();
                // A page that hands back the token it was asked with would never end.
                if (!next.isEmpty() && pageToken == next)
                    throw FormatError(QStringLiteral("Google's calendar list repeats its page token"));
                // An absent or empty token marks the last page and ends the loop.
                pageToken = next.isEmpty() ? std::nullopt : std::optional<QString>(next);
            } while (pageToken);
            QList<CalendarEntity> list;
            for (const QJsonValue &entry : entries) {
                // The try block is inside the loop so that one bad entry costs only itself. An
                // entry for which calendarFromListEntry returns nothing is skipped in the same
                // way, without an exception.
                try {
                    if (std::optional<CalendarEntity> calendar = calendarFromListEntry(entry.toObject(), account.email))
                        list << *calendar;
                } catch (const Error &) {
                    // An entry that does not convert is left out.
                }
            }
            calendars.insert(account.email, list);
        } catch (...) {
            error = std::current_exception();
        }
        if (error) {
            auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
            co_await reporting;
            std::rethrow_exception(error);
        }
    }
    co_return calendars;
}

QCoro::Task<CalendarEventFetchResult> GoogleCalendarDatasource::fetchEvents(QList<CalendarEntity> calendars,
                                                                          QDateTime rangeEnd, QDateTime rangeStart)
{
    // QCoro tasks start running when they are called, so the accounts' listings overlap instead of
    // waiting for one another. They are collected first and awaited together through the merge.
    std::vector<QCoro::Task<AccountEvents>> running;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::calendar)) {
        if (account.service != IntegrationService::google)
            continue;
        // The range is passed on as start, then end, while this method receives the end first.
        // Both are QDateTime, so the compiler would not notice a swap.
        running.push_back(fetchGoogleEvents(account, calendars, rangeStart, rangeEnd));
    }
    auto merged = mergeAccountListings(std::move(running));
    co_return co_await merged;
}

QCoro::Task<AccountEvents> GoogleCalendarDatasource::fetchGoogleEvents(
    IntegrationAccount account, QList<CalendarEntity> calendars, QDateTime from, QDateTime to)
{
    AccountEvents fetched;
    // Only this account's Google calendars are kept from the caller's mixed list. When none
    // remain, the method returns before a token is created or a request is sent.
    QList<CalendarEntity> pending = calendarsOfAccount(calendars, CalendarEntityType::google, account.email);
    if (pending.isEmpty())
        co_return fetched;
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        QHash<QString, QString> pageTokens;
        // Each round sends one batch with one part per calendar that still has pages to read. With
        // full pages, a calendar of 600 events needs three rounds of 250, 250 and 100, while one
        // with 80 events drops out after the first.
        while (!pending.isEmpty()) {
            QList<BatchRequestPart> parts;
            for (const CalendarEntity &calendar : pending) {
                QList<std::pair<QString, QString>> query{{QStringLiteral("timeMin"), timeQueryText(from)},
                                                         {QStringLiteral("timeMax"), timeQueryText(to)},
                                                         {QStringLiteral("showHiddenInvitations"), QStringLiteral("false")},
                                                         {QStringLiteral("maxResults"), QString::number(kPageSize)}};
                // There is no stored token in the first round. Later rounds repeat the same time
                // range and add the token of that calendar's previous page.
                if (pageTokens.contains(calendar.id))
                    query.append({QStringLiteral("pageToken"), pageTokens.value(calendar.id)});
                BatchRequestPart part;
                part.method = QStringLiteral("GET");
                part.path = batchRequestPath({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                                              calendar.id, QStringLiteral("events")},
                                             query);
                part.contentType = QStringLiteral("application/http");
                // Outside text never goes into a part header as it stands.
                part.id = QString::fromLatin1(QUrl::toPercentEncoding(calendar.id));
                part.contentTransferEncoding = QStringLiteral("binary");
                parts << part;
            }
            auto sending = batchRequestsWithRenewal(QString::fromLatin1(kCalendarApi), token, parts);
            const QList<Result<QJsonObject>> answers = co_await sending;

            // Answers come back in the order of the parts, each for exactly its calendar.
            QList<CalendarEntity> next;
            // Tokens of the finished round are dropped before new ones are stored, so the next
            // round sees just the pages still to be read.
            pageTokens.clear();
            for (qsizetype i = 0; i < pending.size(); ++i) {
                const CalendarEntity &calendar = pending.at(i);
                // Parts and answers are matched by index alone, so `pending` must not change
                // between building the batch and reading its answers.
                const Result<QJsonObject> &answer = answers.at(i);
                if (answer.isFailure()) {
                    // A refused token affects the account and not just one calendar, so it aborts
                    // the listing and goes through the failure report below. Other failures are
                    // charged to the calendar alone, and the rest carry on.
                    if (answer.failure().kind() == Failure::Kind::unauthorized)
                        throw ServiceRequestError(QStringLiteral("Google refused the renewed token (unauthorized): ")
                                                       + answer.failure().message().value_or(QString()),
                                                   401);
                    // A failed calendar is not put into `next`, so it is not asked again during
                    // this fetch.
                    fetched.failedCalendarIds.insert(calendar.id);
                    continue;
                }
                for (const QJsonValue &item : answer.value().value(QStringLiteral("items")).toArray()) {
                    try {
                        fetched.events << listedGoogleEvent(item.toObject(), calendar);
                    } catch (const Error &) {
                        // An item that is not an event is left out.
                    }
                }
                const QJsonValue nextPage = answer.value().value(QStringLiteral("nextPageToken"));
                // Only a calendar with a non-empty token joins the next round. This is what lets
                // `pending` shrink until the loop ends.
                if (nextPage.isString() && !nextPage.toString().isEmpty()) {
                    pageTokens.insert(calendar.id, nextPage.toString());
                    next << calendar;
                }
            }
            pending = next;
        }
        // A calendar can fail on its second page after events of its first were added. This runs
        // after the last round, when the set of failed calendars is complete, so that a partial
        // listing does not pass for a full one.
        fetched.dropEventsOfFailedCalendars();
        co_return fetched;
    } catch (...) {
        error = std::current_exception();
    }
    // This point is reached only through the catch block, since the try block ends in co_return.
    // The error is written to the report before the account failure is awaited and the exception
    // passed on.
    fileErrorReport(QStringLiteral("fetchEventsInCalendar ") + account.email + QStringLiteral(": / ")
                    + describeException(error));
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<QList<EventEntity>> GoogleCalendarDatasource::fetchEventsByIds(CalendarEntity calendar, QStringList ids)
{
    QList<EventEntity> events;
    // With no ids the method returns before looking up the account, so an empty request succeeds
    // even when the account is not connected.
    if (ids.isEmpty())
        co_return events;
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::calendar, accountOf(calendar.email), googleCalendarScopes());
    QList<BatchRequestPart> parts;
    for (const QString &id : ids) {
        BatchRequestPart part;
        part.method = QStringLiteral("GET");
        part.path = batchRequestPath({QStringLiteral("calendar"), QStringLiteral("v3"), QStringLiteral("calendars"),
                                      calendar.id, QStringLiteral("events"), id});
        part.contentType = QStringLiteral("application/http");
        part.id = QString::fromLatin1(QUrl::toPercentEncoding(id));
        parts << part;
    }
    auto sending = batchRequestsWithRenewal(QString::fromLatin1(kCalendarApi), token, parts);
    const QList<Result<QJsonObject>> answers = co_await sending;
    // Failed or unconvertible answers leave no gap in the result, so the list can be shorter than
    // `ids`. A caller has to match events by their own id and not by position.
    for (const Result<QJsonObject> &answer : answers) {
        // An error part is no event: the caller keeps what it holds for that id.
        if (answer.isFailure())
            continue;
        try {
            QJsonObject item = answer.value();
            // The contentId key belongs to the batch answer and not to the event. It is removed
            // first so that it does not end up in the event's JSON.
            item.remove(QStringLiteral("contentId"));
            events << googleEventEntity(GoogleEvent::fromJson(item), calendar);
        } catch (const Error &) {
        }
    }
    co_return events;
}

QCoro::Task<std::optional<EventEntity>> GoogleCalendarDatasource::insertEvent(EventEntity event)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    std::optional<GoogleEvent> body = googleEventWithExplicitRule(event);
    // This check comes before the token and the try block, so an event without a Google body
    // throws without being reported as an account failure.
    if (!body)
        throw StateError(QStringLiteral("The event has no Google event to insert"));
    // Google keeps the ids of deleted events: inserting one again (an undone delete)
    // answers 409, so that event gets an id of Google's own. A new event keeps the id
    // made for it, which its links already name.
    if (const std::optional<QString> id = body->id(); id && deletedEventIds().contains(deletedEventKey(event.calendar.id, *id)))
        body = body->without(QStringLiteral("id"));
    OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        QList<std::pair<QString, QString>> query;
        // Google ignores conference data in the body unless this version parameter is 1, so it is
        // added whenever the body carries such data.
        if (body->has(QStringLiteral("conferenceData")))
            query.append({QStringLiteral("conferenceDataVersion"), QStringLiteral("1")});
        // Asks Google to notify all guests of the new event.
        query.append({QStringLiteral("sendUpdates"), QStringLiteral("all")});
        auto sending = sendAuthorized(token, "POST",
                                      eventsUrl({QStringLiteral("calendars"), event.calendar.id, QStringLiteral("events")}, query),
                                      jsonBytes(body->toJson()));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google event insert"));
        // The returned event is built from Google's reply, so it carries the id Google assigned
        // when the body was sent without one.
        std::optional<EventEntity> stored = storedGoogleEvent(answer, event);
        co_return stored;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<EventEntity>> GoogleCalendarDatasource::updateEvent(EventEntity event,
                                                                            std::optional<EventEntity> previous)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    const std::optional<GoogleEvent> body = googleEventWithExplicitRule(event);
    if (!body)
        throw StateError(QStringLiteral("The event has no Google event to update"));
    OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        // Until it is moved, the event still lives in its previous calendar, so the update has to
        // be addressed there. Without a previous event its own calendar is the target.
        const QString target = previous ? previous->calendar.id : event.calendar.id;
        const QString eventId = event.googleEvent->id().value_or(QString());
        auto sending = sendAuthorized(token, "PUT",
                                      eventsUrl({QStringLiteral("calendars"), target, QStringLiteral("events"), eventId},
                                                {{QStringLiteral("alwaysIncludeEmail"), QStringLiteral("true")},
                                                 {QStringLiteral("conferenceDataVersion"), QStringLiteral("1")},
                                                 {QStringLiteral("sendUpdates"), QStringLiteral("all")}}),
                                      jsonBytes(body->toJson()));
        ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google event update"));
        // A change of calendar takes two calls in this order: with the event going from A to B,
        // the PUT goes to A, then the move is posted to A with B as destination. If the move
        // fails, the update has already been applied in A and the exception still reaches the
        // caller.
        if (previous && previous->calendar.id != event.calendar.id) {
            const QString replyId = answer.json().value(QStringLiteral("id")).toString();
            auto moving = sendAuthorized(token, "POST",
                                         eventsUrl({QStringLiteral("calendars"), previous->calendar.id,
                                                    QStringLiteral("events"), replyId, QStringLiteral("move")},
                                                   {{QStringLiteral("destination"), event.calendar.id}}));
            // The move's reply replaces the update's, so the event stored below reflects its state
            // after the move.
            answer = co_await moving;
            requireSuccess(answer, QStringLiteral("Google event move"));
        }
        std::optional<EventEntity> stored = storedGoogleEvent(answer, event);
        co_return stored;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<EventEntity>> GoogleCalendarDatasource::deleteEvent(EventEntity event)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        const QString eventId = event.googleEvent ? event.googleEvent->id().value_or(QString()) : QString();
        auto sending = sendAuthorized(token, "DELETE",
                                      eventsUrl({QStringLiteral("calendars"), event.calendar.id, QStringLiteral("events"), eventId},
                                                {{QStringLiteral("sendNotifications"), QStringLiteral("true")},
                                                 {QStringLiteral("sendUpdates"), QStringLiteral("all")}}),
                                      {}, false);
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google event delete"));
        // The id is remembered only after Google confirmed the delete. Recording it earlier would
        // make insertEvent strip the id of an event that still exists after a failed delete.
        deletedEventIds().insert(deletedEventKey(event.calendar.id, eventId));
        // The result is the event as the caller passed it, not one read from Google's answer. It
        // still holds the data needed to insert it again.
        std::optional<EventEntity> deleted = event;
        co_return deleted;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<EventEntity>> GoogleCalendarDatasource::fetchInstance(CalendarEntity calendar, QString seriesId,
                                                                              QDateTime occurrenceStart)
{
    const std::optional<IntegrationAccount> account =
        findIntegrationAccount(m_access->accounts(IntegrationUse::calendar), IntegrationService::google, calendar.email);
    // A missing account gives an empty result here, unlike the methods that go through accountOf
    // and throw.
    if (!account)
        co_return std::nullopt;
    OperationToken token(m_access, IntegrationUse::calendar, *account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        // The series is asked for its instances within one minute of the expected start. For an
        // occurrence at 10:00 the range is 10:00 to 10:01, which is narrow enough to avoid later
        // occurrences of an ordinary series.
        auto sending = sendAuthorized(token, "GET",
                                      eventsUrl({QStringLiteral("calendars"), calendar.id, QStringLiteral("events"), seriesId,
                                                 QStringLiteral("instances")},
                                                {{QStringLiteral("timeMin"), timeQueryText(occurrenceStart)},
                                                 {QStringLiteral("timeMax"), timeQueryText(occurrenceStart.addSecs(60))}}),
                                      {}, false);
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google event instances"));
        const QJsonArray items = answer.json().value(QStringLiteral("items")).toArray();
        // Stays empty when no instance falls into that minute, which is a normal result and not an
        // error. If several come back, the first is taken.
        std::optional<EventEntity> instance;
        if (!items.isEmpty())
            instance = googleEventEntity(GoogleEvent::fromJson(items.first().toObject()), calendar);
        co_return instance;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, *account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

QCoro::Task<std::optional<EventEntity>> GoogleCalendarDatasource::respondToEvent(EventEntity event,
                                                                               EventAttendeeEntity attendee,
                                                                               CalendarEntity calendar)
{
    // The account comes from the event's own calendar, while the request below is addressed to
    // `calendar`. Both must therefore be reachable with the same account.
    const IntegrationAccount account = accountOf(event.calendar.email);
    OperationToken token(m_access, IntegrationUse::calendar, account, googleCalendarScopes());
    std::exception_ptr error;
    try {
        const QString eventId = event.googleEvent ? event.googleEvent->id().value_or(QString()) : QString();
        QList<std::pair<QString, QString>> query{{QStringLiteral("alwaysIncludeEmail"), QStringLiteral("true")}};
        if (event.googleEvent && event.googleEvent->has(QStringLiteral("conferenceData")))
            query.append({QStringLiteral("conferenceDataVersion"), QStringLiteral("1")});
        query.append({QStringLiteral("sendUpdates"), QStringLiteral("all")});
        // A PATCH changes just the fields it names, so the body holds the attendees and leaves
        // title, times and the rest of the event alone.
        const QJsonObject body{{QStringLiteral("attendees"), QJsonArray{googleAttendeeJson(attendee)}}};
        auto sending = sendAuthorized(token, "PATCH",
                                      eventsUrl({QStringLiteral("calendars"), calendar.id, QStringLiteral("events"), eventId}, query),
                                      jsonBytes(body));
        ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Google invitation answer"));
        // Once the answer is accepted, the event is moved from `calendar` to the event's own
        // calendar if the two differ. The id for the move is taken from the PATCH reply.
        if (event.calendar.id != calendar.id) {
            const QString replyId = answer.json().value(QStringLiteral("id")).toString();
            auto moving = sendAuthorized(token, "POST",
                                         eventsUrl({QStringLiteral("calendars"), calendar.id, QStringLiteral("events"), replyId,
                                                    QStringLiteral("move")},
                                                   {{QStringLiteral("destination"), event.calendar.id}}));
            answer = co_await moving;
            requireSuccess(answer, QStringLiteral("Google event move"));
        }
        // The body sent no times, but the result still takes start and end from the event that was
        // passed in, along with its calendar.
        std::optional<EventEntity> answered = storedGoogleEvent(answer, event);
        co_return answered;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

} // namespace quorin
