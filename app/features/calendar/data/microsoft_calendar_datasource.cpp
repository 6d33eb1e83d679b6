/*
 * Reads and changes calendars and events of connected Microsoft accounts through the Graph REST
 * API. An operation finds its account, makes an OperationToken for it, sends its requests singly
 * or through batch, checks the status and turns the JSON into the app's entities. Listing events
 * is the long path: one coroutine per account runs four passes that gather events, find the series
 * behind occurrences, load their masters and then put the result in order. The object itself holds
 * just the account access and the root address, so operations share no other state here. Failures
 * caught after sending are mostly stored, reported for the account and then thrown again.
 */
#include "app/features/calendar/data/microsoft_calendar_datasource.h"

#include "app/core/left_from_error.h"
#include "app/core/record/enum_names.h"
#include "app/core/integrations/service_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <exception>

namespace quorin {

namespace {

// Graph takes at most 20 requests in one JSON batch. batch() cuts longer lists, so 45 requests go
// out as 20, 20 and 5.
constexpr qsizetype kGraphBatchSize = 20;
// Asks Graph to send event bodies as plain text instead of HTML. It goes in the headers of the
// single batch entry, since the batch's own headers do not stand in for it.
const QString kPreferText = QStringLiteral("outlook.body-content-type=\"text\"");

// Properties of Graph v1.0's event only: a name it lacks ("occurrenceId" is beta's) fails
// the whole listing.
const QString kMasterSelect = QStringLiteral(
    "allowNewTimeProposals,attendees,body,bodyPreview,cancelledOccurrences,categories,changeKey,createdDateTime,end,"
    "hasAttachments,hideAttendees,iCalUId,id,importance,isAllDay,isCancelled,isDraft,isOnlineMeeting,isOrganizer,"
    "isReminderOn,lastModifiedDateTime,location,locations,onlineMeeting,onlineMeetingProvider,onlineMeetingUrl,"
    "organizer,originalEndTimeZone,originalStart,originalStartTimeZone,recurrence,reminderMinutesBeforeStart,"
    "responseRequested,responseStatus,sensitivity,seriesMasterId,showAs,start,subject,transactionId,type,webLink,"
    "exceptionOccurrences");

QByteArray jsonBytes(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

// A relative "url" of a batch request: segments percent-encoded, query values encoded.
QString relativeUrl(const QStringList &segments, const QList<std::pair<QString, QString>> &query = {})
{
    QString path;
    // Ids can hold characters that mean something in a path. Encoding each segment by itself keeps
    // them inside it: the id "a/b=" becomes "a%2Fb%3D" and not two segments.
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    QStringList pairs;
    // Keys are written as they are, so the "$" of "$filter" stays; callers must pass keys that
    // need no encoding.
    for (const auto &[key, value] : query)
        pairs << key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    if (!pairs.isEmpty())
        path += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    return path;
}

// The id comes back on the matching reply, which is how batch() pairs the two, since Graph may
// answer in another order. It has to be unique within the list given to batch().
QJsonObject getRequest(const QString &id, const QString &url, bool plainText)
{
    QJsonObject request{{QStringLiteral("id"), id}, {QStringLiteral("method"), QStringLiteral("GET")},
                        {QStringLiteral("url"), url}};
    if (plainText)
        request.insert(QStringLiteral("headers"), QJsonObject{{QStringLiteral("Prefer"), kPreferText}});
    return request;
}

bool isSuccessStatus(const QJsonObject &reply)
{
    // A reply without a numeric status reads as 0 and so counts as failed, as does a redirect.
    const int status = reply.value(QStringLiteral("status")).toInt();
    return status >= 200 && status < 300;
}

QJsonObject bodyOf(const QJsonObject &reply)
{
    // A body that is missing or no object gives an empty object, which looks like a page without
    // entries. Callers that must tell the two apart test isObject() first.
    return reply.value(QStringLiteral("body")).toObject();
}

// Matches events that lie wholly inside the window. A weekly series is filtered by the times of
// its master, so one begun in January does not match a window in May although it has occurrences
// there; the second pass of fetchOutlookEvents exists for these.
QString windowFilter(const QString &from, const QString &to)
{
    return QStringLiteral("start/dateTime ge '") + from + QStringLiteral("' and end/dateTime le '") + to
           + QLatin1Char('\'');
}

// The service's next link, or none; a link to anywhere but the root is refused.
std::optional<QString> nextLinkOf(const QJsonObject &body, const QUrl &root)
{
    const QJsonValue link = body.value(QStringLiteral("@odata.nextLink"));
    if (!link.isString() || link.toString().isEmpty())
        return std::nullopt;
    // The link is cut down to its part below the root because entries of a batch need relative
    // addresses. The error carries status 0, as the answer itself succeeded, and from the event
    // listing it fails the whole account, not just one calendar.
    std::optional<QString> relative = graphRelativeLink(link.toString(), root);
    if (!relative)
        throw ServiceRequestError(QStringLiteral("The service's next link leads outside the Graph root"), 0);
    return relative;
}

// The fields a new event is sent with. Others in the event's JSON, such as id, iCalUId, webLink
// and transactionId, are left out by not being named here.
const QStringList kCreateKeys{
    "allowNewTimeProposals", "attendees", "body", "bodyPreview", "cancelledOccurrences", "categories", "changeKey",
    "createdDateTime", "end", "hasAttachments", "hideAttendees", "importance", "isAllDay", "isCancelled", "isDraft",
    "isOnlineMeeting", "isOrganizer", "isReminderOn", "lastModifiedDateTime", "location", "locations",
    "onlineMeetingProvider", "organizer", "originalEndTimeZone", "originalStart", "originalStartTimeZone", "recurrence",
    "reminderMinutesBeforeStart", "responseRequested", "responseStatus", "sensitivity", "seriesMasterId", "showAs",
    "start", "subject", "attachments"};
// Narrower than the create list: fields such as organizer, changeKey, seriesMasterId and the
// created and modified times are not sent back in an update.
const QStringList kPatchKeys{"attendees", "body", "categories", "end", "hideAttendees", "importance", "isAllDay",
                             "isCancelled", "isOnlineMeeting", "isReminderOn", "location", "locations",
                             "onlineMeetingProvider", "recurrence", "reminderMinutesBeforeStart", "responseRequested",
                             "sensitivity", "showAs", "start", "subject", "attachments"};

// Picks the listed fields out of the event's full JSON. Unset and null fields are left out, and in
// a PATCH that means Graph keeps its stored value, so a field cannot be cleared by making it null.
QJsonObject bodyWithKeys(const OutlookEventEntity &event, const QStringList &keys)
{
    const QJsonObject all = outlookEventToJson(event);
    QJsonObject body;
    for (const QString &key : keys) {
        const QJsonValue value = all.value(key);
        if (!value.isUndefined() && !value.isNull())
            body.insert(key, value);
    }
    // Runs after the copying so that it replaces the start and end taken over there with their
    // midnight form. Graph accepts an all-day event only when both fall on midnight.
    if (event.isAllDay.value_or(false)) {
        if (event.start)
            body.insert(QStringLiteral("start"), outlookAllDayDateTimeJson(*event.start));
        if (event.end)
            body.insert(QStringLiteral("end"), outlookAllDayDateTimeJson(*event.end));
    }
    return body;
}

// Insert and update take the stored event from the answer, so a success status with an empty or
// non-JSON body is still an error. It carries the status of that answer.
OutlookEventEntity eventOfAnswer(const ServiceHttpAnswer &answer)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer.body);
    if (!document.isObject())
        throw ServiceRequestError(QStringLiteral("The service's answer is not an event"), answer.status);
    return outlookEventFromJson(document.object());
}

} // namespace

