/*
 * Serves a calendar API over HTTP on a loopback port, from JSON lists held in memory. The handler
 * set in the constructor takes each request, answers token renewals and batch POSTs on their own
 * paths, and turns the rest into a Request. Single requests and batch parts meet in answer(),
 * which checks the token, tries the watch channels, applies the planned write refusal, builds the
 * reply and passes it to storeWrite(). The token state, the write counter, the failures and the
 * stored events are shared by both paths, so a reply can depend on the requests before it.
 */
#include "tests/peers/google_calendar/google_calendar_peer.h"

#include "tests/peers/service_api/service_api.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

namespace quorin::test {

namespace {

// handleBatch compares both the Content-Type header and the delimiters in the body with this exact
// text, so a client that picks its own boundary is refused.
constexpr char kBoundary[] = "batch_boundary";

// Header names are compared without case, as HTTP requires, and the first match wins. An absent
// header gives an empty array, which callers can't tell from a header sent empty.
QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// The event routes compare these names as text. A method outside the five becomes "OTHER", which
// matches none of those routes and so ends in their 404.
QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    default:
        return QStringLiteral("OTHER");
    }
}

// The decoded segments of an encoded path below "/calendar/v3"; none when it is not one.
std::optional<QStringList> calendarSegments(const QString &encodedPath)
{
    const QString prefix = QStringLiteral("/calendar/v3/");
    if (!encodedPath.startsWith(prefix))
        return std::nullopt;
    QStringList segments;
    // Splitting comes before decoding, so an encoded slash stays inside its segment:
    // "/calendar/v3/calendars/a%2Fb/events" gives "calendars", "a/b" and "events". Empty segments
    // are kept and count towards the sizes the routes test.
    for (const QString &segment : encodedPath.mid(prefix.size()).split(QLatin1Char('/')))
        segments << QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

// Gives the reason phrase for the inner status lines of a batch answer; single replies are written
// by QHttpServer from the number alone. Statuses not listed, such as 409 or 500, read "Error".
const char *reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    default:
        return "Error";
    }
}

} // namespace

GoogleCalendarPeer::GoogleCalendarPeer() : m_server(std::make_unique<QHttpServer>())
{
    // No route is registered on the server, so the missing handler receives every request and does
    // the routing itself. It captures this, which holds because the peer owns the server.
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // The path stays percent-encoded here, because calendarSegments must see the difference
        // between a separating slash and an encoded one.
        const QString path = request.url().path(QUrl::FullyEncoded);
        if (path == QLatin1String("/token") && request.method() == QHttpServerRequest::Method::Post) {
            const QUrlQuery form(QString::fromUtf8(request.body()));
            // The test for an empty m_refreshToken matters: without it, a form with no refresh
            // token would match a peer that was given none, and would be granted a renewal.
            if (form.queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token")
                || form.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded) != m_refreshToken
                || m_refreshToken.isEmpty()) {
                const QJsonObject refusal{{"error", "invalid_grant"}, {"error_description", "Bad Request"}};
                responder.write(QJsonDocument(refusal), QHttpServerResponder::StatusCode::BadRequest);
                return;
            }
            // The number in the token makes each renewal differ, "renewed-1" and then "renewed-2",
            // so a client that goes on sending the old one gets 401. Clearing m_revoked puts the
            // new token in force at once.
            ++m_renewals;
            m_token = QStringLiteral("renewed-%1").arg(m_renewals);
            m_revoked = false;
            const QJsonObject token{{"access_token", m_token}, {"expires_in", 3600}, {"token_type", "Bearer"}};
            responder.write(QJsonDocument(token));
            return;
        }
        if (path == QLatin1String("/batch/calendar/v3") && request.method() == QHttpServerRequest::Method::Post) {
            int status = 200;
            QByteArray contentType;
            const QByteArray body = handleBatch(request, status, contentType);
            responder.write(body, contentType, static_cast<QHttpServerResponder::StatusCode>(status));
            return;
        }
        Request received;
        received.method = methodName(request.method());
        received.rawPath = path;
        received.query = QUrlQuery(request.url());
        // A body that is not a JSON object reads as an empty object here. The check below is given
        // the raw bytes as well.
        received.body = QJsonDocument::fromJson(request.body()).object();
        received.authorization = headerValue(request, "Authorization");
        const std::optional<QStringList> segments = calendarSegments(path);
        Answer reply;
        // A request refused by this check is recorded but goes no further: it does not reach the
        // token check, the write counter or the countdown to revocation.
        if (const auto refusal = service_api::checkGoogle(QStringLiteral("calendar"), received.method, path,
                                                          received.query, request.body(),
                                                          headerValue(request, "Content-Type"))) {
            m_refusals << refusal->reason;
            m_requests << received;
            responder.write(QJsonDocument(refusal->body), static_cast<QHttpServerResponder::StatusCode>(refusal->status));
            return;
        }
        if (!segments) {
            reply = error(404, QStringLiteral("Not Found"));
        } else {
            received.segments = *segments;
            reply = answer(received);
            // A 401 does not use up the countdown, so revokeTokenAfter(2) means two requests that
            // got past the token check, whatever else they were answered.
            if (reply.status != 401)
                countAnswered();
        }
        m_requests << received;
        // A 204 reply carries no body, so it is written as a bare status rather than as an empty
        // JSON object.
        if (reply.status == 204) {
            responder.write(QHttpServerResponder::StatusCode::NoContent);
            return;
        }
        responder.write(QJsonDocument(reply.json), static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    // Port 0 lets the system pick a free port, so several peers can run side by side. The port is
    // known only after this call, and baseUrl() and the Host check in handleBatch rely on it.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the Google Calendar peer cannot listen");
}

