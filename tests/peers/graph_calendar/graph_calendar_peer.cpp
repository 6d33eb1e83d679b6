/*
 * Serves a Graph-style calendar API on a loopback port, from event lists, views and series masters
 * held in memory. The handler set in the constructor renews tokens, unpacks JSON batches and
 * builds a Request for each part or single call, which answer() then handles. That method checks
 * the token, offers the request to the subscriptions and the planned write refusal, has
 * answerEvents build the reply and lets storeWrite record its effect. Lists go out through page(),
 * whose next links lead back to this server unless a foreign link was set.
 */
#include "tests/peers/graph_calendar/graph_calendar_peer.h"

#include "tests/peers/service_api/service_api.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quorin::test {

namespace {

// Returns the first header whose name matches without case, or an empty array. The exact
// comparisons of the callers then fail for a missing header as they do for a wrong one.
QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// PUT has no name of its own here and becomes "OTHER", which no event route accepts.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    default:
        return QStringLiteral("OTHER");
    }
}

// Decodes after splitting, so an id with an encoded slash stays one segment. Empty parts are
// dropped, so "/me/calendars" and "me/calendars" both give "me" and "calendars".
QStringList decodedSegments(const QString &encodedPath)
{
    QStringList segments;
    for (const QString &segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

// Accepts only UTC with milliseconds, such as "2030-01-02T03:04:05.000Z", which is 24 characters.
// The length rules out forms that Qt would parse as well, like one without the fraction.
bool isServiceTime(const QString &text)
{
    return text.size() == 24 && text.endsWith(QLatin1Char('Z')) && QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

// The filter must match this wording character for character, spaces and quotes included, and hold
// two valid times. That the first is before the second is not checked.
bool isWindowFilter(const QString &filter)
{
    static const QRegularExpression pattern(
        QStringLiteral("^start/dateTime ge '([^']+)' and end/dateTime le '([^']+)'$"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() && isServiceTime(match.captured(1)) && isServiceTime(match.captured(2));
}

} // namespace

GraphCalendarPeer::GraphCalendarPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        const QString path = request.url().path(QUrl::FullyEncoded);
        if (path == QLatin1String("/common/oauth2/v2.0/token")) {
            const QUrlQuery form(QString::fromUtf8(request.body()));
            // While no refresh token is set, every renewal is refused; otherwise a form without
            // one would equal the empty member.
            if (form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded) != m_refreshToken
                || m_refreshToken.isEmpty()) {
                responder.write(QJsonDocument(QJsonObject{{"error", "invalid_grant"}}),
                                QHttpServerResponder::StatusCode::BadRequest);
                return;
            }
            // The old token stops working at once, as the new one has a new number. The refresh
            // token is handed back unchanged, so the client can renew again with it.
            ++m_renewals;
            m_token = QStringLiteral("graph-renewed-%1").arg(m_renewals);
            m_revoked = false;
            responder.write(QJsonDocument(QJsonObject{{"access_token", m_token},
                                                      {"token_type", "Bearer"},
                                                      {"expires_in", 3600},
                                                      {"refresh_token", m_refreshToken}}));
            return;
        }
        if (!path.startsWith(QLatin1String("/v1.0/"))) {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        const QByteArray authorization = headerValue(request, "Authorization");
        if (path == QLatin1String("/v1.0/$batch") && request.method() == QHttpServerRequest::Method::Post) {
            ++m_batchPosts;
            // A bad token refuses the batch as a whole. No part is recorded, and the countdown to
            // revocation stays where it is.
            if (authorization != "Bearer " + m_token.toUtf8() || m_revoked) {
                responder.write(QJsonDocument(error(401, "InvalidAuthenticationToken").json),
                                QHttpServerResponder::StatusCode::Unauthorized);
                return;
            }
            const QJsonArray requests = QJsonDocument::fromJson(request.body()).object().value("requests").toArray();
            // A batch holds 1 to 20 requests. A body that is not valid JSON gives an empty list
            // and is refused by the same test, and the content type must match exactly, without a
            // charset.
            if (requests.isEmpty() || requests.size() > 20 || headerValue(request, "Content-Type") != "application/json") {
                responder.write(QJsonDocument(error(400, "BadRequest").json), QHttpServerResponder::StatusCode::BadRequest);
                return;
            }
            // The URLs are checked in a pass of their own, so one bad URL refuses the batch before
            // any part has been answered, counted or stored.
            for (const QJsonValue &value : requests) {
                if (const auto refusal = service_api::checkGraphBatchUrl(value.toObject().value("url").toString())) {
                    m_refusals << refusal->reason;
                    responder.write(QJsonDocument(refusal->body), QHttpServerResponder::StatusCode::BadRequest);
                    return;
                }
            }
            QList<QJsonObject> answered;
            for (const QJsonValue &value : requests) {
                const QJsonObject inner = value.toObject();
                const QString target = inner.value("url").toString();
                // The URL of a part is relative to the service root, so it is cut at the question
                // mark by hand instead of being parsed as a full URL.
                const qsizetype question = target.indexOf(QLatin1Char('?'));
                Request part;
                part.inBatch = true;
                part.method = inner.value("method").toString();
                part.segments = decodedSegments(question < 0 ? target : target.left(question));
                part.query = QUrlQuery(question < 0 ? QString() : target.mid(question + 1));
                part.headers = inner.value("headers").toObject();
                part.authorization = authorization;
                part.body = inner.value("body").toObject();
                // Unlike a bad URL, this refusal stays with its part: the part gets its own status
                // and the others are still answered.
                const auto refusal = service_api::checkGraphRequest(part.method, part.segments, part.query, part.body);
                if (refusal)
                    m_refusals << refusal->reason;
                const Answer reply = refusal ? Answer{refusal->status, refusal->body} : answer(part);
                m_requests << part;
                // Parts are handled in the order sent, so writes are numbered that way, and only
                // the replies are turned round: ids 1, 2, 3 come back as 3, 2, 1. A client has to
                // match them by id.
                answered.prepend(QJsonObject{{"id", inner.value("id")}, {"status", reply.status}, {"body", reply.json}});
            }
            // Out of order (last first), as the service may answer.
            QJsonArray responses;
            for (const QJsonObject &response : answered)
                responses.append(response);
            // One count for the whole batch, after its last part, so the token cannot be revoked
            // halfway through.
            countAnswered();
            responder.write(QJsonDocument(QJsonObject{{"responses", responses}}));
            return;
        }
        Request received;
        received.method = methodName(request.method());
        // "/v1.0" is five characters, so "/v1.0/me/events" leaves "/me/events", the same form a
        // batch part has.
        received.segments = decodedSegments(path.mid(5));
        received.query = QUrlQuery(request.url());
        received.body = QJsonDocument::fromJson(request.body()).object();
        received.authorization = authorization;
        received.contentType = headerValue(request, "Content-Type");
        const auto refusal = service_api::checkGraphRequest(received.method, received.segments, received.query, received.body);
        if (refusal)
            m_refusals << refusal->reason;
        // A refused request is still recorded, and counts towards the revocation unless its status
        // is 401.
        const Answer reply = refusal ? Answer{refusal->status, refusal->body} : answer(received);
        m_requests << received;
        if (reply.status != 401)
            countAnswered();
        // Replies with 204 and 202 go out as a bare status, without the empty JSON object that
        // their Answer holds.
        if (reply.status == 204) {
            responder.write(QHttpServerResponder::StatusCode::NoContent);
            return;
        }
        if (reply.status == 202) {
            responder.write(QHttpServerResponder::StatusCode::Accepted);
            return;
        }
        responder.write(QJsonDocument(reply.json), static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    // Port 0 asks the system for a free port. The result is needed by baseUrl() and graphRoot(),
    // and through the latter by the next links.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the Graph calendar peer cannot listen");
}

GraphCalendarPeer::~GraphCalendarPeer() = default;

QUrl GraphCalendarPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

QUrl GraphCalendarPeer::graphRoot() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1.0").arg(m_port));
}

// Uses the code as the message too, and keeps it in m_lastProblem.
GraphCalendarPeer::Answer GraphCalendarPeer::error(int status, const QString &code)
{
    m_lastProblem = code;
    return {status, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", code}}}}};
}

// Reaching 0 revokes the token and sets the counter back to -1. With 1 set, the request being
// counted still gets its answer and the next one gets 401.
void GraphCalendarPeer::countAnswered()
{
    if (m_revokeAfter > 0 && --m_revokeAfter == 0) {
        m_revoked = true;
        m_revokeAfter = -1;
    }
}

// Cuts one page out of the list, starting at "$skip". With 5 items and a page size of 2, the links
// lead to skips of 2 and 4, and the third page has no link. Without a size set on the peer, a page
// holds 1000 items.
GraphCalendarPeer::Answer GraphCalendarPeer::page(const QJsonArray &all, const Request &request,
                                                  const QStringList &segments, const QString &calendarId, bool foreign)
{
    const int size = m_pageSize > 0 ? m_pageSize : 1000;
    const int skip = request.query.queryItemValue("$skip").toInt();
    QJsonArray value;
    for (int i = skip; i < all.size() && i < skip + size; ++i)
        value.append(all.at(i));
    QJsonObject body{{"value", value}};
    if (skip + size < all.size()) {
        QString link = graphRoot().toString();
        // The segments were decoded on arrival, so each is encoded again: an id "a/b" has to
        // travel as "a%2Fb" to come back as one segment.
        for (const QString &segment : segments)
            link += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        // The other parameters are carried over, since the next request has to pass the same
        // filter checks. The old "$skip" must go first: queryItemValue returns the first match, so
        // a leftover 2 would hide the new 4 and repeat the page.
        QUrlQuery query(request.query);
        query.removeAllQueryItems("$skip");
        query.addQueryItem("$skip", QString::number(skip + size));
        link += QLatin1Char('?') + query.query(QUrl::FullyEncoded);
        // The replacement link is used on the first page only, and only if there is a second one,
        // as this code runs just when items remain.
        if (foreign && skip == 0 && m_foreignLinks.contains(calendarId))
            link = m_foreignLinks.value(calendarId);
        body.insert("@odata.nextLink", link);
    }
    return {200, body};
}

// The token comes first, so a 401 never counts as a write. A refused write returns before
// answerEvents, which keeps the store and the id counter unchanged.
GraphCalendarPeer::Answer GraphCalendarPeer::answer(Request &request)
{
    if (request.authorization != "Bearer " + m_token.toUtf8() || m_token.isEmpty() || m_revoked)
        return error(401, "InvalidAuthenticationToken");
    if (std::optional<Answer> subscribed = subscriptionAnswer(request))
        return *subscribed;
    if (const std::optional<Answer> refused = refusedWrite(request))
        return *refused;
    const Answer reply = answerEvents(request);
    storeWrite(request, reply);
    return reply;
}

GraphCalendarPeer::Answer GraphCalendarPeer::answerEvents(Request &request)
{
    const QStringList &s = request.segments;
    const QString &method = request.method;
    // Only the batch code fills in the headers of a Request. The two listings that insist on this
    // preference therefore succeed as batch parts and answer 400 to a single request.
    const bool plainText = request.headers.value("Prefer").toString() == QLatin1String("outlook.body-content-type=\"text\"");
    if (s == QStringList{"me", "calendars"} && method == QLatin1String("GET"))
        return page(m_calendars, request, s, QString(), false);
    if (s == QStringList{"me", "events"} && method == QLatin1String("GET")) {
        // The client may ask for one event here, no more; the answer is the event set as the
        // earliest, or an empty list if there is none.
        if (request.query.queryItemValue("$top") != QLatin1String("1"))
            return error(400, "BadRequest");
        return {200, QJsonObject{{"value", m_earliest.isEmpty() ? QJsonArray() : QJsonArray{m_earliest}}}};
    }
    if (s.size() == 3 && s.at(0) == QLatin1String("me") && s.at(1) == QLatin1String("events")) {
        if (m_failures.contains(s.at(2)))
            return error(m_failures.value(s.at(2)), "ErrorItemNotFound");
        // An unknown series and a query without the expected "$expand" and window filter get the
        // same 404, so a wrong query looks like a missing event.
        if (!m_masters.contains(s.at(2)) || request.query.queryItemValue("$expand") != QLatin1String("exceptionOccurrences")
            || !isWindowFilter(request.query.queryItemValue("$filter", QUrl::FullyDecoded)))
            return error(404, "ErrorItemNotFound");
        return {200, m_masters.value(s.at(2))};
    }
    if (s.size() < 4 || s.at(0) != QLatin1String("me") || s.at(1) != QLatin1String("calendars"))
        return error(404, "ResourceNotFound");
    const QString calendarId = s.at(2);
    // A failure set for the calendar covers everything below it and wins over one set for an
    // event.
    if (m_failures.contains(calendarId))
        return error(m_failures.value(calendarId), "ErrorAccessDenied");
    if (s.size() == 4 && s.at(3) == QLatin1String("calendarView") && method == QLatin1String("GET")) {
        // The view must be asked for with exactly these three fields in this order; another order
        // of "$select" is a 400.
        if (!isServiceTime(request.query.queryItemValue("startDateTime", QUrl::FullyDecoded))
            || !isServiceTime(request.query.queryItemValue("endDateTime", QUrl::FullyDecoded))
            || request.query.queryItemValue("$select", QUrl::FullyDecoded) != QLatin1String("id,seriesMasterId,type")
            || !plainText)
            return error(400, "BadRequest");
        return page(m_views.value(calendarId), request, s, calendarId, false);
    }
    if (s.at(3) != QLatin1String("events"))
        return error(404, "ResourceNotFound");
    if (s.size() == 4 && method == QLatin1String("GET")) {
        if (!isWindowFilter(request.query.queryItemValue("$filter", QUrl::FullyDecoded))
            || request.query.queryItemValue("$expand") != QLatin1String("calendar") || !plainText)
            return error(400, "BadRequest");
        // This is the one listing that passes true for foreign, so a foreign next link can appear
        // here but not in the view or the calendar list.
        return page(m_events.value(calendarId), request, s, calendarId, true);
    }
    if (s.size() == 4 && method == QLatin1String("POST")) {
        QJsonObject created = request.body;
        // The id is the peer's own, even if the body brought one. The counter is shared by all
        // calendars.
        created.insert("id", QStringLiteral("graph-created-%1").arg(++m_created));
        return {201, created};
    }
    const QString eventId = s.at(4);
    if (m_failures.contains(eventId))
        return error(m_failures.value(eventId), "ErrorItemNotFound");
    QJsonObject stored;
    for (const QJsonValue &value : m_events.value(calendarId)) {
        if (value.toObject().value("id").toString() == eventId)
            stored = value.toObject();
    }
    if (s.size() == 5 && method == QLatin1String("GET"))
        return stored.isEmpty() ? error(404, "ErrorItemNotFound") : Answer{200, stored};
    if (s.size() == 5 && method == QLatin1String("PATCH")) {
        // Sent fields replace stored ones at the top level, nested objects included, and the rest
        // stays. An event that is not in the list starts out with just its id.
        QJsonObject patched = stored.isEmpty() ? QJsonObject{{"id", eventId}} : stored;
        for (auto it = request.body.begin(); it != request.body.end(); ++it)
            patched.insert(it.key(), it.value());
        return {200, patched};
    }
    if (s.size() == 5 && method == QLatin1String("DELETE"))
        return {204, {}};
    if (s.size() == 6 && method == QLatin1String("POST")) {
        const QString action = s.at(5);
        // Graph's event "cancel" action is the organizer's alone (its documentation:
        // "This action is only available to the organizer"); an attendee's answers 400.
        if (action == QLatin1String("cancel") && stored.value("isOrganizer").toBool(true) == false)
            return {400, QJsonObject{{"error", QJsonObject{{"code", "ErrorInvalidRequest"},
                                                           {"message", "Your request can't be completed. You need to be "
                                                                       "an organizer to cancel a meeting."}}}}};
        if (action == QLatin1String("cancel"))
            return {202, {}};
        if (action == QLatin1String("accept") || action == QLatin1String("tentativelyAccept")
            || action == QLatin1String("decline")) {
            // The body must be this object and nothing else; an added comment or "sendResponse"
            // set to false gives 400.
            if (request.body != QJsonObject{{"sendResponse", true}})
                return error(400, "BadRequest");
            return {m_answerStatus, {}};
        }
    }
    if (s.size() == 6 && s.at(5) == QLatin1String("instances") && method == QLatin1String("GET")) {
        const QDateTime from = QDateTime::fromString(request.query.queryItemValue("startDateTime", QUrl::FullyDecoded), Qt::ISODateWithMs);
        const QDateTime to = QDateTime::fromString(request.query.queryItemValue("endDateTime", QUrl::FullyDecoded), Qt::ISODateWithMs);
        QJsonArray value;
        // Occurrences are taken from the calendar view, not from the event list, and belong to a
        // series through "seriesMasterId".
        for (const QJsonValue &item : m_views.value(calendarId)) {
            const QJsonObject occurrence = item.toObject();
            // The stored start carries no zone, so "Z" is added to have it read as UTC; otherwise
            // Qt would take it as local time and the result would depend on the machine. The end
            // of the window is exclusive.
            const QDateTime start = QDateTime::fromString(
                occurrence.value("start").toObject().value("dateTime").toString() + QLatin1Char('Z'), Qt::ISODateWithMs);
            if (occurrence.value("seriesMasterId").toString() == eventId && start >= from && start < to)
                value.append(occurrence);
        }
        return {200, QJsonObject{{"value", value}}};
    }
    return error(404, "ResourceNotFound");
}

} // namespace quorin::test

namespace quorin::test {

namespace {

// Every POST below the events counts, including cancel and the replies to an invitation. Paths
// that start with "me/events" do not.
bool isEventWrite(const GraphCalendarPeer::Request &request)
{
    const QStringList &s = request.segments;
    if (s.size() < 4 || s.at(0) != QLatin1String("me") || s.at(1) != QLatin1String("calendars")
        || s.at(3) != QLatin1String("events"))
        return false;
    return request.method == QLatin1String("POST") || request.method == QLatin1String("PATCH")
        || request.method == QLatin1String("DELETE");
}

// Copies the list, swapping each item with this id for the given object, or dropping it when there
// is none. The order is kept. The flag is only ever set to true, so the caller has to start it at
// false.
QJsonArray replacedById(const QJsonArray &items, const QString &id, const std::optional<QJsonObject> &with,
                        bool *found = nullptr)
{
    QJsonArray kept;
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        if (item.value("id").toString() != id) {
            kept.append(item);
            continue;
        }
        if (found)
            *found = true;
        if (with)
            kept.append(*with);
    }
    return kept;
}

} // namespace

// The counter moves for each event write, refused or not, so the retry of a refused write has the
// next number and passes.
std::optional<GraphCalendarPeer::Answer> GraphCalendarPeer::refusedWrite(const Request &request)
{
    if (!isEventWrite(request))
        return std::nullopt;
    if (++m_writes != m_failedWrite)
        return std::nullopt;
    return error(m_failedWriteStatus, QStringLiteral("ErrorWriteRefused"));
}

void GraphCalendarPeer::storeWrite(const Request &request, const Answer &reply)
{
    if (!m_keepStore || reply.status >= 300 || !isEventWrite(request))
        return;
    const QStringList &s = request.segments;
    const QString calendarId = s.at(2);
    if (s.size() == 4) {
        QJsonArray events = m_events.value(calendarId);
        events.append(reply.json);
        m_events.insert(calendarId, events);
        return;
    }
    const QString eventId = s.at(4);
    if (s.size() == 5 && request.method == QLatin1String("PATCH")) {
        // An occurrence lives in the view and other events in the list. The view is tried first,
        // and the list is touched only if the id was not there. An id found in neither is not
        // added.
        bool inView = false;
        const QJsonArray view = replacedById(m_views.value(calendarId), eventId, reply.json, &inView);
        if (inView)
            m_views.insert(calendarId, view);
        else
            m_events.insert(calendarId, replacedById(m_events.value(calendarId), eventId, reply.json));
        // Masters are served from a map of their own under "me/events/<id>", so that copy has to
        // follow the patch as well.
        if (m_masters.contains(eventId))
            m_masters.insert(eventId, reply.json);
        return;
    }
    // An accepted cancel removes the event just as a DELETE does, although its reply is 202
    // instead of 204.
    const bool cancel = s.size() == 6 && s.at(5) == QLatin1String("cancel");
    if (cancel || (s.size() == 5 && request.method == QLatin1String("DELETE"))) {
        QJsonArray view;
        for (const QJsonValue &value : m_views.value(calendarId)) {
            const QJsonObject item = value.toObject();
            // Removes the item itself and each occurrence of the series: for "m", both the id "m"
            // and a "seriesMasterId" of "m" go. Removing a single occurrence leaves its siblings
            // in place.
            if (item.value("id").toString() != eventId && item.value("seriesMasterId").toString() != eventId)
                view.append(item);
        }
        m_views.insert(calendarId, view);
        m_events.insert(calendarId, replacedById(m_events.value(calendarId), eventId, std::nullopt));
        m_masters.remove(eventId);
    }
}

// Gives lines such as "PATCH me/calendars/c/events/e", in the order handled. Batch parts appear
// one by one in the order sent, not in the reversed order of their replies.
QStringList GraphCalendarPeer::requestLines() const
{
    QStringList lines;
    for (const Request &request : m_requests)
        lines << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
    return lines;
}

} // namespace quorin::test
