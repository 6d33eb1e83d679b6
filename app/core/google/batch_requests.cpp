/*
 * Packs many Google API calls into multipart POSTs and gives back one result per call, in the
 * caller's order. batchRequestsWithRenewal calls batchRequests, which sets aside parts that cannot
 * be written, cuts the rest into chunks and passes each to sendBatchChunk; that one builds the
 * body, posts it and matches the parsed answer to the requests by Content-ID. Positions in the
 * lists are the link between these levels, so each must return as many results as it got requests.
 * A POST that fails as a whole is an exception in sendBatchChunk and becomes a Failure per request
 * in batchRequests.
 */
#include "app/core/google/batch_requests.h"

#include "app/core/integrations/account_access.h"

#include "app/core/http_client_factory.h"

#include <QHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <deque>
#include <memory>

namespace quorin {

namespace {

constexpr char kCrLf[] = "\r\n";
// Returns a reference to one static object, so a URL written through setGoogleBatchBaseUrl is what
// later sendBatchChunk calls read.
QUrl &baseUrlSetting()
{
    // The documented batch endpoints of Calendar ("/batch/calendar/v3") and Gmail
    // ("/batch/gmail/v1") live on this host; the request names it in its URL alone.
    static QUrl url(QStringLiteral("https://www.googleapis.com"));
    return url;
}

// buildBatchBody writes one header per line, so a line break inside a value would begin another
// header or end the header block early.
bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Why a part cannot be written safely, or an empty text.
QString partProblem(const BatchRequestPart &part)
{
    static const QRegularExpression method(QStringLiteral("^[A-Z]+$"));
    if (!method.match(part.method).hasMatch())
        return QStringLiteral("bad method");
    if (const QString problem = batchPathProblem(part.path); !problem.isEmpty())
        return problem;
    if (hasLineBreak(part.contentType) || part.contentType.isEmpty())
        return QStringLiteral("bad content type");
    // The id is written as "<request-ID>" and read back up to the first ">". An id "a>b" would
    // come back as "a" and its answer would find no request.
    if (hasLineBreak(part.id) || part.id.contains(QLatin1Char('>')))
        return QStringLiteral("the id holds a line break or \">\"");
    if (part.contentTransferEncoding && hasLineBreak(*part.contentTransferEncoding))
        return QStringLiteral("bad transfer encoding");
    return {};
}

// The capture stops at a quote or semicolon: multipart/mixed; boundary="batch_x"; charset=UTF-8
// gives batch_x. Without the parameter the result is empty, which makes splitParts look for
// "--batch_" lines instead.
QByteArray boundaryOf(const QByteArray &contentType)
{
    static const QRegularExpression parameter(QStringLiteral("boundary=\"?([^\";]+)\"?"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = parameter.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).trimmed().toLatin1() : QByteArray();
}

// The parts are read as views into the answer, which outlives them: a 5 MB answer is
// neither copied nor decoded to text on the way to the JSON reader.

bool isAsciiSpace(char c)
{
    // Compares plain characters, so the outcome depends neither on the locale nor on whether char
    // is signed, and bytes of multi-byte UTF-8 text do not count as space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QByteArrayView trimmedView(QByteArrayView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isAsciiSpace(text[from]))
        ++from;
    while (to > from && isAsciiSpace(text[to - 1]))
        --to;
    return text.sliced(from, to - from);
}

// Cuts the answer into raw pieces, delimiters left out. With boundary "b",
// "--b\r\nA\r\n--b\r\nB\r\n--b--" gives "\r\nA\r\n" and "\r\nB\r\n"; text before the first
// delimiter is dropped, and an answer without the delimiter gives no pieces.
QList<QByteArrayView> splitParts(QByteArrayView data, const QByteArray &boundary)
{
    QList<QByteArrayView> pieces;
    if (!boundary.isEmpty()) {
        const QByteArray delimiter = "--" + boundary;
        qsizetype from = data.indexOf(delimiter);
        while (from >= 0) {
            from += delimiter.size();
            if (data.sliced(from).startsWith("--"))
                break; // the closing delimiter
            // When the closing delimiter is missing, next is -1: the last piece then runs to the
            // end of the data and the loop stops.
            const qsizetype next = data.indexOf(delimiter, from);
            pieces << data.sliced(from, (next < 0 ? data.size() : next) - from);
            from = next;
        }
        return pieces;
    }
    // Without a boundary every "--batch_..." line (up to its line break) separates parts.
    static constexpr QByteArrayView marker("--batch_");
    // In this mode the text before the first separator is a piece too, and data without a
    // separator is one single piece. A closing "--batch_x--" line is an ordinary separator here;
    // the blank pieces this leaves are rejected by readPart.
    qsizetype pieceStart = 0;
    qsizetype searchFrom = 0;
    while (true) {
        const qsizetype found = data.indexOf(marker, searchFrom);
        if (found < 0)
            break;
        qsizetype lineEnd = found + marker.size();
        while (lineEnd < data.size() && data[lineEnd] != '\r' && data[lineEnd] != '\n')
            ++lineEnd;
        if (lineEnd == found + marker.size()) {
            // Only the search moves on; pieceStart stays, so the bare marker remains part of the
            // current piece.
            searchFrom = found + 1; // "--batch_" alone is no separator
            continue;
        }
        pieces << data.sliced(pieceStart, found - pieceStart);
        pieceStart = searchFrom = lineEnd;
    }
    pieces << data.sliced(pieceStart);
    return pieces;
}

// Where the first blank line ("\r?\n\r?\n") starts and where what follows it begins.
std::optional<std::pair<qsizetype, qsizetype>> findBlankLine(QByteArrayView text)
{
    const qsizetype size = text.size();
    // For "A: 1\r\n\r\nB" the first line break is at 4 and the second at 6, so the result is (4,
    // 8): the head is "A: 1" and the rest begins at "B". The two line breaks may be of different
    // kinds.
    for (qsizetype at = 0; at < size; ++at) {
        qsizetype next;
        if (text[at] == '\n')
            next = at + 1;
        else if (text[at] == '\r' && at + 1 < size && text[at + 1] == '\n')
            next = at + 2;
        else
            continue;
        if (next < size && text[next] == '\n')
            return std::pair(at, next + 1);
        if (next + 1 < size && text[next] == '\r' && text[next + 1] == '\n')
            return std::pair(at, next + 2);
    }
    return std::nullopt;
}

// Splits "headers CRLF CRLF rest" (LF alone also accepted); no blank line: all headers.
std::pair<QByteArrayView, QByteArrayView> splitHead(QByteArrayView text)
{
    if (const auto blank = findBlankLine(text))
        return {text.first(blank->first), text.sliced(blank->second)};
    return {text, QByteArrayView()};
}

// The lines of a header block, each without its "\r?\n".
template<typename F>
void forEachLine(QByteArrayView block, F visit)
{
    // The visitor returns true to go on and false to stop. An empty block is visited once with an
    // empty line, and a block ending in a line feed gives one empty line at the end.
    qsizetype from = 0;
    while (true) {
        const qsizetype lineFeed = block.indexOf('\n', from);
        qsizetype end = lineFeed < 0 ? block.size() : lineFeed;
        // The test end > from keeps the look back inside the current line; for an empty first line
        // it would otherwise read index -1.
        if (lineFeed >= 0 && end > from && block[end - 1] == '\r')
            --end;
        if (!visit(block.sliced(from, end - from)) || lineFeed < 0)
            return;
        from = lineFeed + 1;
    }
}

QByteArrayView firstLine(QByteArrayView block)
{
    QByteArrayView line;
    forEachLine(block, [&line](QByteArrayView found) {
        line = found;
        return false;
    });
    return line;
}

// The status code of "HTTP/<version> <three digits>...".
std::optional<int> statusOf(QByteArrayView line)
{
    // In "HTTP/1.1 200 OK" the version runs from 5 to 8 and the digits stand at 9 to 11, building
    // up 2, 20, 200. The length test comes before the digits are read, so a line cut short gives
    // no status.
    if (!line.startsWith("HTTP/"))
        return std::nullopt;
    qsizetype at = 5;
    const qsizetype versionStart = at;
    while (at < line.size() && !isAsciiSpace(line[at]))
        ++at;
    if (at == versionStart)
        return std::nullopt;
    const qsizetype spaceStart = at;
    while (at < line.size() && isAsciiSpace(line[at]))
        ++at;
    if (at == spaceStart || at + 3 > line.size())
        return std::nullopt;
    int status = 0;
    for (qsizetype digit = at; digit < at + 3; ++digit) {
        if (line[digit] < '0' || line[digit] > '9')
            return std::nullopt;
        status = status * 10 + (line[digit] - '0');
    }
    return status;
}

// The text inside the first "<...>" of a Content-ID line.
std::optional<QString> contentIdOf(QByteArrayView line)
{
    const qsizetype open = line.indexOf('<');
    if (open < 0)
        return std::nullopt;
    // The first "<" followed by at least one character before a ">".
    for (qsizetype from = open; from >= 0; from = line.indexOf('<', from + 1)) {
        // In "<><a>" the first pair is empty and is passed over, so the result is "a". A "<" with
        // no ">" after it ends the search, as later ones could not be closed either.
        const qsizetype close = line.indexOf('>', from + 1);
        if (close < 0)
            return std::nullopt;
        if (close > from + 1)
            return QString::fromUtf8(line.sliced(from + 1, close - from - 1));
    }
    return std::nullopt;
}

// Takes a piece apart at two blank lines: MIME headers, then inner status line and headers, then
// the JSON body. The result owns its text and JSON, so it may outlive the answer the piece points
// into.
std::optional<BatchResponsePart> readPart(QByteArrayView piece)
{
    if (trimmedView(piece).isEmpty())
        return std::nullopt;
    BatchResponsePart part;
    part.contentId = QStringLiteral("unknown");

    // The MIME headers of the part, then the inner HTTP response.
    QByteArrayView content = piece;
    // A piece begins with the line break that ended its delimiter line; it is dropped so that
    // content starts at the first header.
    while (content.startsWith("\r\n") || content.startsWith("\n"))
        content = content.sliced(content.startsWith("\r\n") ? 2 : 1);
    const auto [partHeaders, inner] = splitHead(content);
    forEachLine(partHeaders, [&part](QByteArrayView line) {
        // "content-id:" has 11 characters, and first(11) needs at least that many. The first such
        // header ends the search even if its id is unreadable; the id then stays "unknown".
        if (line.size() < 11 || line.first(11).compare("content-id:", Qt::CaseInsensitive) != 0)
            return true;
        if (std::optional<QString> id = contentIdOf(line))
            part.contentId = *id;
        return false;
    });
    auto [innerHeaders, innerBody] = splitHead(inner);
    part.status = statusOf(firstLine(innerHeaders));
    if (!part.status) {
        // No inner response line: take the JSON from its first brace on.
        const qsizetype brace = content.indexOf('{');
        // The search covers all of content because with a single blank line the JSON has landed in
        // innerHeaders and innerBody is empty.
        innerBody = brace < 0 ? QByteArrayView() : content.sliced(brace);
    }
    const QByteArrayView json = trimmedView(innerBody);
    // An empty body, an array or broken JSON leaves the answer unset without losing the status
    // read above.
    if (json.startsWith('{')) {
        std::optional<QJsonObject> answer;
        {
            QJsonParseError error;
            // Read in place; the document goes before "contentId" is added, so the object is
            // the only owner of its data and the insert does not copy it.
            const QJsonDocument document =
                QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), json.size()), &error);
            if (error.error == QJsonParseError::NoError && document.isObject())
                answer = document.object();
        }
        if (answer) {
            // Replaces a "contentId" field the service's own object may already hold.
            answer->insert(QStringLiteral("contentId"), part.contentId);
            part.answer = std::move(answer);
        }
    }
    // A status alone is enough, as with a 204 that has no body. A piece with neither is dropped,
    // and sendBatchChunk then reports its request as unanswered.
    if (!part.status && !part.answer)
        return std::nullopt;
    return part;
}

