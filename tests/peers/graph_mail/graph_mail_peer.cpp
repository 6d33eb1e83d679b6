#include "tests/peers/graph_mail/graph_mail_peer.h"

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

QByteArray headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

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

QStringList decodedSegments(const QString &encodedPath)
{
    QStringList segments;
    for (const QString &segment : encodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments << QUrl::fromPercentEncoding(segment.toLatin1());
    return segments;
}

bool isServiceTime(const QString &text)
{
    return text.endsWith(QLatin1Char('Z')) && QDateTime::fromString(text, Qt::ISODateWithMs).isValid();
}

// One clause of the filters this mailbox understands; false when the text is none of them.
struct Filter {
    std::optional<QString> conversationId;
    std::optional<bool> isRead;
    std::optional<QString> flagStatus;
    std::optional<QDateTime> receivedFrom;
    std::optional<QDateTime> receivedBefore;

    bool matches(const QJsonObject &message) const
    {
        if (conversationId && message.value("conversationId").toString() != *conversationId)
            return false;
        if (isRead && message.value("isRead").toBool() != *isRead)
            return false;
        if (flagStatus && message.value("flag").toObject().value("flagStatus").toString() != *flagStatus)
            return false;
        const QDateTime received = QDateTime::fromString(message.value("receivedDateTime").toString(), Qt::ISODateWithMs);
        if (receivedFrom && received < *receivedFrom)
            return false;
        if (receivedBefore && received >= *receivedBefore)
            return false;
        return true;
    }
};

std::optional<Filter> parseFilter(const QString &text)
{
    static const QRegularExpression conversation(QStringLiteral("conversationId eq '((?:[^']|'')*)'"));
    static const QRegularExpression read(QStringLiteral("isRead eq (true|false)"));
    static const QRegularExpression flag(QStringLiteral("flag/flagStatus eq '(\\w+)'"));
    static const QRegularExpression time(QStringLiteral("ReceivedDateTime (ge|lt) (\\S+)"));
    static const QRegularExpression conjunction(QStringLiteral("\\s+and\\s+"));
    Filter filter;
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    const auto anchored = QRegularExpression::AnchorAtOffsetMatchOption;
    while (at < trimmed.size()) {
        if (at > 0) {
            const QRegularExpressionMatch joined = conjunction.match(trimmed, at, QRegularExpression::NormalMatch, anchored);
            if (!joined.hasMatch())
                return std::nullopt;
            at = joined.capturedEnd();
        }
        QRegularExpressionMatch match;
        if ((match = conversation.match(trimmed, at, QRegularExpression::NormalMatch, anchored)).hasMatch()) {
            filter.conversationId = match.captured(1).replace(QLatin1String("''"), QLatin1String("'"));
        } else if ((match = read.match(trimmed, at, QRegularExpression::NormalMatch, anchored)).hasMatch()) {
            filter.isRead = match.captured(1) == QLatin1String("true");
        } else if ((match = flag.match(trimmed, at, QRegularExpression::NormalMatch, anchored)).hasMatch()) {
            filter.flagStatus = match.captured(1);
        } else if ((match = time.match(trimmed, at, QRegularExpression::NormalMatch, anchored)).hasMatch()) {
            if (!isServiceTime(match.captured(2)))
                return std::nullopt;
            const QDateTime value = QDateTime::fromString(match.captured(2), Qt::ISODateWithMs);
            if (match.captured(1) == QLatin1String("ge"))
                filter.receivedFrom = value;
            else
                filter.receivedBefore = value;
        } else {
            return std::nullopt;
        }
        at = match.capturedEnd();
    }
    return filter;
}

// Graph takes a file in one request only under 3 MB; larger ones need an upload session.
constexpr qsizetype kInlineAttachmentLimit = 3 * 1024 * 1024;
// An upload session's pieces are multiples of 320 KiB, the last one excepted, each at most 60 MiB.
constexpr qsizetype kUploadPieceUnit = 320 * 1024;
constexpr qsizetype kUploadPieceLimit = 60 * 1024 * 1024;

// A fileAttachment of a request body that Graph refuses: too large to go inline, or
// carrying an id of the caller's (Graph names attachments itself).
std::optional<QString> refusedAttachment(const QJsonObject &attachment)
{
    if (attachment.contains("id"))
        return QStringLiteral("ErrorInvalidIdMalformed");
    const QByteArray bytes = QByteArray::fromBase64(attachment.value("contentBytes").toString().toLatin1());
    if (bytes.size() >= kInlineAttachmentLimit)
        return QStringLiteral("ErrorAttachmentSizeShouldNotBeLessThanMinimumSize");
    return std::nullopt;
}

} // namespace