// Built on the first call and then shared; the tokens made in this datasource all ask for this
// same list. "offline_access" is what lets the sign-in be renewed without the user, and
// "Calendars.ReadWrite" covers both the listing and the changes.
const QStringList &microsoftCalendarScopes()
{
    static const QStringList scopes{QStringLiteral("openid"),    QStringLiteral("profile"),
                                    QStringLiteral("offline_access"), QStringLiteral("User.Read"),
                                    QStringLiteral("Calendars.ReadWrite"), QStringLiteral("Contacts.Read")};
    return scopes;
}

// Turns an instant into the midnight of the local day it falls on. With the machine at UTC+2,
// 2024-05-01T22:00:00.000 is read as UTC, becomes 2 May 00:00 local time and is written as
// 2024-05-02T00:00:00.000. The zone name is passed on unchanged.
QJsonObject outlookAllDayDateTimeJson(const DateTimeTimeZone &value)
{
    QString text = value.dateTime.value_or(QString());
    // Without the "Z", Qt would read the text as local time and the shift to the local day would
    // not happen.
    if (!text.endsWith(QLatin1Char('Z')))
        text += QLatin1Char('Z');
    const QDate date = QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date();
    QJsonObject json{{QStringLiteral("dateTime"), date.startOfDay().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))}};
    if (value.timeZone)
        json.insert(QStringLiteral("timeZone"), *value.timeZone);
    return json;
}

QJsonObject outlookEventCreateJson(const OutlookEventEntity &event)
{
    return bodyWithKeys(event, kCreateKeys);
}

QJsonObject outlookEventPatchJson(const OutlookEventEntity &event)
{
    return bodyWithKeys(event, kPatchKeys);
}