// Reads both common shapes, {"error": {"message": "..."}} and {"error": "..."}. A missing field or
// another type gives an empty text, which callers take as no detail.
QString errorDetail(const std::optional<QJsonObject> &answer)
{
    if (!answer)
        return {};
    const QJsonValue error = answer->value(QStringLiteral("error"));
    if (error.isObject())
        return error.toObject().value(QStringLiteral("message")).toString();
    return error.toString();
}

Failure failureForStatus(int status, const QString &what, const QString &detail)
{
    QString message = QStringLiteral("HTTP %1 for %2").arg(status).arg(what);
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    // 401 keeps its own kind because batchRequestsWithRenewal picks the parts to resend by it. For
    // other codes the number survives only in the message.
    if (status == 401)
        return Failure::unauthorized().copyWith(std::nullopt, std::optional<QString>(message));
    return Failure::badRequest(message);
}

Result<QJsonObject> resultOf(const BatchResponsePart &part, const QString &id)
{
    // A part without a status line counts as 200, since readPart keeps such a part only when it
    // found a JSON object.
    const int status = part.status.value_or(200);
    if (status >= 200 && status < 300) {
        if (part.answer)
            return *part.answer;
        // A success without JSON still gives an object, so callers can read "contentId" in both
        // cases. It holds the id as the answer had it, with any "response-request-" prefix.
        return QJsonObject{{QStringLiteral("contentId"), part.contentId}};
    }
    return failureForStatus(status, QStringLiteral("batch request \"%1\"").arg(id), errorDetail(part.answer));
}

} // namespace