GraphMailPeer::GraphMailPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        const QString path = request.url().path(QUrl::FullyEncoded);
        if (path.startsWith(QLatin1String("/upload/"))) {
            const Answer reply = uploadPiece(path, request);
            if (reply.json.isEmpty())
                responder.write(static_cast<QHttpServerResponder::StatusCode>(reply.status));
            else
                responder.write(QJsonDocument(reply.json), static_cast<QHttpServerResponder::StatusCode>(reply.status));
            return;
        }
        if (!path.startsWith(QLatin1String("/v1.0/"))) {
            responder.write(QHttpServerResponder::StatusCode::NotFound);
            return;
        }
        const QByteArray authorization = headerValue(request, "Authorization");
        if (path == QLatin1String("/v1.0/$batch") && request.method() == QHttpServerRequest::Method::Post) {
            const int index = int(m_batchSizes.size());
            m_batchBodies << request.body();
            const QJsonArray parts = QJsonDocument::fromJson(request.body()).object().value("requests").toArray();
            m_batchSizes << int(parts.size());
            if (authorization != "Bearer " + m_token.toUtf8() || m_token.isEmpty()) {
                responder.write(QJsonDocument(error(401, "InvalidAuthenticationToken").json),
                                QHttpServerResponder::StatusCode::Unauthorized);
                return;
            }
            if (parts.isEmpty() || parts.size() > 20 || headerValue(request, "Content-Type") != "application/json") {
                responder.write(QJsonDocument(error(400, "BadRequest").json), QHttpServerResponder::StatusCode::BadRequest);
                return;
            }
            if (m_refusedBatches.contains(index)) {
                const int status = m_refusedBatches.value(index);
                responder.write(QJsonDocument(error(status, "TooManyRequests").json),
                                static_cast<QHttpServerResponder::StatusCode>(status));
                return;
            }
            if (m_garbledBatches.contains(index)) {
                responder.write(QByteArray("<html>busy</html>"), "text/html");
                return;
            }
            for (const QJsonValue &value : parts) {
                if (const auto refusal = service_api::checkGraphBatchUrl(value.toObject().value("url").toString())) {
                    m_refusals << refusal->reason;
                    responder.write(QJsonDocument(refusal->body), QHttpServerResponder::StatusCode::BadRequest);
                    return;
                }
            }
            QJsonArray responses;
            for (const QJsonValue &value : parts) {
                const QJsonObject inner = value.toObject();
                const QString target = inner.value("url").toString();
                const qsizetype question = target.indexOf(QLatin1Char('?'));
                Request part;
                part.batch = index;
                part.partId = inner.value("id").toString();
                part.method = inner.value("method").toString();
                part.segments = decodedSegments(question < 0 ? target : target.left(question));
                part.query = QUrlQuery(question < 0 ? QString() : target.mid(question + 1));
                part.body = inner.value("body").toObject();
                part.headers = inner.value("headers").toObject();
                part.authorization = authorization;
                const auto refusal = service_api::checkGraphRequest(part.method, part.segments, part.query, part.body);
                if (refusal)
                    m_refusals << refusal->reason;
                const Answer reply = refusal ? Answer{refusal->status, refusal->body} : answer(part);
                m_requests << part;
                QJsonObject response{{"id", inner.value("id")}, {"status", reply.status}};
                if (!reply.json.isEmpty())
                    response.insert("body", reply.json);
                responses.prepend(response);
            }
            responder.write(QJsonDocument(QJsonObject{{"responses", responses}}));
            return;
        }
        Request received;
        received.method = methodName(request.method());
        received.segments = decodedSegments(path.mid(5));
        received.query = QUrlQuery(request.url());
        received.body = QJsonDocument::fromJson(request.body()).object();
        received.authorization = authorization;
        received.contentType = headerValue(request, "Content-Type");
        const auto refusal = service_api::checkGraphRequest(received.method, received.segments, received.query, received.body);
        if (refusal)
            m_refusals << refusal->reason;
        const Answer reply = refusal ? Answer{refusal->status, refusal->body} : answer(received);
        m_requests << received;
        if (reply.json.isEmpty()) {
            responder.write(static_cast<QHttpServerResponder::StatusCode>(reply.status));
            return;
        }
        responder.write(QJsonDocument(reply.json), static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the Graph mail peer cannot listen");
}