MicrosoftCalendarDatasource::MicrosoftCalendarDatasource(std::shared_ptr<AccountAccess> access, QUrl graphRoot)
    : m_access(std::move(access)), m_root(std::move(graphRoot))
{
}

// Throws before any request is sent when the email matches no Microsoft account in calendar use.
// The account is returned by value, so callers can hold it across a co_await while the account
// list changes.
IntegrationAccount MicrosoftCalendarDatasource::accountOf(const std::optional<QString> &email) const
{
    const std::optional<IntegrationAccount> account =
        findIntegrationAccount(m_access->accounts(IntegrationUse::calendar), IntegrationService::microsoft, email);
    if (!account)
        throw StateError(QStringLiteral("No connected Microsoft calendar account for ")
                         + email.value_or(QStringLiteral("null")));
    return *account;
}

// Gives a full address for a request sent by itself; entries of a batch use relativeUrl instead.
QUrl MicrosoftCalendarDatasource::url(const QStringList &segments, const QList<std::pair<QString, QString>> &query) const
{
    return serviceUrl(m_root, segments, query);
}

// Sends the requests in slices and returns the replies by request id. Replies of any status but
// 401 are returned, so the caller must judge each one, and a request that got no reply is simply
// absent from the result. The token and the list are taken by value because the coroutine still
// needs them after the caller's expressions are gone.
QCoro::Task<QHash<QString, QJsonObject>> MicrosoftCalendarDatasource::batch(std::shared_ptr<OperationToken> token,
                                                                           QList<QJsonObject> requests)
{
    QHash<QString, QJsonObject> replies;
    QString rootPath = m_root.path(QUrl::FullyEncoded);
    // Cutting the slashes first lets a root written with or without one at its end give the same
    // address: "/v1.0/" and "/v1.0" both become "/v1.0/$batch".
    while (rootPath.endsWith(QLatin1Char('/')))
        rootPath.chop(1);
    QUrl batchUrl = m_root;
    batchUrl.setPath(rootPath + QStringLiteral("/$batch"), QUrl::StrictMode);
    QList<QJsonObject> queue = requests;
    bool retried = false;
    // Runs at most twice: once with all requests and, if some were refused with 401, once more
    // with just those. Of 45 requests with 3 refused, the first round sends three batches and the
    // second sends one batch of 3.
    while (!queue.isEmpty()) {
        QList<QJsonObject> refused;
        for (qsizetype from = 0; from < queue.size(); from += kGraphBatchSize) {
            QJsonArray chunk;
            // Keeps the requests of this slice so that a refused one can be queued again from the
            // id in its reply.
            QHash<QString, QJsonObject> byId;
            for (const QJsonObject &request : queue.mid(from, kGraphBatchSize)) {
                chunk.append(request);
                byId.insert(request.value(QStringLiteral("id")).toString(), request);
            }
            auto sending = sendAuthorized(*token, "POST", batchUrl, jsonBytes(QJsonObject{{QStringLiteral("requests"), chunk}}));
            const ServiceHttpAnswer answer = co_await sending;
            // Judges the batch call as a whole. The requests inside it have statuses of their own,
            // and these can be failures although the batch answered 200.
            requireSuccess(answer, QStringLiteral("Graph batch"));
            for (const QJsonValue &value : answer.json().value(QStringLiteral("responses")).toArray()) {
                const QJsonObject reply = value.toObject();
                const QString id = reply.value(QStringLiteral("id")).toString();
                // An id that was not in this slice belongs to no waiting request, so its reply is
                // ignored.
                if (!byId.contains(id))
                    continue;
                if (reply.value(QStringLiteral("status")).toInt() != 401) {
                    replies.insert(id, reply);
                    continue;
                }
                // A 401 in the second round means the renewed token did not help. Throwing here
                // ends the loop, and the replies gathered so far are lost with it.
                if (retried)
                    throw ServiceRequestError(QStringLiteral("Graph refused the renewed token (unauthorized)"), 401);
                refused << byId.value(id);
            }
        }
        queue.clear();
        if (!refused.isEmpty()) {
            retried = true;
            // Renewal waits until all slices are through, so one new token serves the refused
            // requests of every slice.
            auto renewing = token->renewAfterRefusal();
            const bool renewed = co_await renewing;
            if (!renewed)
                throw ServiceRequestError(QStringLiteral("Graph refused the renewed token (unauthorized)"), 401);
            queue = refused;
        }
    }
    co_return replies;
}