QUrl googleBatchBaseUrl()
{
    return baseUrlSetting();
}

void setGoogleBatchBaseUrl(const QUrl &url)
{
    // Takes effect from the next POST; one already under way has made its own copy of the URL.
    baseUrlSetting() = url;
}

QString batchRequestPath(const QStringList &segments, const QList<std::pair<QString, QString>> &query)
{
    QString path;
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    if (segments.isEmpty())
        path = QStringLiteral("/");
    QStringList entries;
    // Encoding turns "=" and "&" inside keys and values into escapes, so those added here are the
    // only separators: {"q", "a&b"} gives "q=a%26b".
    for (const auto &[key, value] : query)
        entries << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    if (!entries.isEmpty())
        path += QLatin1Char('?') + entries.join(QLatin1Char('&'));
    return path;
}

QString batchPathProblem(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("the path must start with \"/\"");
    // What may stand unencoded in a path segment, and in a query besides "/" and "?".
    static const QRegularExpression segmentText(QStringLiteral("^(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*$"));
    static const QRegularExpression queryText(QStringLiteral("^(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@/]|%[0-9A-Fa-f]{2})*$"));
    // Only the first "?" divides path from query. A later one lands in the query text, whose
    // pattern has no "?", and is refused there.
    const qsizetype question = path.indexOf(QLatin1Char('?'));
    const QString pathPart = question < 0 ? path : path.left(question);
    if (question >= 0 && !queryText.match(path.mid(question + 1)).hasMatch())
        return QStringLiteral("the query holds a second \"?\", a \"#\" or a character that must be encoded");
    // The leading "/" is cut off first, or it would count as an empty segment. A trailing one does
    // count: "/a/" splits into "a" and "" and is refused.
    const QStringList segments = pathPart.mid(1).split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            return QStringLiteral("the path holds an empty segment");
        if (!segmentText.match(segment).hasMatch())
            return QStringLiteral("a path segment holds a character that must be encoded");
        // The dot test needs the decoded text: "%2E%2E" passes the character pattern but decodes
        // to "..".
        const QString decoded = QUrl::fromPercentEncoding(segment.toLatin1());
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return QStringLiteral("the path holds a \".\" or \"..\" segment");
    }
    return {};
}