GraphMailPeer::~GraphMailPeer() = default;

QUrl GraphMailPeer::graphRoot() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/v1.0").arg(m_port));
}

void GraphMailPeer::setMessages(const QJsonArray &messages)
{
    m_messages = messages;
}

QJsonArray GraphMailPeer::messages() const
{
    return m_messages;
}

void GraphMailPeer::clear()
{
    m_requests.clear();
    m_batchSizes.clear();
    m_batchBodies.clear();
}

GraphMailPeer::Answer GraphMailPeer::error(int status, const QString &code)
{
    return {status, QJsonObject{{"error", QJsonObject{{"code", code}, {"message", code}}}}};
}

QString GraphMailPeer::folderIdOf(const QString &name) const
{
    for (const QJsonValue &value : m_folders) {
        const QJsonObject folder = value.toObject();
        if (folder.value("id").toString() == name || folder.value("wellKnownName").toString() == name)
            return folder.value("id").toString();
    }
    return {};
}

qsizetype GraphMailPeer::indexOf(const QString &messageId) const
{
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        if (m_messages.at(i).toObject().value("id").toString() == messageId)
            return i;
    }
    return -1;
}

GraphMailPeer::Answer GraphMailPeer::listing(const Request &request, const QString &folder)
{
    const std::optional<Filter> filter = parseFilter(request.query.queryItemValue("$filter", QUrl::FullyDecoded));
    if (!filter)
        return error(400, "BadRequest");
    if (filter->conversationId && m_failures.contains(*filter->conversationId))
        return error(m_failures.value(*filter->conversationId), "ErrorThrottled");
    const QString search = request.query.queryItemValue("$search", QUrl::FullyDecoded);
    if (!search.isEmpty() && (search.size() < 2 || !search.startsWith(QLatin1Char('"')) || !search.endsWith(QLatin1Char('"'))))
        return error(400, "BadRequest");
    // A search of messages takes no filter, no order and no skip (its pages go on by a
    // skip token).
    const bool searching = request.query.hasQueryItem("$search");
    if (searching
        && (request.query.hasQueryItem("$filter") || request.query.hasQueryItem("$orderby") || request.query.hasQueryItem("$skip"))) {
        m_refusals << QStringLiteral("a search takes no $filter, $orderby or $skip");
        return error(400, "BadRequest");
    }
    QString needle = search.mid(1, search.size() - 2);
    needle.replace(QLatin1String("\\\""), QLatin1String("\"")).replace(QLatin1String("\\\\"), QLatin1String("\\"));
    QJsonArray matching;
    for (const QJsonValue &value : m_messages) {
        const QJsonObject message = value.toObject();
        if (!folder.isEmpty() && message.value("parentFolderId").toString() != folder)
            continue;
        if (!filter->matches(message))
            continue;
        // Without a property named, a search looks at the sender, the subject and the body.
        const QJsonObject sender = message.value("from").toObject().value("emailAddress").toObject();
        const QStringList searched{message.value("subject").toString(), sender.value("name").toString(),
                                   sender.value("address").toString(),
                                   message.value("body").toObject().value("content").toString()};
        if (!needle.isEmpty() && std::none_of(searched.begin(), searched.end(), [&needle](const QString &text) {
                return text.contains(needle, Qt::CaseInsensitive);
            }))
            continue;
        matching.append(message);
    }
    const int top = request.query.queryItemValue("$top").toInt();
    const int size = top > 0 ? top : (m_pageSize > 0 ? m_pageSize : 10);
    const QString skipKey = searching ? QStringLiteral("$skiptoken") : QStringLiteral("$skip");
    const int skip = request.query.queryItemValue(skipKey).toInt();
    QJsonArray page;
    for (int i = skip; i < matching.size() && i < skip + size; ++i)
        page.append(matching.at(i));
    QJsonObject body{{"value", page}};
    if (skip + size < matching.size()) {
        QString link = graphRoot().toString();
        for (const QString &segment : request.segments)
            link += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
        QUrlQuery query(request.query);
        query.removeAllQueryItems(skipKey);
        query.addQueryItem(skipKey, QString::number(skip + size));
        link += QLatin1Char('?') + query.query(QUrl::FullyEncoded);
        if (skip == 0 && !m_foreignLink.isEmpty())
            link = m_foreignLink;
        body.insert("@odata.nextLink", link);
    }
    return {200, body};
}