// Defined here because the header only forward-declares QHttpServer, and the unique_ptr needs the
// complete type to delete it.
GoogleCalendarPeer::~GoogleCalendarPeer() = default;

QUrl GoogleCalendarPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// Builds an error reply and also notes the message for lastProblem(), so a call changes state even
// when its result is later replaced, as answerEvents does with its first 404.
GoogleCalendarPeer::Answer GoogleCalendarPeer::error(int status, const QString &message)
{
    m_lastProblem = message;
    return {status, QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}}}}};
}

bool GoogleCalendarPeer::tokenAccepted(const QByteArray &authorization)
{
    // An unset token refuses everything, including a bare "Bearer " header that would otherwise
    // equal the expected text.
    return !m_token.isEmpty() && !m_revoked && authorization == "Bearer " + m_token.toUtf8();
}

// Counts down to the revocation. With m_revokeAfter at 2, the first call leaves 1 and the second
// reaches 0, sets m_revoked and returns the counter to its idle value of -1; the request after
// that gets 401.
void GoogleCalendarPeer::countAnswered()
{
    if (m_revokeAfter > 0 && --m_revokeAfter == 0) {
        m_revoked = true;
        m_revokeAfter = -1;
    }
}

// Answers one page of a calendar's events after checking the query strictly, so that a client
// which formats a time differently or leaves out a parameter gets 400 instead of a plausible list.
GoogleCalendarPeer::Answer GoogleCalendarPeer::listing(const Request &request, const QString &calendarId)
{
    for (const char *key : {"timeMin", "timeMax"}) {
        // Both bounds must be UTC with milliseconds: "2030-01-02T03:04:05.000Z" has exactly 24
        // characters. A missing bound is an empty string and fails in the same way.
        const QString text = request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        if (!QDateTime::fromString(text, Qt::ISODateWithMs).isValid() || !text.endsWith(QLatin1Char('Z'))
            || text.size() != 24)
            return error(400, QStringLiteral("bad %1: %2").arg(QLatin1String(key), text));
    }
    if (request.query.queryItemValue(QStringLiteral("showHiddenInvitations")) != QLatin1String("false"))
        return error(400, QStringLiteral("showHiddenInvitations must be false"));
    const int maxResults = request.query.queryItemValue(QStringLiteral("maxResults")).toInt();
    if (maxResults != 250)
        return error(400, QStringLiteral("maxResults must be 250"));
    // A page size set on the peer overrides the client's 250, which makes paging testable with a
    // handful of events.
    const int pageSize = m_pageSize > 0 ? m_pageSize : maxResults;
    int offset = 0;
    if (request.query.hasQueryItem(QStringLiteral("pageToken"))) {
        const QString token = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded);
        if (!token.startsWith(QLatin1String("page/")))
            return error(400, QStringLiteral("unknown page token"));
        offset = token.mid(5).toInt();
    }
    const QJsonArray all = m_events.value(calendarId);
    QJsonArray items;
    // With 5 events and a page size of 2, the offsets are 0, 2 and 4. The first two pages carry
    // "page/2" and "page/4"; on the last, 4 + 2 is not below 5, so no token follows. An offset
    // past the end gives an empty page.
    for (int i = offset; i < all.size() && i < offset + pageSize; ++i)
        items.append(all.at(i));
    QJsonObject body{{"kind", "calendar#events"}, {"items", items}};
    // A token with a "/" checks that it travels encoded.
    if (offset + pageSize < all.size())
        body.insert("nextPageToken", QStringLiteral("page/%1").arg(offset + pageSize));
    return {200, body};
}

