/*
 * Accepts multipart batch POSTs on a loopback port, takes them apart strictly and answers each
 * inner GET from the JSON stored in m_resources. handle() checks the outer headers first, then the
 * framing, then each part, and the first failure there refuses the whole POST through refuse(). An
 * inner request the service would reject does not fail the POST: its refusal travels with the part
 * and becomes that part's answer. Only fully parsed POSTs reach m_posts.
 */
#include "tests/peers/google_batch/google_batch_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

namespace quorin::test {

namespace {

// Clients must use exactly this boundary, since the Content-Type header and the body framing are
// both compared with it.
constexpr char kBoundary[] = "batch_boundary";

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray errorJson(int code, const char *message, const char *status)
{
    const QJsonObject error{{"code", code}, {"message", QString::fromLatin1(message)}, {"status", QString::fromLatin1(status)}};
    return QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact);
}

} // namespace

GoogleBatchPeer::GoogleBatchPeer(QObject *parent) : QObject(parent), m_server(std::make_unique<QHttpServer>())
{
    // The name serves twice in handle(): its first segment picks the service to check against, and
    // the whole of it is the path prefix inner requests need.
    for (const char *api : {"gmail/v1", "calendar/v3"}) {
        const QString name = QString::fromLatin1(api);
        m_server->route(QStringLiteral("/batch/") + name, QHttpServerRequest::Method::Post,
                        [this, name](const QHttpServerRequest &request) { return handle(name, request); });
    }
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    m_clock.start();
}

GoogleBatchPeer::~GoogleBatchPeer() = default;

QUrl GoogleBatchPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