GraphMailPeer::Answer GraphMailPeer::subscription(const Request &request)
{
    const QStringList &s = request.segments;
    const QString &method = request.method;
    const auto expiresWell = [](const QJsonValue &value) {
        const QString text = value.toString();
        const QDateTime expiry = QDateTime::fromString(text, Qt::ISODateWithMs);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return isServiceTime(text) && expiry > now && expiry <= now.addSecs(10080 * 60);
    };
    if (s.size() == 1 && method == QLatin1String("GET")) {
        if (!m_subscriptionListing.isEmpty())
            return {200, QJsonDocument::fromJson(m_subscriptionListing).object()};
        QJsonArray value;
        for (const QJsonObject &subscription : m_subscriptions)
            value.append(subscription);
        return {200, QJsonObject{{"value", value}}};
    }
    if (s.size() == 1 && method == QLatin1String("POST")) {
        const QJsonObject &body = request.body;
        if (body.value("changeType").toString() != QLatin1String("created,updated,deleted")
            || body.value("resource").toString() != QLatin1String("me/messages")
            || !QUrl(body.value("notificationUrl").toString()).isValid() || body.value("notificationUrl").toString().isEmpty()
            || body.value("notificationQueryOptions").toString().isEmpty() || !expiresWell(body.value("expirationDateTime")))
            return error(400, "InvalidRequest");
        QJsonObject created = body;
        created.insert("id", QStringLiteral("subscription-%1").arg(++m_created));
        m_subscriptions << created;
        return {201, created};
    }
    qsizetype at = -1;
    for (qsizetype i = 0; s.size() == 2 && i < m_subscriptions.size(); ++i) {
        if (m_subscriptions.at(i).value("id").toString() == s.at(1))
            at = i;
    }
    if (at < 0)
        return error(404, "ResourceNotFound");
    if (method == QLatin1String("PATCH")) {
        if (!expiresWell(request.body.value("expirationDateTime")))
            return error(400, "InvalidRequest");
        m_subscriptions[at].insert("expirationDateTime", request.body.value("expirationDateTime"));
        return {200, m_subscriptions.at(at)};
    }
    if (method == QLatin1String("DELETE")) {
        m_subscriptions.removeAt(at);
        return {204, {}};
    }
    return error(405, "MethodNotAllowed");
}

GraphMailPeer::Answer GraphMailPeer::attachmentChange(const Request &request, qsizetype at)
{
    const QStringList &s = request.segments;
    QJsonObject message = m_messages.at(at).toObject();
    QJsonArray attachments = message.value("attachments").toArray();
    if (s.size() == 4 && request.method == QLatin1String("POST")) {
        if (const auto code = refusedAttachment(request.body)) {
            m_refusals << *code;
            return error(400, *code);
        }
        QJsonObject attachment = request.body;
        const QByteArray bytes = QByteArray::fromBase64(attachment.value("contentBytes").toString().toLatin1());
        attachment.insert("id", QStringLiteral("attachment-%1").arg(++m_created));
        attachment.insert("size", bytes.size() + 200); // Graph counts the item, not only the file
        attachments.append(attachment);
        message.insert("attachments", attachments);
        message.insert("hasAttachments", true);
        m_messages.replace(at, message);
        return {201, attachment};
    }
    if (s.size() == 5 && s.at(4) == QLatin1String("createUploadSession") && request.method == QLatin1String("POST")) {
        const QJsonObject item = request.body.value("AttachmentItem").toObject();
        if (item.value("attachmentType").toString() != QLatin1String("file") || item.value("name").toString().isEmpty()
            || item.value("size").toInteger() <= 0) {
            m_refusals << QStringLiteral("an upload session needs a file's name and size");
            return error(400, "ErrorInvalidRequest");
        }
        UploadSession session;
        session.messageId = message.value("id").toString();
        session.item = item;
        const QString key = QStringLiteral("session-%1").arg(++m_created);
        m_uploads.insert(key, session);
        const QString url = QStringLiteral("http://127.0.0.1:%1/upload/%2").arg(m_port).arg(key);
        return {201, QJsonObject{{"uploadUrl", url}, {"nextExpectedRanges", QJsonArray{"0-"}},
                                 {"expirationDateTime", QDateTime::currentDateTimeUtc().addSecs(900).toString(Qt::ISODate)}}};
    }
    if (s.size() == 5 && request.method == QLatin1String("DELETE")) {
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            if (attachments.at(i).toObject().value("id").toString() == s.at(4)) {
                attachments.removeAt(i);
                message.insert("attachments", attachments);
                m_messages.replace(at, message);
                return {204, {}};
            }
        }
        return error(404, "ErrorItemNotFound");
    }
    return error(405, "MethodNotAllowed");
}