// The order of the steps matters. A request with a bad token must not count as a write, and a
// refused write must leave the store and the id counter untouched.
GoogleCalendarPeer::Answer GoogleCalendarPeer::answer(Request &request)
{
    if (!tokenAccepted(request.authorization))
        return error(401, QStringLiteral("Request had invalid authentication credentials."));
    // Opening a channel is a POST below "calendars/<id>/events", which isEventWrite would accept.
    // Handling it first keeps it out of the write numbering.
    if (std::optional<Answer> watched = watchAnswer(request))
        return *watched;
    if (const std::optional<Answer> refused = refusedWrite(request))
        return *refused;
    const Answer stored = answerEvents(request);
    storeWrite(request, stored);
    return stored;
}

// Works out the reply from the current store without changing the events; storeWrite applies the
// result afterwards. It still advances m_created when it makes up an id.
GoogleCalendarPeer::Answer GoogleCalendarPeer::answerEvents(Request &request)
{
    const QStringList &s = request.segments;
    // The reply starts as a 404, so a path or method that no branch below takes ends as "Not
    // Found".
    Answer reply = error(404, QStringLiteral("Not Found"));
    if (s == QStringList{"users", "me", "calendarList"} && request.method == QLatin1String("GET")) {
        // Google pages the calendar list (100 a page unless "maxResults" says otherwise).
        const int asked = request.query.queryItemValue(QStringLiteral("maxResults")).toInt();
        // The peer's own page size wins, then the client's wish capped at 250, so 500 asked gives
        // 250.
        const int pageSize = m_pageSize > 0 ? m_pageSize : (asked > 0 ? std::min(asked, 250) : 100);
        // The part after the slash is the offset: "list/100" gives 100. Without a token the text
        // is empty and toInt() gives 0, the first page.
        const int offset = request.query.queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded)
                               .section(QLatin1Char('/'), 1).toInt();
        QJsonArray items;
        for (int i = offset; i < m_calendarList.size() && i < offset + pageSize; ++i)
            items.append(m_calendarList.at(i));
        QJsonObject body{{"kind", "calendar#calendarList"}, {"items", items}};
        if (offset + pageSize < m_calendarList.size())
            body.insert("nextPageToken", QStringLiteral("list/%1").arg(offset + pageSize));
        reply = {200, body};
    } else if (s.size() >= 3 && s.at(0) == QLatin1String("calendars") && s.at(2) == QLatin1String("events")) {
        const QString calendarId = s.at(1);
        const QString eventId = s.size() >= 4 ? s.at(3) : QString();
        // Calendar ids and event ids share m_failures, and the calendar is looked up first, so its
        // status wins when both are set. A write refused here has already been numbered by
        // refusedWrite.
        if (m_failures.contains(calendarId))
            return error(m_failures.value(calendarId), QStringLiteral("calendar refused"));
        if (!eventId.isEmpty() && m_failures.contains(eventId))
            return error(m_failures.value(eventId), QStringLiteral("event refused"));
        QJsonObject stored;
        // Finds the event by id and leaves the object empty when there is none, which the branches
        // below read as "not stored". If an id occurs twice, the last entry wins.
        for (const QJsonValue &value : m_events.value(calendarId)) {
            if (value.toObject().value("id").toString() == eventId && !eventId.isEmpty())
                stored = value.toObject();
        }
        if (s.size() == 3 && request.method == QLatin1String("GET")) {
            reply = listing(request, calendarId);
        } else if (s.size() == 3 && request.method == QLatin1String("POST")) {
            // Google keeps the id of every event a calendar held, deleted ones too: an
            // insert that names one answers 409.
            const QString asked = request.body.value("id").toString();
            if (!asked.isEmpty() && m_heldIds.contains(calendarId + QLatin1Char('/') + asked))
                return error(409, QStringLiteral("The requested identifier already exists."));
            QJsonObject created = request.body;
            // The counter moves only when the client names no id, and it runs across all
            // calendars, so "created-1" and "created-2" may belong to different ones.
            created.insert("id", asked.isEmpty() ? QStringLiteral("created-%1").arg(++m_created) : asked);
            created.insert("htmlLink", "https://calendar.invalid/event");
            reply = {200, created};
        } else if (s.size() == 4 && request.method == QLatin1String("GET")) {
            reply = stored.isEmpty() ? error(404, QStringLiteral("Not Found")) : Answer{200, stored};
        } else if (s.size() == 4 && request.method == QLatin1String("PUT")) {
            // A PUT replaces the whole event: fields the client leaves out are gone from the
            // reply. The id comes from the path, whatever the body says, and the event need not be
            // stored.
            QJsonObject updated = request.body;
            updated.insert("id", eventId);
            reply = {200, updated};
        } else if (s.size() == 4 && request.method == QLatin1String("PATCH")) {
            // A PATCH merges at the top level only, so a sent "start" object replaces the stored
            // one entirely instead of being merged into it. An event that is not stored starts out
            // with just its id.
            QJsonObject patched = stored.isEmpty() ? QJsonObject{{"id", eventId}} : stored;
            for (auto it = request.body.begin(); it != request.body.end(); ++it)
                patched.insert(it.key(), it.value());
            reply = {200, patched};
        } else if (s.size() == 4 && request.method == QLatin1String("DELETE")) {
            reply = {204, {}};
        } else if (s.size() == 5 && s.at(4) == QLatin1String("move") && request.method == QLatin1String("POST")) {
            // The reply shows the destination as the new organizer. The stored lists stay as they
            // are, because storeWrite has no case for a path of five segments.
            QJsonObject moved = stored.isEmpty() ? QJsonObject{{"id", eventId}} : stored;
            moved.insert("organizer", QJsonObject{{"email", request.query.queryItemValue("destination", QUrl::FullyDecoded)}});
            reply = {200, moved};
        } else if (s.size() == 5 && s.at(4) == QLatin1String("instances") && request.method == QLatin1String("GET")) {
            // Instances are separate entries in the same list, tied to their series by
            // "recurringEventId". The window is half open: from 10:00 to 11:00, a start at 10:00
            // is in and one at 11:00 is out.
            const QDateTime from = QDateTime::fromString(request.query.queryItemValue("timeMin", QUrl::FullyDecoded), Qt::ISODateWithMs);
            const QDateTime to = QDateTime::fromString(request.query.queryItemValue("timeMax", QUrl::FullyDecoded), Qt::ISODateWithMs);
            QJsonArray items;
            for (const QJsonValue &value : m_events.value(calendarId)) {
                const QJsonObject item = value.toObject();
                const QDateTime start = QDateTime::fromString(item.value("start").toObject().value("dateTime").toString(), Qt::ISODate);
                if (item.value("recurringEventId").toString() == eventId && start >= from && start < to)
                    items.append(item);
            }
            reply = {200, QJsonObject{{"items", items}}};
        }
    }
    // Clears the message that the initial 404 left behind, so a successful request does not leave
    // lastProblem() set.
    if (reply.status < 300)
        m_lastProblem.clear();
    return reply;
}