// Goes through the accounts one after another. The first account that fails ends the call with its
// error, and the calendars already read from earlier accounts are not returned.
QCoro::Task<CalendarsByAccount> MicrosoftCalendarDatasource::getCalendars()
{
    CalendarsByAccount calendars;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::calendar)) {
        if (account.service != IntegrationService::microsoft)
            continue;
        OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
        // C++ does not allow co_await inside a catch handler. The error is therefore carried out
        // of it, reported with co_await below and then thrown again; the other methods use the
        // same pattern.
        std::exception_ptr error;
        try {
            // Graph pages the calendars (10 a page by default): every page, through its next link.
            QJsonArray entries;
            QUrl page = url({QStringLiteral("me"), QStringLiteral("calendars")},
                            {{QStringLiteral("$select"),
                              QStringLiteral("canEdit,canShare,canViewPrivateItems,changeKey,color,hexColor,id,"
                                             "isDefaultCalendar,isRemovable,isTallyingResponses,name,owner")}});
            // An invalid address ends the loop, and a default QUrl is invalid, so the last page
            // stops it.
            while (page.isValid()) {
                auto listing = sendAuthorized(token, "GET", page);
                const ServiceHttpAnswer answer = co_await listing;
                requireSuccess(answer, QStringLiteral("Graph calendar list"));
                const QJsonObject body = answer.json();
                for (const QJsonValue &value : body.value(QStringLiteral("value")).toArray())
                    entries.append(value);
                // nextLinkOf gives the part below the root, so the root is put back in front. Its
                // trailing slashes are cut to avoid a doubled one at the join.
                const std::optional<QString> next = nextLinkOf(body, m_root);
                QString root = m_root.toString(QUrl::FullyEncoded);
                while (root.endsWith(QLatin1Char('/')))
                    root.chop(1);
                page = next ? QUrl(root + *next, QUrl::StrictMode) : QUrl();
            }

            // The calendar list has no default reminder, so the account's earliest event stands in
            // for it: one event, ordered by start, with just its reminder field. The value found
            // is used for each calendar of the account.
            qint64 reminder = 15;
            try {
                auto first = sendAuthorized(token, "GET",
                                            url({QStringLiteral("me"), QStringLiteral("events")},
                                                {{QStringLiteral("$top"), QStringLiteral("1")},
                                                 {QStringLiteral("$orderby"), QStringLiteral("start/dateTime asc")},
                                                 {QStringLiteral("$select"), QStringLiteral("reminderMinutesBeforeStart")}}));
                const ServiceHttpAnswer earliest = co_await first;
                const QJsonArray value = earliest.json().value(QStringLiteral("value")).toArray();
                if (earliest.isSuccess() && !value.isEmpty()) {
                    const QJsonValue minutes = value.first().toObject().value(QStringLiteral("reminderMinutesBeforeStart"));
                    // Only whole numbers are taken. toInteger() gives 0 for 12.5, the two sides
                    // differ and 15 stays; 30 passes, and so does 0, a reminder at the start
                    // itself.
                    if (minutes.isDouble() && minutes.toDouble() == double(minutes.toInteger()))
                        reminder = minutes.toInteger();
                }
            } catch (...) {
                // The default reminder stays at 15 minutes.
            }

            QList<CalendarEntity> list;
            for (const QJsonValue &value : entries) {
                const QJsonObject entry = value.toObject();
                // Checked before anything is read, because toString() and toBool() would turn a
                // missing field into an empty text or false without a sign. One incomplete
                // calendar fails the account's whole listing.
                for (const char *key : {"id", "name", "hexColor"}) {
                    if (!entry.value(QLatin1String(key)).isString())
                        throw TypeError(QStringLiteral("A Graph calendar lacks \"%1\"").arg(QLatin1String(key)));
                }
                for (const char *key : {"canEdit", "canShare", "isRemovable"}) {
                    if (!entry.value(QLatin1String(key)).isBool())
                        throw TypeError(QStringLiteral("A Graph calendar lacks \"%1\"").arg(QLatin1String(key)));
                }
                CalendarEntity calendar;
                calendar.id = entry.value(QStringLiteral("id")).toString();
                calendar.name = entry.value(QStringLiteral("name")).toString();
                calendar.email = account.email;
                calendar.backgroundColor = entry.value(QStringLiteral("hexColor")).toString();
                // A calendar shared by someone else is listed too but has that person's address as
                // owner, so it comes out as not owned.
                calendar.owned = entry.value(QStringLiteral("owner")).toObject().value(QStringLiteral("address")).toString()
                                 == account.email;
                calendar.modifiable = entry.value(QStringLiteral("canEdit")).toBool();
                calendar.shareable = entry.value(QStringLiteral("canShare")).toBool();
                calendar.removable = entry.value(QStringLiteral("isRemovable")).toBool();
                calendar.defaultReminders = QList<EventReminderEntity>{{QStringLiteral("app"), reminder}};
                calendar.type = CalendarEntityType::microsoft;
                list << calendar;
            }
            // Stored even when the list is empty, so an account without calendars still has an
            // entry.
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

// Note the order: the end of the range comes before its start here, while fetchOutlookEvents takes
// start and then end. Both are QDateTime, so the compiler would not notice a swap.
QCoro::Task<CalendarEventFetchResult> MicrosoftCalendarDatasource::fetchEvents(QList<CalendarEntity> calendars,
                                                                             QDateTime rangeEnd, QDateTime rangeStart)
{
    std::vector<QCoro::Task<AccountEvents>> running;
    for (const IntegrationAccount &account : m_access->accounts(IntegrationUse::calendar)) {
        // A QCoro task starts running when it is called, so the accounts load side by side and the
        // merge below waits for them. The call does not wait for one account before starting the
        // next.
        if (account.service == IntegrationService::microsoft)
            running.push_back(fetchOutlookEvents(account, calendars, rangeStart, rangeEnd));
    }
    auto merged = mergeAccountListings(std::move(running));
    co_return co_await merged;
}

// The parameters are taken by value because the caller's loop variable is gone long before this
// coroutine ends.
QCoro::Task<AccountEvents> MicrosoftCalendarDatasource::fetchOutlookEvents(
    IntegrationAccount account, QList<CalendarEntity> calendars, QDateTime from, QDateTime to)
{
    AccountEvents fetched;
    const QList<CalendarEntity> mine = calendarsOfAccount(calendars, CalendarEntityType::microsoft, account.email);
    // An account with none of its calendars asked for returns here, before a token is made or a
    // request sent.
    if (mine.isEmpty())
        co_return fetched;
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    const QString fromText = serviceTimeText(from);
    const QString toText = serviceTimeText(to);
    std::exception_ptr error;
    try {
        // Pass 1: the events of every calendar, page after page. Request ids are the
        // calendars' positions, so every answer belongs to exactly one calendar.
        QHash<QString, QString> links;
        for (qsizetype i = 0; i < mine.size(); ++i)
            links.insert(QString::number(i), relativeUrl({QStringLiteral("me"), QStringLiteral("calendars"), mine.at(i).id,
                                                          QStringLiteral("events")},
                                                         {{QStringLiteral("$filter"), windowFilter(fromText, toText)},
                                                          {QStringLiteral("$expand"), QStringLiteral("calendar")}}));
        QList<EventEntity> collected;
        QStringList masterIds;
        // Each round loads one page for every calendar left. With one calendar of three pages and
        // one of a single page, the rounds hold 2, 1 and 1 requests.
        while (!links.isEmpty()) {
            QList<QJsonObject> requests;
            for (auto it = links.cbegin(); it != links.cend(); ++it)
                requests << getRequest(it.key(), it.value(), true);
            auto sending = batch(token, requests);
            const QHash<QString, QJsonObject> replies = co_await sending;
            QHash<QString, QString> next;
            for (auto it = links.cbegin(); it != links.cend(); ++it) {
                const CalendarEntity &calendar = mine.at(it.key().toInt());
                const QJsonObject reply = replies.value(it.key());
                // The calendar is noted as failed and its link is not carried over, so it takes no
                // part in later rounds, while the other calendars go on.
                if (reply.isEmpty() || !isSuccessStatus(reply)) {
                    fetched.failedCalendarIds.insert(calendar.id);
                    continue;
                }
                // Without this test a broken answer would pass for an empty calendar. It is
                // treated as an error of the account, unlike a refused request above.
                if (!reply.value(QStringLiteral("body")).isObject())
                    throw ServiceRequestError(QStringLiteral("A Graph event listing has no body"), 0);
                const QJsonObject body = bodyOf(reply);
                for (const QJsonValue &value : body.value(QStringLiteral("value")).toArray()) {
                    // The try covers a single event, so one that cannot be converted is skipped
                    // and the rest of the page is kept.
                    try {
                        const OutlookEventEntity event = outlookEventFromJson(value.toObject());
                        collected << outlookEventEntity(event, calendar);
                        // masterIds is a list because positions in it become the request ids of
                        // pass 3; the test keeps it free of duplicates.
                        if (event.type == QLatin1String("seriesMaster") && event.id && !masterIds.contains(*event.id))
                            masterIds << *event.id;
                    } catch (const Error &) {
                    }
                }
                if (std::optional<QString> link = nextLinkOf(body, m_root))
                    next.insert(it.key(), *link);
            }
            links = next;
        }

        // Pass 2: series whose occurrences fall in the window, though their master may not.
        QHash<QString, CalendarEntity> seriesCalendar;
        QHash<QString, QString> viewLinks;
        // calendarView returns the occurrences of a series instead of its master. A weekly series
        // begun in January thus shows up in a May window, and each occurrence names its master.
        // The three selected fields are enough for that.
        for (qsizetype i = 0; i < mine.size(); ++i)
            viewLinks.insert(QString::number(i),
                             relativeUrl({QStringLiteral("me"), QStringLiteral("calendars"), mine.at(i).id,
                                          QStringLiteral("calendarView")},
                                         {{QStringLiteral("startDateTime"), fromText},
                                          {QStringLiteral("endDateTime"), toText},
                                          {QStringLiteral("$select"), QStringLiteral("id,seriesMasterId,type")}}));
        while (!viewLinks.isEmpty()) {
            QList<QJsonObject> requests;
            for (auto it = viewLinks.cbegin(); it != viewLinks.cend(); ++it)
                requests << getRequest(it.key(), it.value(), true);
            auto sending = batch(token, requests);
            const QHash<QString, QJsonObject> replies = co_await sending;
            QHash<QString, QString> next;
            for (auto it = viewLinks.cbegin(); it != viewLinks.cend(); ++it) {
                const CalendarEntity &calendar = mine.at(it.key().toInt());
                // A missing or refused answer drops that calendar's view link.
                const QJsonObject reply = replies.value(it.key());
                if (reply.isEmpty() || !isSuccessStatus(reply))
                    continue;
                const QJsonObject body = bodyOf(reply);
                for (const QJsonValue &value : body.value(QStringLiteral("value")).toArray()) {
                    const QString master = value.toObject().value(QStringLiteral("seriesMasterId")).toString();
                    // Single events belong to no series and were already taken in pass 1.
                    if (master.isEmpty())
                        continue;
                    if (!masterIds.contains(master))
                        masterIds << master;
                    // Also set for masters that pass 1 found. If two calendars show the same
                    // master, the later one stays.
                    seriesCalendar.insert(master, calendar);
                }
                if (std::optional<QString> link = nextLinkOf(body, m_root))
                    next.insert(it.key(), *link);
            }
            viewLinks = next;
        }

        // Pass 3: the series masters with their exception occurrences.
        QHash<QString, OutlookEventEntity> masters;
        if (!masterIds.isEmpty()) {
            QList<QJsonObject> requests;
            for (qsizetype i = 0; i < masterIds.size(); ++i)
                requests << getRequest(QString::number(i),
                                       relativeUrl({QStringLiteral("me"), QStringLiteral("events"), masterIds.at(i)},
                                                   {{QStringLiteral("$select"), kMasterSelect},
                                                    {QStringLiteral("$expand"), QStringLiteral("exceptionOccurrences")},
                                                    {QStringLiteral("$filter"), windowFilter(fromText, toText)}}),
                                       false);
            auto sending = batch(token, requests);
            const QHash<QString, QJsonObject> replies = co_await sending;
            // Ids that pass 1 has already gathered. A master found by both passes would otherwise
            // be listed twice.
            QSet<QString> collectedIds;
            for (const EventEntity &event : collected)
                collectedIds.insert(event.msEvent->id.value_or(QString()));
            for (qsizetype i = 0; i < masterIds.size(); ++i) {
                const QString &id = masterIds.at(i);
                const QJsonObject reply = replies.value(QString::number(i));
                // A master that cannot be loaded is left out of `masters`. If pass 1 gathered it,
                // that copy is kept in pass 4; if only the view knew of it, the series does not
                // appear.
                if (reply.isEmpty() || !isSuccessStatus(reply))
                    continue;
                if (!reply.value(QStringLiteral("body")).isObject())
                    throw ServiceRequestError(QStringLiteral("A Graph series master answer has no body"), 0);
                try {
                    const OutlookEventEntity master = outlookEventFromJson(bodyOf(reply));
                    // Filed under the id that was asked for, as pass 4 looks it up by that.
                    masters.insert(id, master);
                    // Adds just the masters that pass 1 did not gather, under the calendar where
                    // an occurrence was seen.
                    if (seriesCalendar.contains(id) && !collectedIds.contains(id)) {
                        collected << outlookEventEntity(master, seriesCalendar.value(id));
                        collectedIds.insert(id);
                    }
                } catch (const Error &) {
                }
            }
        }

        // Pass 4: each master followed by its exception occurrences.
        for (const EventEntity &event : collected) {
            const QString id = event.msEvent->id.value_or(QString());
            if (!masters.contains(id)) {
                fetched.events << event;
                continue;
            }
            const OutlookEventEntity &master = masters[id];
            fetched.events << outlookEventEntity(master, event.calendar);
            // Each exception is listed as an event of its own in the calendar of its series. A
            // failed conversion is not caught singly here and goes to the handler of the whole
            // account.
            for (const OutlookEventEntity &exception : master.exceptionOccurrences.value_or(QList<OutlookEventEntity>()))
                fetched.events << outlookEventEntity(outlookEventFromJson(outlookEventToJson(exception)), event.calendar);
        }
        // Has to follow the passes, when failedCalendarIds is complete and events from the earlier
        // pages of a failed calendar may already be in the list.
        fetched.dropEventsOfFailedCalendars();
        co_return fetched;
    } catch (...) {
        error = std::current_exception();
    }
    fileErrorReport(QStringLiteral("fetchEventsInCalendar ") + account.email + QStringLiteral(": / ")
                    + describeException(error));
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

// Returns the events in the order of `ids`. Those that were not found, refused or not convertible
// are left out, so the result can be shorter and must not be matched to `ids` by position.
QCoro::Task<QList<EventEntity>> MicrosoftCalendarDatasource::fetchEventsByIds(CalendarEntity calendar, QStringList ids)
{
    QList<EventEntity> events;
    if (ids.isEmpty())
        co_return events;
    auto token = std::make_shared<OperationToken>(m_access, IntegrationUse::calendar, accountOf(calendar.email), microsoftCalendarScopes());
    QList<QJsonObject> requests;
    for (qsizetype i = 0; i < ids.size(); ++i)
        requests << getRequest(QString::number(i),
                               relativeUrl({QStringLiteral("me"), QStringLiteral("calendars"), calendar.id,
                                            QStringLiteral("events"), ids.at(i)}),
                               false);
    auto sending = batch(token, requests);
    const QHash<QString, QJsonObject> replies = co_await sending;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QJsonObject reply = replies.value(QString::number(i));
        // The test covers an id without a reply as well: the empty object has status 0.
        if (reply.value(QStringLiteral("status")).toInt() != 200 || !reply.value(QStringLiteral("body")).isObject())
            continue;
        try {
            events << outlookEventEntity(outlookEventFromJson(bodyOf(reply)), calendar);
        } catch (const Error &) {
        }
    }
    co_return events;
}

// Returns the event as Graph stored it, with the id it was given there, so the caller should go on
// with the result and not with what was passed in. A missing account or Outlook event throws
// before anything is sent.
QCoro::Task<std::optional<EventEntity>> MicrosoftCalendarDatasource::insertEvent(EventEntity event)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    if (!event.msEvent)
        throw StateError(QStringLiteral("The event has no Outlook event to insert"));
    OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    std::exception_ptr error;
    try {
        auto sending = sendAuthorized(token, "POST",
                                      url({QStringLiteral("me"), QStringLiteral("calendars"), event.calendar.id,
                                           QStringLiteral("events")}),
                                      jsonBytes(outlookEventCreateJson(*event.msEvent)));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Graph event insert"));
        std::optional<EventEntity> stored = outlookEventEntity(eventOfAnswer(answer), event.calendar);
        co_return stored;
    } catch (...) {
        error = std::current_exception();
    }
    // Reached only after a failure, as the try block returns on success.
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

// The unnamed second argument is not used. A cancelled event is cancelled or deleted on the
// server, and any other is sent as a PATCH with the fields of kPatchKeys.
QCoro::Task<std::optional<EventEntity>> MicrosoftCalendarDatasource::updateEvent(EventEntity event,
                                                                               std::optional<EventEntity>)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    const QString eventId = event.msEvent ? event.msEvent->id.value_or(QString()) : QString();
    OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    if (eventIsCancelled(event)) {
        // Only the organizer may cancel (Graph refuses an attendee with 400); an attendee's
        // occurrence is deleted from their calendar instead.
        const bool organizer = !event.msEvent || event.msEvent->isOrganizer.value_or(true);
        // Both ways share this path: the organizer's request adds "cancel" to it, and the
        // attendee's deletes the event at the path itself. An unset isOrganizer counts as
        // organizer.
        const QStringList path{QStringLiteral("me"), QStringLiteral("calendars"), event.calendar.id, QStringLiteral("events"),
                               eventId};
        auto cancelling = organizer ? sendAuthorized(token, "POST", url(path + QStringList{QStringLiteral("cancel")}))
                                    : sendAuthorized(token, "DELETE", url(path));
        const ServiceHttpAnswer answer = co_await cancelling;
        requireSuccess(answer, organizer ? QStringLiteral("Graph event cancel") : QStringLiteral("Graph event delete"));
        // Neither answer carries an event, so the one passed in is returned.
        std::optional<EventEntity> unchanged = event;
        co_return unchanged;
    }
    // From here on msEvent is dereferenced to build the body.
    if (!event.msEvent)
        throw StateError(QStringLiteral("The event has no Outlook event to update"));
    std::exception_ptr error;
    try {
        auto sending = sendAuthorized(token, "PATCH",
                                      url({QStringLiteral("me"), QStringLiteral("calendars"), event.calendar.id,
                                           QStringLiteral("events"), eventId}),
                                      jsonBytes(outlookEventPatchJson(*event.msEvent)));
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Graph event update"));
        std::optional<EventEntity> stored = outlookEventEntity(eventOfAnswer(answer), event.calendar);
        co_return stored;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

// Graph answers a deletion without a body, so success returns the event that was passed in.
QCoro::Task<std::optional<EventEntity>> MicrosoftCalendarDatasource::deleteEvent(EventEntity event)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    const QString eventId = event.msEvent ? event.msEvent->id.value_or(QString()) : QString();
    OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    std::exception_ptr error;
    try {
        auto sending = sendAuthorized(token, "DELETE",
                                      url({QStringLiteral("me"), QStringLiteral("calendars"), event.calendar.id,
                                           QStringLiteral("events"), eventId}),
                                      {}, false);
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Graph event delete"));
        std::optional<EventEntity> deleted = event;
        co_return deleted;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

// Finds one occurrence of a series by its start. No occurrence there is not an error but gives
// nullopt, while a refused request throws.
QCoro::Task<std::optional<EventEntity>> MicrosoftCalendarDatasource::fetchInstance(CalendarEntity calendar,
                                                                                 QString seriesId,
                                                                                 QDateTime occurrenceStart)
{
    const IntegrationAccount account = accountOf(calendar.email);
    OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    std::exception_ptr error;
    try {
        auto sending = sendAuthorized(token, "GET",
                                      url({QStringLiteral("me"), QStringLiteral("calendars"), calendar.id,
                                           QStringLiteral("events"), seriesId, QStringLiteral("instances")},
                                          {{QStringLiteral("startDateTime"), serviceTimeText(occurrenceStart)},
                                           {QStringLiteral("endDateTime"), serviceTimeText(occurrenceStart.addSecs(60))}}),
                                      {}, false);
        const ServiceHttpAnswer answer = co_await sending;
        requireSuccess(answer, QStringLiteral("Graph event instances"));
        const QJsonArray value = answer.json().value(QStringLiteral("value")).toArray();
        std::optional<EventEntity> instance;
        if (!value.isEmpty())
            instance = outlookEventEntity(outlookEventFromJson(value.first().toObject()), calendar);
        co_return instance;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

// The last argument is not used; account and calendar come from the event itself. The answer
// becomes the last segment of the address, as in ".../events/{id}/accept".
QCoro::Task<std::optional<EventEntity>> MicrosoftCalendarDatasource::respondToEvent(EventEntity event,
                                                                                  EventAttendeeEntity attendee,
                                                                                  CalendarEntity)
{
    const IntegrationAccount account = accountOf(event.calendar.email);
    QString action;
    // An unset response counts as needsAction, so it throws as well. The switch stands before the
    // token is made, so nothing has been sent by then.
    switch (attendee.responseStatus.value_or(EventAttendeeResponseStatus::needsAction)) {
    case EventAttendeeResponseStatus::accepted:
        action = QStringLiteral("accept");
        break;
    case EventAttendeeResponseStatus::tentative:
        action = QStringLiteral("tentativelyAccept");
        break;
    case EventAttendeeResponseStatus::declined:
        action = QStringLiteral("decline");
        break;
    case EventAttendeeResponseStatus::needsAction:
        // Graph has no action that takes an answer back.
        throw StateError(QStringLiteral("Failed to response invitation"));
    }
    const QString eventId = event.msEvent ? event.msEvent->id.value_or(QString()) : QString();
    OperationToken token(m_access, IntegrationUse::calendar, account, microsoftCalendarScopes());
    std::exception_ptr error;
    try {
        auto sending = sendAuthorized(token, "POST",
                                      url({QStringLiteral("me"), QStringLiteral("calendars"), event.calendar.id,
                                           QStringLiteral("events"), eventId, action}),
                                      jsonBytes(QJsonObject{{QStringLiteral("sendResponse"), true}}));
        const ServiceHttpAnswer answer = co_await sending;
        // Graph accepts an answer with 202, and here only that counts; another success status such
        // as 200 is an error too, unlike with requireSuccess.
        if (answer.status != 202)
            throw ServiceRequestError(QStringLiteral("Failed to response invitation"), answer.status);
        // The event goes back as it was passed in; the new answer is not written into its
        // attendees here.
        std::optional<EventEntity> answered = event;
        co_return answered;
    } catch (...) {
        error = std::current_exception();
    }
    auto reporting = reportAccountFailure(m_access, IntegrationUse::calendar, account, error);
    co_await reporting;
    std::rethrow_exception(error);
}

} // namespace quorin