GraphMailPeer::Answer GraphMailPeer::uploadPiece(const QString &path, const QHttpServerRequest &request)
{
    const QString key = path.mid(int(qstrlen("/upload/")));
    const auto session = m_uploads.find(key);
    const auto refuse = [this](int status, const QString &code) {
        m_refusals << code;
        return error(status, code);
    };
    if (session == m_uploads.end() || request.method() != QHttpServerRequest::Method::Put)
        return refuse(404, "ItemNotFound");
    // The session's address is its credential: Graph answers 401 to a request that also
    // carries a token.
    if (!headerValue(request, "Authorization").isEmpty())
        return refuse(401, "InvalidAuthenticationToken");
    static const QRegularExpression rangePattern(QStringLiteral(R"(^bytes (\d+)-(\d+)/(\d+)$)"));
    const auto range = rangePattern.match(QString::fromLatin1(headerValue(request, "Content-Range")));
    const QByteArray piece = request.body();
    const qint64 total = session->item.value("size").toInteger();
    if (!range.hasMatch())
        return refuse(400, "InvalidContentRange");
    const qint64 from = range.captured(1).toLongLong();
    const qint64 to = range.captured(2).toLongLong();
    const bool last = to + 1 == total;
    if (range.captured(3).toLongLong() != total || from != session->received.size() || to - from + 1 != piece.size()
        || piece.size() > kUploadPieceLimit || (!last && piece.size() % kUploadPieceUnit != 0))
        return refuse(416, "InvalidRange");
    session->received += piece;
    if (!last)
        return {200, QJsonObject{{"nextExpectedRanges", QJsonArray{QStringLiteral("%1-").arg(session->received.size())}}}};
    const qsizetype at = indexOf(session->messageId);
    if (at >= 0) {
        QJsonObject message = m_messages.at(at).toObject();
        QJsonArray attachments = message.value("attachments").toArray();
        QJsonObject attachment = session->item;
        attachment.remove("attachmentType");
        attachment.insert("@odata.type", "#microsoft.graph.fileAttachment");
        attachment.insert("id", QStringLiteral("attachment-%1").arg(++m_created));
        attachment.insert("contentBytes", QString::fromLatin1(session->received.toBase64()));
        attachments.append(attachment);
        message.insert("attachments", attachments);
        message.insert("hasAttachments", true);
        m_messages.replace(at, message);
    }
    m_uploads.erase(session);
    return {201, {}};
}