// Checks the entire multipart body before it answers any part, so a malformed part fails the batch
// without a write being counted or stored. The status and content type go back through the two
// reference parameters.
QByteArray GoogleCalendarPeer::handleBatch(const QHttpServerRequest &request, int &status, QByteArray &contentType)
{
    contentType = "application/json; charset=UTF-8";
    auto refuse = [&](int code, const QString &problem) {
        status = code;
        return QJsonDocument(error(code, problem).json).toJson(QJsonDocument::Compact);
    };
    ++m_batchPosts;
    const QByteArray body = request.body();
    const QByteArray authorization = headerValue(request, "Authorization");
    // A Host other than the one the URL names reaches another site of Google's front end,
    // which knows no batch endpoint.
    if (headerValue(request, "Host") != "127.0.0.1:" + QByteArray::number(m_port))
        return refuse(404, QStringLiteral("wrong Host header"));
    if (headerValue(request, "Content-Type") != QByteArray("multipart/mixed; boundary=") + kBoundary)
        return refuse(400, QStringLiteral("wrong Content-Type"));
    // The first delimiter has no line break before it, unlike the later ones, and the body must
    // end right after the closing "--", with no line break behind it.
    const QByteArray open = QByteArray("--") + kBoundary + "\r\n";
    const QByteArray close = QByteArray("\r\n--") + kBoundary + "--";
    if (!body.startsWith(open) || !body.endsWith(close))
        return refuse(400, QStringLiteral("the multipart body is not delimited by the boundary"));
    const QByteArray inner = body.mid(open.size(), body.size() - open.size() - close.size());
    const QByteArray delimiter = QByteArray("\r\n--") + kBoundary + "\r\n";
    QList<QByteArray> raws;
    qsizetype from = 0;
    while (true) {
        const qsizetype next = inner.indexOf(delimiter, from);
        // When no further delimiter is found, the length -1 takes the rest of the text, so the
        // last part is added too and the list has at least one entry.
        raws << inner.mid(from, next < 0 ? -1 : next - from);
        if (next < 0)
            break;
        from = next + delimiter.size();
    }
    if (raws.size() > 100)
        return refuse(400, QStringLiteral("more than 100 parts"));

    QList<Request> parts;
    for (const QByteArray &raw : raws) {
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return refuse(400, QStringLiteral("a part has no blank line after its headers"));
        Request part;
        part.inBatch = true;
        part.authorization = authorization;
        for (const QByteArray &line : raw.left(headEnd).split('\n')) {
            const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = clean.indexOf(':');
            const QByteArray name = clean.left(colon).trimmed().toLower();
            const QString value = QString::fromUtf8(clean.mid(colon + 1).trimmed());
            // "<7>" is kept as "7" and comes back as "<response-7>". A Content-ID without the
            // angle brackets falls through to the refusal below.
            if (name == "content-id" && value.startsWith('<') && value.endsWith('>'))
                part.contentId = value.mid(1, value.size() - 2);
            else if (name != "content-type" && name != "content-transfer-encoding")
                return refuse(400, QStringLiteral("unexpected part header line: ") + QString::fromUtf8(clean));
        }
        const QByteArray message = raw.mid(headEnd + 4);
        const QList<QByteArray> requestLine = message.trimmed().split(' ');
        // A part holds just a method and a target, as in "GET /calendar/v3/...", with no HTTP
        // version, headers or body. A third word or a second line is refused.
        if (requestLine.size() != 2 || message.trimmed().contains("\r\n"))
            return refuse(400, QStringLiteral("bad inner request line"));
        part.method = QString::fromLatin1(requestLine.at(0));
        const QString target = QString::fromUtf8(requestLine.at(1));
        const qsizetype question = target.indexOf(QLatin1Char('?'));
        part.rawPath = question < 0 ? target : target.left(question);
        part.query = QUrlQuery(question < 0 ? QString() : target.mid(question + 1));
        const std::optional<QStringList> segments = calendarSegments(part.rawPath);
        if (!segments)
            return refuse(400, QStringLiteral("inner path outside the API: ") + target);
        part.segments = *segments;
        if (const auto refusal = service_api::checkGoogle(QStringLiteral("calendar"), part.method, part.rawPath,
                                                          part.query, {}, {})) {
            // Such a refusal concerns this part alone. It is stored with the part and becomes its
            // answer below, while the other parts are answered as usual.
            m_refusals << refusal->reason;
            part.refusalStatus = refusal->status;
            part.refusal = refusal->body;
        }
        parts << part;
    }

    const QByteArray answerBoundary = "batch_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray answer;
    QList<QByteArray> sections;
    for (Request &part : parts) {
        // A refusalStatus of 0 means the part was not refused. The call needs this-> because the
        // local byte array named answer hides the method. Parts run in the order sent, so a later
        // part sees the writes of an earlier one.
        const Answer reply = part.refusalStatus ? Answer{part.refusalStatus, part.refusal} : this->answer(part);
        m_requests << part;
        QByteArray section = "--" + answerBoundary + "\r\nContent-Type: application/http\r\nContent-ID: <response-"
                           + part.contentId.toUtf8() + ">\r\n\r\n";
        section += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
        section += "Content-Type: application/json; charset=UTF-8\r\n\r\n";
        if (reply.status != 204)
            section += QJsonDocument(reply.json).toJson(QJsonDocument::Indented);
        section += "\r\n";
        sections << section;
    }
    // Out of order, as the service may answer.
    std::reverse(sections.begin(), sections.end());
    for (const QByteArray &section : sections)
        answer += section;
    answer += "--" + answerBoundary + "--\r\n";
    // The batch counts as one request, and only after its last part, so a revocation cannot fall
    // between two parts.
    countAnswered();
    status = 200;
    contentType = "multipart/mixed; boundary=" + answerBoundary;
    return answer;
}

} // namespace quorin::test