// Writes the values as they are, so they must have passed partProblem; batchRequests sees to that,
// while a direct caller of sendBatchChunk must do it itself. An empty list gives just the closing
// delimiter.
QByteArray buildBatchBody(const QList<BatchRequestPart> &requests)
{
    QStringList lines;
    const QString boundaryLine = QStringLiteral("--") + QLatin1String(kBatchBoundary);
    for (const BatchRequestPart &request : requests) {
        lines << boundaryLine;
        lines << QStringLiteral("Content-Type: ") + request.contentType;
        lines << QStringLiteral("Content-ID: <request-") + request.id + QLatin1Char('>');
        if (request.contentTransferEncoding)
            lines << QStringLiteral("Content-Transfer-Encoding: ") + *request.contentTransferEncoding;
        lines << QString();
        lines << request.method + QLatin1Char(' ') + request.path;
        // The empty entry makes the request line end in two line breaks, "GET
        // /x\r\n\r\n--batch_boundary", which closes the inner request's header block before the
        // next delimiter.
        lines << QString();
    }
    lines << boundaryLine + QStringLiteral("--");
    return lines.join(QLatin1String(kCrLf)).toUtf8();
}

QList<BatchResponsePart> parseBatchResponse(const QByteArray &body, const QByteArray &contentType)
{
    // Malformed UTF-8 is replaced, not trusted to the network layer's own decoding.
    const QByteArray data = body.isValidUtf8() ? body : QString::fromUtf8(body).toUtf8();
    QList<BatchResponsePart> parts;
    // The pieces point into data, so it must stay alive and unchanged until the loop ends.
    for (QByteArrayView piece : splitParts(data, boundaryOf(contentType))) {
        if (std::optional<BatchResponsePart> part = readPart(piece))
            parts << *part;
    }
    return parts;
}