GraphMailPeer::Answer GraphMailPeer::answer(Request &request)
{
    if (request.authorization != "Bearer " + m_token.toUtf8() || m_token.isEmpty())
        return error(401, "InvalidAuthenticationToken");
    const QStringList &s = request.segments;
    const QString &method = request.method;
    if (s.value(0) == QLatin1String("subscriptions"))
        return subscription(request);
    if (s.value(0) != QLatin1String("me"))
        return error(404, "ResourceNotFound");
    if (s.value(1) == QLatin1String("mailFolders")) {
        if (s.size() < 3)
            return {200, QJsonObject{{"value", m_folders}}};
        const QString folderId = folderIdOf(s.at(2));
        if (m_failures.contains(s.at(2)))
            return error(m_failures.value(s.at(2)), "ErrorAccessDenied");
        if (folderId.isEmpty())
            return error(404, "ErrorItemNotFound");
        if (s.size() == 3 && method == QLatin1String("GET")) {
            for (const QJsonValue &value : m_folders) {
                if (value.toObject().value("id").toString() == folderId)
                    return {200, value.toObject()};
            }
        }
        if (s.size() == 4 && s.at(3) == QLatin1String("messages") && method == QLatin1String("GET"))
            return listing(request, folderId);
        return error(404, "ResourceNotFound");
    }
    if (s.value(1) != QLatin1String("messages"))
        return error(404, "ResourceNotFound");
    if (s.size() == 2 && method == QLatin1String("GET"))
        return listing(request, {});
    if (s.size() == 2 && method == QLatin1String("POST")) {
        for (const QJsonValue &attachment : request.body.value("attachments").toArray()) {
            if (const auto code = refusedAttachment(attachment.toObject())) {
                m_refusals << *code;
                return error(400, *code);
            }
        }
        QJsonObject created = request.body;
        created.insert("id", QStringLiteral("created-%1").arg(++m_created));
        // A message of its own starts a conversation of its own.
        created.insert("conversationId", QStringLiteral("conversation-created-%1").arg(m_created));
        created.insert("isDraft", true);
        created.insert("parentFolderId", folderIdOf(QStringLiteral("drafts")));
        m_messages.append(created);
        return {m_createStatus, created};
    }
    const QString id = s.value(2);
    if (m_failures.contains(id))
        return error(m_failures.value(id), "ErrorItemNotFound");
    const qsizetype at = indexOf(id);
    if (at < 0)
        return error(404, "ErrorItemNotFound");
    QJsonObject message = m_messages.at(at).toObject();
    if (s.size() == 3 && method == QLatin1String("GET")) {
        if (m_readFailures.contains(id))
            return error(m_readFailures.value(id), "ServiceUnavailable");
        return {200, message};
    }
    if (s.size() == 4 && s.at(3) == QLatin1String("attachments") && method == QLatin1String("GET"))
        return {200, QJsonObject{{"value", message.value("attachments").toArray()}}};
    if (s.value(3) == QLatin1String("attachments") && method != QLatin1String("GET"))
        return attachmentChange(request, at);
    if (s.size() == 4 && s.at(3) == QLatin1String("createReply") && method == QLatin1String("POST")) {
        // The reply draft: in the answered message's conversation, to its sender.
        QJsonObject reply{{"id", QStringLiteral("reply-%1").arg(++m_created)},
                          {"conversationId", message.value("conversationId")},
                          {"subject", QString(QStringLiteral("RE: ") + message.value("subject").toString())},
                          {"isDraft", true},
                          {"parentFolderId", folderIdOf(QStringLiteral("drafts"))},
                          {"toRecipients", QJsonArray{message.value("from")}},
                          {"body", QJsonObject{{"contentType", "html"}, {"content", "<div>quoted</div>"}}}};
        m_messages.append(reply);
        return {201, reply};
    }
    if (s.size() == 3 && method == QLatin1String("PATCH")) {
        // A message's attachments are no property an update sets.
        if (request.body.contains("attachments")) {
            m_refusals << QStringLiteral("attachments are not updatable");
            return error(400, "ErrorInvalidPropertyRequest");
        }
        // What a mail says and whom it goes to change only while it is a draft.
        static const QStringList draftOnly{"body", "subject", "toRecipients", "ccRecipients", "bccRecipients", "from"};
        if (!message.value("isDraft").toBool()) {
            for (const QString &key : draftOnly) {
                if (request.body.contains(key)) {
                    m_refusals << QStringLiteral("%1 of a sent message is not updatable").arg(key);
                    return error(400, "ErrorInvalidPropertyRequest");
                }
            }
        }
        for (auto it = request.body.begin(); it != request.body.end(); ++it)
            message.insert(it.key(), it.value());
        m_messages.replace(at, message);
        return {200, message};
    }
    if (s.size() == 3 && method == QLatin1String("DELETE")) {
        // Graph's DELETE moves a message to Deleted Items; only one already there leaves
        // the mailbox's view (for the recoverable items). "permanentDelete" removes it.
        const QString deleted = folderIdOf(QStringLiteral("deleteditems"));
        if (deleted.isEmpty() || message.value("parentFolderId").toString() == deleted) {
            m_messages.removeAt(at);
        } else {
            message.insert("parentFolderId", deleted);
            m_messages.replace(at, message);
        }
        return {204, {}};
    }
    if (s.size() == 4 && method == QLatin1String("POST")) {
        if (s.at(3) == QLatin1String("move")) {
            const QString folder = folderIdOf(request.body.value("destinationId").toString());
            if (folder.isEmpty())
                return error(400, "ErrorInvalidIdMalformed");
            message.insert("parentFolderId", folder);
            m_messages.replace(at, message);
            return {201, message};
        }
        if (s.at(3) == QLatin1String("permanentDelete")) {
            m_messages.removeAt(at);
            return {204, {}};
        }
        if (s.at(3) == QLatin1String("send")) {
            // Only a draft is sent.
            if (!message.value("isDraft").toBool()) {
                m_refusals << QStringLiteral("send of a message that is no draft");
                return error(400, "ErrorInvalidRequest");
            }
            message.insert("isDraft", false);
            message.insert("parentFolderId", folderIdOf(QStringLiteral("sentitems")));
            m_messages.replace(at, message);
            return {202, {}};
        }
    }
    return error(404, "ResourceNotFound");
}

} // namespace quorin::test