namespace quorin::test {

namespace {

// Judges by path and method alone. A move, being a POST below an event, therefore counts as a
// write too.
bool isEventWrite(const GoogleCalendarPeer::Request &request)
{
    const QStringList &s = request.segments;
    if (s.size() < 3 || s.at(0) != QLatin1String("calendars") || s.at(2) != QLatin1String("events"))
        return false;
    return request.method == QLatin1String("POST") || request.method == QLatin1String("PUT")
        || request.method == QLatin1String("PATCH") || request.method == QLatin1String("DELETE");
}

} // namespace

// Numbers the event writes and refuses the chosen one. After failWriteNumber(2), write 1 passes,
// write 2 fails, and a retry of it arrives as write 3 and passes. The default of 0 matches no
// write, since counting starts at 1.
std::optional<GoogleCalendarPeer::Answer> GoogleCalendarPeer::refusedWrite(const Request &request)
{
    if (!isEventWrite(request))
        return std::nullopt;
    if (++m_writes != m_failedWrite)
        return std::nullopt;
    return error(m_failedWriteStatus, QStringLiteral("write %1 refused").arg(m_writes));
}

// Applies an accepted write to the calendar's list. Without keepStore(true) the replies look the
// same, but later reads still show the old events.
void GoogleCalendarPeer::storeWrite(const Request &request, const Answer &reply)
{
    if (!m_keepStore || reply.status >= 300 || !isEventWrite(request))
        return;
    const QStringList &s = request.segments;
    const QString calendarId = s.at(1);
    QJsonArray events = m_events.value(calendarId);
    // The ids are noted before the list changes, so an event that is deleted below stays taken and
    // an insert with its id gets 409.
    for (const QJsonValue &value : events)
        m_heldIds.insert(calendarId + QLatin1Char('/') + value.toObject().value("id").toString());
    m_heldIds.insert(calendarId + QLatin1Char('/') + reply.json.value("id").toString());
    if (s.size() == 3) {
        events.append(reply.json);
    } else if (s.size() == 4) {
        const QString eventId = s.at(3);
        QJsonArray kept;
        bool replaced = false;
        for (const QJsonValue &value : events) {
            QJsonObject item = value.toObject();
            const bool self = item.value("id").toString() == eventId;
            const bool instance = item.value("recurringEventId").toString() == eventId;
            // Deleting the series "s" drops "s" and each entry whose "recurringEventId" is "s".
            // Deleting a single instance keeps its entry with the status "cancelled", so listings
            // go on showing that it was called off.
            if (request.method == QLatin1String("DELETE")) {
                if (self && item.contains("recurringEventId")) {
                    item.insert("status", "cancelled");
                    kept.append(item);
                } else if (!self && !instance) {
                    kept.append(item);
                }
                continue;
            }
            if (self) {
                kept.append(reply.json);
                replaced = true;
            } else {
                kept.append(item);
            }
        }
        // An update of an event that was not in the list adds it, matching the success that
        // answerEvents reported.
        if (!replaced && request.method != QLatin1String("DELETE"))
            kept.append(reply.json);
        events = kept;
    }
    m_events.insert(calendarId, events);
}

QStringList GoogleCalendarPeer::requestLines() const
{
    QStringList lines;
    for (const Request &request : m_requests)
        lines << request.method + QLatin1Char(' ') + request.segments.join(QLatin1Char('/'));
    return lines;
}

} // namespace quorin::test