// The arguments are taken by value because the coroutine still uses them after it was suspended,
// when a caller's temporaries may be gone.
QCoro::Task<QList<Result<QJsonObject>>> sendBatchChunk(QString api, QList<BatchRequestPart> requests,
                                                       GoogleAccessToken accessToken)
{
    // An unset function counts as an empty token. Both token errors carry 401, so batchRequests
    // reports them as unauthorized and a renewal can follow.
    const QString token = accessToken ? accessToken() : QString();
    if (token.isEmpty())
        throw GoogleBatchError(QStringLiteral("No access token for the batch request (unauthorized)"), 401);
    if (hasLineBreak(token))
        throw GoogleBatchError(QStringLiteral("The access token holds a line break (unauthorized)"), 401);

    const QByteArray body = buildBatchBody(requests);
    QUrl url = googleBatchBaseUrl();
    QString basePath = url.path();
    // Trailing slashes go, so a base path "/x/" and the api "gmail/v1" give "/x/batch/gmail/v1"
    // without a double slash; the default base has no path and gives "/batch/gmail/v1".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + QStringLiteral("/batch/") + api);

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Must name the same boundary that buildBatchBody writes between the parts.
    request.setRawHeader("Content-Type", QByteArray("multipart/mixed; boundary=") + kBatchBoundary);
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));

    // The client has no parent, so this pointer owns it. The reply is declared after it and is
    // therefore destroyed first, while its manager still exists.
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply(client->post(request, body));
    co_await reply.get();

    if (isRefusedRedirect(*reply))
        throw GoogleBatchError(QStringLiteral("Batch request failed: redirected to another origin"), 0);
    // A missing attribute converts to 0, which stands for no HTTP answer at all and is reported
    // with the network error text below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray answer = reply->readAll();
    if (status == 0)
        throw GoogleBatchError(QStringLiteral("Batch request failed: ") + reply->errorString(), 0);
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // This is the status of the POST itself; the inner requests have their own, handled by
    // resultOf. A body that is not a JSON object just leaves the message without detail.
    if (status < 200 || status >= 300) {
        QJsonObject error;
        const QJsonDocument document = QJsonDocument::fromJson(answer);
        if (document.isObject())
            error = document.object();
        QString message = QStringLiteral("Batch request refused: HTTP %1").arg(status);
        if (const QString detail = errorDetail(error); !detail.isEmpty())
            message += QStringLiteral(": ") + detail;
        throw GoogleBatchError(message, status);
    }

    // Answers come in any order; each names its request by Content-ID, with the service's
    // "response-" in front of ours.
    QHash<QString, std::deque<qsizetype>> pending;
    // The keys repeat the Content-ID text of buildBatchBody. Requests sharing an id queue up their
    // positions, and their answers are handed out in order of arrival.
    for (qsizetype i = 0; i < requests.size(); ++i)
        pending[QStringLiteral("request-") + requests.at(i).id].push_back(i);
    QList<std::optional<Result<QJsonObject>>> matched(requests.size());
    for (const BatchResponsePart &part : parseBatchResponse(answer, contentType)) {
        QString key = part.contentId;
        // "response-request-7" loses its first 9 characters and becomes "request-7"; an id without
        // the prefix is looked up as it is.
        if (key.startsWith(QLatin1String("response-")))
            key = key.mid(9);
        auto found = pending.find(key);
        // An unknown id, or one answer more than there were requests for it, is ignored.
        if (found == pending.end() || found->empty())
            continue;
        const qsizetype index = found->front();
        found->pop_front();
        matched[index] = resultOf(part, requests.at(index).id);
    }
    QList<Result<QJsonObject>> results;
    results.reserve(requests.size());
    // Each request without an answer gets a failure, so the list is as long as requests;
    // batchRequests indexes it on that assumption.
    for (qsizetype i = 0; i < requests.size(); ++i) {
        if (matched.at(i))
            results << *matched.at(i);
        else
            results << Failure::badRequest(QStringLiteral("No answer for batch request \"%1\"").arg(requests.at(i).id));
    }
    co_return results;
}