// For 401 the client sees a fixed message, while the specific reason is kept in m_lastProblem.
// Other statuses send the reason itself.
QHttpServerResponse GoogleBatchPeer::refuse(int status, const QString &problem)
{
    m_lastProblem = problem;
    const QByteArray body = status == 401 ? errorJson(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED")
                                          : errorJson(status, problem.toUtf8().constData(), "INVALID_ARGUMENT");
    return QHttpServerResponse("application/json; charset=UTF-8", body,
                               static_cast<QHttpServerResponse::StatusCode>(status));
}

QHttpServerResponse GoogleBatchPeer::handle(const QString &api, const QHttpServerRequest &request)
{
    // Counted before any check, so the number given to refusePost counts refused POSTs as well.
    const int number = ++m_postCount;
    ReceivedPost post;
    post.api = api;
    post.atMs = m_clock.elapsed();

    const QByteArray body = request.body();
    // The empty test matters: without it, a peer with no token set would accept a bare "Bearer "
    // header.
    if (headerValue(request, "Authorization") != "Bearer " + m_token.toUtf8() || m_token.isEmpty())
        return refuse(401, QStringLiteral("wrong Authorization header"));
    if (m_refusedPosts.contains(number))
        return refuse(401, QStringLiteral("token revoked for POST %1").arg(number));
    // A Host other than the one the URL names reaches another site of Google's front end,
    // which knows no batch endpoint.
    if (headerValue(request, "Host") != "127.0.0.1:" + QByteArray::number(m_port))
        return refuse(404, QStringLiteral("wrong Host header: ") + QString::fromLatin1(headerValue(request, "Host")));
    if (headerValue(request, "Content-Type") != QByteArray("multipart/mixed; boundary=") + kBoundary)
        return refuse(400, QStringLiteral("wrong Content-Type"));
    if (headerValue(request, "Content-Length") != QByteArray::number(body.size()))
        return refuse(400, QStringLiteral("Content-Length does not match the body"));

    // RFC 2046: "--boundary" CRLF part (CRLF "--boundary" CRLF part)* CRLF "--boundary--".
    const QByteArray open = QByteArray("--") + kBoundary + "\r\n";
    const QByteArray close = QByteArray("\r\n--") + kBoundary + "--";
    // One CRLF after the closing delimiter is tolerated, but no other trailing text.
    if (!body.startsWith(open) || !(body.endsWith(close) || body.endsWith(QByteArray(close + "\r\n"))))
        return refuse(400, QStringLiteral("the multipart body is not delimited by the boundary"));
    const qsizetype end = body.lastIndexOf(close);
    const QByteArray inner = body.mid(open.size(), end - open.size());
    QList<QByteArray> parts;
    const QByteArray delimiter = QByteArray("\r\n--") + kBoundary + "\r\n";
    qsizetype from = 0;
    while (true) {
        // The CRLF before a boundary belongs to the delimiter and not to the part, so it is cut
        // off here. When no delimiter follows, length -1 takes the rest as the last part.
        const qsizetype next = inner.indexOf(delimiter, from);
        parts << inner.mid(from, next < 0 ? -1 : next - from);
        if (next < 0)
            break;
        from = next + delimiter.size();
    }
    if (parts.size() > 100)
        return refuse(400, QStringLiteral("more than 100 parts"));

    for (const QByteArray &raw : parts) {
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return refuse(400, QStringLiteral("a part has no blank line after its headers"));
        ReceivedPart part;
        // Splitting at the line feed leaves a carriage return on each line but the last, whose
        // CRLF is part of the blank-line marker; the next line strips it.
        for (const QByteArray &line : raw.left(headEnd).split('\n')) {
            const QByteArray clean = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = clean.indexOf(':');
            // Refuses both a line without a colon (-1) and one with an empty name (0).
            if (colon <= 0)
                return refuse(400, QStringLiteral("bad part header line"));
            const QByteArray name = clean.left(colon).trimmed().toLower();
            const QString value = QString::fromUtf8(clean.mid(colon + 1).trimmed());
            if (name == "content-type")
                part.contentType = value;
            else if (name == "content-id")
                part.contentId = value;
            else if (name == "content-transfer-encoding")
                part.transferEncoding = value;
            else
                return refuse(400, QStringLiteral("unexpected part header ") + QString::fromLatin1(name));
        }
        if (part.contentType != QLatin1String("application/http"))
            return refuse(400, QStringLiteral("part Content-Type must be application/http"));
        if (!part.contentId.startsWith(QLatin1Char('<')) || !part.contentId.endsWith(QLatin1Char('>')))
            return refuse(400, QStringLiteral("part Content-ID must be in angle brackets"));
        // The ID is kept without brackets, "<a1>" as "a1", so the answer can put its prefix inside
        // them.
        part.contentId = part.contentId.mid(1, part.contentId.size() - 2);
        if (part.transferEncoding && *part.transferEncoding != QLatin1String("binary"))
            return refuse(400, QStringLiteral("unknown transfer encoding"));

        // The inner request: its request line, then the end of its (empty) header section.
        const QByteArray message = raw.mid(headEnd + 4);
        // On the wire the request line is followed by two CRLFs. The delimiter has already taken
        // the second, so a correct message still ends with one, and a client that sent a single
        // CRLF is caught here.
        if (!message.endsWith("\r\n"))
            return refuse(400, QStringLiteral("the inner request does not end its header section"));
        const QList<QByteArray> requestLine = message.chopped(2).split(' ');
        // The HTTP version may be left out, giving two words instead of three. A CRLF inside the
        // message would mean inner headers or a body, which are refused.
        if (requestLine.size() < 2 || requestLine.size() > 3 || message.chopped(2).contains("\r\n"))
            return refuse(400, QStringLiteral("bad inner request line"));
        part.method = QString::fromLatin1(requestLine.at(0));
        part.path = QString::fromUtf8(requestLine.at(1));
        const qsizetype question = part.path.indexOf(QLatin1Char('?'));
        // For "gmail/v1" the service is "gmail". The path and query are split at the first "?",
        // and a path without one is checked with an empty query.
        part.refusal = service_api::checkGoogle(api.section(QLatin1Char('/'), 0, 0), part.method,
                                                part.path.left(question < 0 ? part.path.size() : question),
                                                QUrlQuery(question < 0 ? QString() : part.path.mid(question + 1)), {}, {});
        post.parts << part;
    }
    // Reached only when every part parsed, so tests never see a half-read POST; clearing the
    // problem makes lastProblem() speak of the latest POST alone.
    m_posts << post;
    m_lastProblem.clear();

    // Answer out of order, under a boundary of the peer's own.
    const QByteArray answerBoundary = "batch_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray answer;
    // Reversed on a copy, so the recorded post keeps the order sent. A client that matches answers
    // by position instead of Content-ID gets the wrong ones.
    QList<ReceivedPart> reversed = post.parts;
    std::reverse(reversed.begin(), reversed.end());
    for (const ReceivedPart &part : reversed) {
        answer += "--" + answerBoundary + "\r\n";
        answer += "Content-Type: application/http\r\n";
        answer += "Content-ID: <response-" + part.contentId.toUtf8() + ">\r\n\r\n";
        // An inner path must lie under the API of the endpoint it was posted to: one starting
        // "/calendar/v3/" in a "gmail/v1" batch is not answered from the fixtures.
        const bool apiPath = part.path.startsWith(QLatin1Char('/') + api + QLatin1Char('/'));
        // The service's own refusal takes precedence over the method and path check, and the
        // fixture lookup comes last.
        if (part.refusal) {
            answer += QByteArray("HTTP/1.1 ") + QByteArray::number(part.refusal->status)
                      + " Refused\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
            answer += QJsonDocument(part.refusal->body).toJson(QJsonDocument::Compact) + "\r\n";
        } else if (part.method != QLatin1String("GET") || !apiPath) {
            answer += "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
            answer += errorJson(400, "Invalid inner request.", "INVALID_ARGUMENT") + "\r\n";
        } else if (const auto found = m_resources.constFind(part.path); found != m_resources.constEnd()) {
            // The lookup key is the inner path with its query exactly as sent, so different
            // parameter order or escaping misses the fixture and gives 404.
            answer += "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
            answer += QJsonDocument(*found).toJson(QJsonDocument::Indented) + "\r\n";
        } else {
            answer += "HTTP/1.1 404 Not Found\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
            answer += errorJson(404, "Requested entity was not found.", "NOT_FOUND") + "\r\n";
        }
    }
    // The CRLF that ends the previous part doubles as the one that must precede this closing
    // delimiter.
    answer += "--" + answerBoundary + "--\r\n";
    return QHttpServerResponse("multipart/mixed; boundary=" + answerBoundary, answer);
}

} // namespace quorin::test