QCoro::Task<QList<Result<QJsonObject>>> batchRequests(QString api, QList<BatchRequestPart> requests,
                                                      GoogleAccessToken accessToken)
{
    // One slot per request, filled in any order. Each index gets either a failure in the first
    // loop or a place in sendable, and then its chunk's answer or failure, so no slot is empty at
    // the end.
    QList<std::optional<Result<QJsonObject>>> outcomes(requests.size());
    static const QRegularExpression apiName(QStringLiteral("^[a-z]+/v[0-9.]+$"));
    const bool apiValid = apiName.match(api).hasMatch();
    QList<qsizetype> sendable;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        // A malformed api fails all requests this way: sendable stays empty and nothing is posted.
        const QString problem = apiValid ? partProblem(requests.at(i)) : QStringLiteral("unknown API \"%1\"").arg(api);
        if (problem.isEmpty())
            sendable << i;
        else
            outcomes[i] = Failure::badRequest(QStringLiteral("Batch request %1 not sent: %2").arg(i).arg(problem));
    }

    for (qsizetype from = 0; from < sendable.size(); from += kBatchMaxParts) {
        // Maps places in the chunk back to the caller's. If request 0 was refused, sendable begins
        // 1, 2, and answer 0 belongs to outcome 1. With 250 sendable parts the chunks hold 100,
        // 100 and 50.
        const QList<qsizetype> indexes = sendable.mid(from, kBatchMaxParts);
        QList<BatchRequestPart> chunk;
        for (qsizetype index : indexes)
            chunk << requests.at(index);
        std::optional<Failure> chunkFailure;
        try {
            auto send = sendBatchChunk(api, chunk, accessToken);
            const QList<Result<QJsonObject>> answers = co_await send;
            for (qsizetype k = 0; k < indexes.size(); ++k)
                outcomes[indexes.at(k)] = answers.at(k);
        } catch (const GoogleBatchError &error) {
            // Keeps a refused token recognisable, so that batchRequestsWithRenewal can resend the
            // whole chunk.
            chunkFailure = error.status() == 401
                ? Failure::unauthorized().copyWith(std::nullopt, std::optional<QString>(error.message()))
                : Failure::badRequest(error.message());
        } catch (...) {
            // Any other exception, for instance from the token function, also fails just this
            // chunk; the loop goes on with the next.
            chunkFailure = Failure::badRequest(describeException(std::current_exception()));
        }
        if (chunkFailure) {
            for (qsizetype index : indexes)
                outcomes[index] = *chunkFailure;
        }
        // A precise timer: a coarse one may fire a few milliseconds early.
        QTimer pause;
        pause.setTimerType(Qt::PreciseTimer);
        // The pause follows the last chunk too, so a second batchRequests call made right after
        // this one, such as a resend, is also spaced.
        pause.setSingleShot(true);
        pause.start(kBatchPause);
        co_await pause;
    }

    QList<Result<QJsonObject>> results;
    results.reserve(requests.size());
    for (const std::optional<Result<QJsonObject>> &outcome : outcomes)
        results << *outcome;
    co_return results;
}

namespace {

bool isUnauthorized(const Result<QJsonObject> &result)
{
    return result.isFailure() && result.failure().kind() == Failure::Kind::unauthorized;
}

} // namespace

// Sends the parts; parts the service refused for the token are sent once more after one
// renewal of it.
QCoro::Task<QList<Result<QJsonObject>>> batchRequestsWithRenewal(QString api, std::shared_ptr<OperationToken> token,
                                                                 QList<BatchRequestPart> parts)
{
    // Awaited before the first POST; its value is not used, as the lambda below asks held() again
    // for each chunk. The lambda's copy of the pointer keeps the token alive meanwhile.
    auto reading = token->current();
    co_await reading;
    auto sending = batchRequests(api, parts, [token]() { return token->held(); });
    QList<Result<QJsonObject>> results = co_await sending;
    QList<qsizetype> refused;
    // Only positions with an unauthorized failure are collected, so requests that succeeded or
    // failed for another reason are not carried out twice.
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (isUnauthorized(results.at(i)))
            refused << i;
    }
    if (refused.isEmpty())
        co_return results;
    auto renewing = token->renewAfterRefusal();
    const bool renewed = co_await renewing;
    // Without a new token a resend would meet the same refusal, so the first results stand, with
    // their unauthorized failures.
    if (!renewed)
        co_return results;
    QList<BatchRequestPart> again;
    for (qsizetype index : refused)
        again << parts.at(index);
    auto resending = batchRequests(api, again, [token]() { return token->held(); });
    const QList<Result<QJsonObject>> second = co_await resending;
    // Answer k of the second round replaces the result at refused position k: with refused 1 and
    // 4, second.at(1) goes to results[4]. A part refused again keeps that failure, as there is no
    // third round.
    for (qsizetype k = 0; k < refused.size(); ++k)
        results[refused.at(k)] = second.at(k);
    co_return results;
}

} // namespace quorin
