// GMime (GLib) comes before any Qt header: GLib's "signals" member clashes with Qt's macro.
#include <gmime/gmime.h>

#include "tests/peers/gmail/gmail_peer.h"

#include "tests/peers/service_api/service_api.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTcpSocket>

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

QJsonObject errorBody(int status, const QString &message)
{
    return QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}}}};
}

QString headerOf(const QJsonObject &message, const QString &name)
{
    for (const QJsonValue &header : message.value("payload").toObject().value("headers").toArray()) {
        if (header.toObject().value("name").toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toObject().value("value").toString();
    }
    return {};
}

// The decoded text of every body part of a message.
QString bodyTextOf(const QJsonObject &part)
{
    QString text = QString::fromUtf8(QByteArray::fromBase64(part.value("body").toObject().value("data").toString().toLatin1(),
                                                            QByteArray::Base64UrlEncoding));
    for (const QJsonValue &child : part.value("parts").toArray())
        text += QLatin1Char(' ') + bodyTextOf(child.toObject());
    return text;
}

// Gmail's search of one message: each term (a word or a "quoted phrase", optionally tied
// to "from:", "to:" or "subject:") must occur, ignoring case; "after:" and "before:" take
// epoch seconds or a y/m/d date and compare with the message's internal date. A term
// Gmail cannot read matches nothing rather than failing the listing, as Gmail does.
bool messageMatchesQuery(const QJsonObject &message, const QString &q)
{
    static const QRegularExpression term(QStringLiteral(R"re((?:(\w+):)?(?:"([^"]*)"?|(\S+)))re"));
    const QString from = headerOf(message, "From");
    const QString to = headerOf(message, "To") + QLatin1Char(' ') + headerOf(message, "Cc");
    const QString subject = headerOf(message, "Subject");
    const QString body = message.value("snippet").toString() + QLatin1Char(' ') + bodyTextOf(message.value("payload").toObject());
    const qint64 sentAt = message.value("internalDate").toString().toLongLong();
    for (auto it = term.globalMatch(q); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString op = match.captured(1).toLower();
        const QString value = match.hasCaptured(2) ? match.captured(2) : match.captured(3);
        const auto has = [&value](const QString &text) { return text.contains(value, Qt::CaseInsensitive); };
        if (op == QLatin1String("after") || op == QLatin1String("before")) {
            bool number = false;
            qint64 seconds = value.toLongLong(&number);
            if (!number) {
                const QDate date = QDate::fromString(value, QStringLiteral("yyyy/M/d"));
                if (!date.isValid())
                    return false;
                seconds = date.startOfDay(QTimeZone::utc()).toSecsSinceEpoch();
            }
            if (op == QLatin1String("after") ? sentAt / 1000 <= seconds : sentAt / 1000 >= seconds)
                return false;
        } else if (op == QLatin1String("from")) {
            if (!has(from))
                return false;
        } else if (op == QLatin1String("to")) {
            if (!has(to))
                return false;
        } else if (op == QLatin1String("subject")) {
            if (!has(subject))
                return false;
        } else {
            const QString whole = op.isEmpty() ? value : match.captured(0);
            const auto hasWhole = [&whole](const QString &text) { return text.contains(whole, Qt::CaseInsensitive); };
            if (!hasWhole(from) && !hasWhole(to) && !hasWhole(subject) && !hasWhole(body))
                return false;
        }
    }
    return true;
}

bool threadMatchesQuery(const QJsonObject &thread, const QString &q)
{
    if (q.trimmed().isEmpty())
        return true;
    const QJsonArray messages = thread.value("messages").toArray();
    return std::any_of(messages.begin(), messages.end(), [&q](const QJsonValue &message) {
        return messageMatchesQuery(message.toObject(), q);
    });
}

bool threadHasLabels(const QJsonObject &thread, const QStringList &labels)
{
    // A thread is listed under a label when any of its messages carries it.
    for (const QString &label : labels) {
        bool found = false;
        for (const QJsonValue &message : thread.value("messages").toArray()) {
            if (message.toObject().value("labelIds").toArray().contains(label))
                found = true;
        }
        if (!found)
            return false;
    }
    return true;
}


// Gmail's metadata endpoints refuse a request body over 5 MB ("Request payload size
// exceeds the limit: 5242880 bytes"); the upload endpoints take a message up to 35 MB.
constexpr qsizetype kMetadataPayloadLimit = 5242880;
constexpr qsizetype kUploadMessageLimit = 36700160;

// What Gmail reads of a message's MIME text: its headers in order (values decoded), or
// none when the text is no message.
std::optional<QJsonArray> mimeHeaders(const QByteArray &text)
{
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    Q_UNUSED(ready);
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(text.constData(), size_t(text.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return std::nullopt;
    QJsonArray headers;
    GMimeHeaderList *list = g_mime_object_get_header_list(GMIME_OBJECT(message));
    for (int i = 0; i < g_mime_header_list_get_count(list); ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, i);
        const QString name = QString::fromUtf8(g_mime_header_get_name(header));
        // Gmail decodes encoded words; the subject is the one header the tests read decoded.
        QString value = QString::fromUtf8(g_mime_header_get_value(header)).trimmed();
        if (name.compare(QLatin1String("Subject"), Qt::CaseInsensitive) == 0)
            value = QString::fromUtf8(g_mime_message_get_subject(message));
        headers.append(QJsonObject{{"name", name}, {"value", value}});
    }
    g_object_unref(message);
    return headers;
}

QString headerOf(const QJsonArray &headers, const QString &name)
{
    for (const QJsonValue &header : headers) {
        if (header.toObject().value("name").toString().compare(name, Qt::CaseInsensitive) == 0)
            return header.toObject().value("value").toString();
    }
    return {};
}

// A subject without the reply and forward prefixes mail clients put before it.
QString threadSubject(QString subject)
{
    static const QRegularExpression prefix(QStringLiteral(R"(^\s*(re|fwd?|aw|wg)\s*:\s*)"), QRegularExpression::CaseInsensitiveOption);
    while (prefix.match(subject).hasMatch())
        subject.remove(prefix);
    return subject.trimmed().toLower();
}

} // namespace

// The parts of a multipart/related upload, each its headers (lower case) and content.
QList<std::pair<QByteArray, QByteArray>> multipartRelatedParts(const QByteArray &body, const QByteArray &contentType)
{
    QList<std::pair<QByteArray, QByteArray>> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/related") || at < 0)
        return parts;
    QByteArray boundary = contentType.mid(at + 9);
    if (const qsizetype end = boundary.indexOf(';'); end >= 0)
        boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        from += delimiter.size();
        if (body.mid(from, 2) == "--")
            break;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", from);
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), from);
        if (headersEnd < 0 || next < 0 || next < headersEnd)
            return {};
        parts.append({body.mid(from, headersEnd - from).toLower(), body.mid(headersEnd + 4, next - headersEnd - 4)});
        from = next + 2;
    }
    return parts;
}

QString gmailPeerPath(const QStringList &segments)
{
    QString path = QStringLiteral("/gmail/v1/users/me");
    for (const QString &segment : segments)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return path;
}

GmailPeer::GmailPeer() : m_server(std::make_unique<QHttpServer>())
{
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        Request received;
        received.method = request.method() == QHttpServerRequest::Method::Get    ? QStringLiteral("GET")
                          : request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("POST")
                          : request.method() == QHttpServerRequest::Method::Delete ? QStringLiteral("DELETE")
                          : request.method() == QHttpServerRequest::Method::Put    ? QStringLiteral("PUT")
                          : request.method() == QHttpServerRequest::Method::Patch  ? QStringLiteral("PATCH")
                                                                                  : QStringLiteral("OTHER");
        received.body = request.body();
        received.rawPath = request.url().path(QUrl::FullyEncoded);
        received.query = QUrlQuery(request.url());
        received.authorization = headerValue(request, "Authorization");
        received.contentType = headerValue(request, "Content-Type");
        m_requests << received;
        if (const auto refusal = service_api::checkGoogle(QStringLiteral("gmail"), received.method, received.rawPath,
                                                          received.query, received.body, received.contentType)) {
            m_refusals << refusal->reason;
            responder.write(QJsonDocument(refusal->body), static_cast<QHttpServerResponder::StatusCode>(refusal->status));
            return;
        }
        if (m_holdLabels && received.method == QLatin1String("GET") && received.rawPath == gmailPeerPath({"labels"})) {
            m_held.emplace_back(received, std::make_unique<QHttpServerResponder>(std::move(responder)));
            return;
        }
        const Answer reply = answer(received);
        responder.write(QJsonDocument(reply.json), static_cast<QHttpServerResponder::StatusCode>(reply.status));
    });
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the Gmail peer cannot listen");
}

GmailPeer::~GmailPeer() = default;

QUrl GmailPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void GmailPeer::setAccessToken(const QString &token)
{
    m_token = token;
    m_batch.setAccessToken(token);
}

void GmailPeer::addThread(const QJsonObject &thread)
{
    m_threads.append(thread);
    const QString id = thread.value("id").toString();
    if (!m_failures.contains("thread:" + id))
        m_batch.setResource(gmailPeerPath({"threads", id}) + "?format=full", thread);
}

void GmailPeer::storeThread(const QJsonObject &thread)
{
    const QString id = thread.value("id").toString();
    const QString resource = gmailPeerPath({"threads", id}) + "?format=full";
    for (qsizetype i = 0; i < m_threads.size(); ++i) {
        if (m_threads.at(i).toObject().value("id").toString() != id)
            continue;
        // A thread whose last message is gone is gone too, for batch parts as well.
        if (thread.value("messages").toArray().isEmpty()) {
            m_threads.removeAt(i);
            m_batch.removeResource(resource);
        } else {
            m_threads.replace(i, thread);
            if (!m_failures.contains("thread:" + id))
                m_batch.setResource(resource, thread);
        }
        return;
    }
    addThread(thread);
}

std::optional<QJsonObject> GmailPeer::messageById(const QString &id) const
{
    for (const QJsonValue &thread : m_threads) {
        for (const QJsonValue &message : thread.toObject().value("messages").toArray()) {
            if (message.toObject().value("id").toString() == id)
                return message.toObject();
        }
    }
    return std::nullopt;
}

quint64 GmailPeer::record(const QString &kind, const QJsonObject &message, const QStringList &labels)
{
    const QJsonObject named{{"id", message.value("id")}, {"threadId", message.value("threadId")},
                            {"labelIds", message.value("labelIds")}};
    QJsonObject entry{{"message", named}};
    if (!labels.isEmpty())
        entry.insert("labelIds", QJsonArray::fromStringList(labels));
    ++m_historyId;
    m_history.append(QJsonObject{{"id", QString::number(m_historyId)}, {kind, QJsonArray{entry}}});
    return m_historyId;
}

quint64 GmailPeer::addMessage(const QJsonObject &message)
{
    const QString threadId = message.value("threadId").toString();
    QJsonObject thread{{"id", threadId}, {"messages", QJsonArray{}}};
    for (const QJsonValue &known : m_threads) {
        if (known.toObject().value("id").toString() == threadId)
            thread = known.toObject();
    }
    QJsonArray messages = thread.value("messages").toArray();
    messages.append(message);
    thread.insert("messages", messages);
    storeThread(thread);
    return record("messagesAdded", message);
}

quint64 GmailPeer::deleteMessage(const QString &messageId)
{
    const std::optional<QJsonObject> message = messageById(messageId);
    if (!message)
        throw std::runtime_error("the Gmail peer holds no such message");
    QJsonObject thread;
    for (const QJsonValue &known : m_threads) {
        if (known.toObject().value("id") == message->value("threadId"))
            thread = known.toObject();
    }
    QJsonArray kept;
    for (const QJsonValue &other : thread.value("messages").toArray()) {
        if (other.toObject().value("id").toString() != messageId)
            kept.append(other);
    }
    thread.insert("messages", kept);
    storeThread(thread);
    return record("messagesDeleted", *message);
}

quint64 GmailPeer::changeLabels(const QString &messageId, const QStringList &added, const QStringList &removed)
{
    std::optional<QJsonObject> message = messageById(messageId);
    if (!message)
        throw std::runtime_error("the Gmail peer holds no such message");
    QStringList labels;
    for (const QJsonValue &label : message->value("labelIds").toArray())
        labels << label.toString();
    for (const QString &label : added) {
        if (!labels.contains(label))
            labels << label;
    }
    labels.removeIf([&removed](const QString &label) { return removed.contains(label); });
    message->insert("labelIds", QJsonArray::fromStringList(labels));
    QJsonObject thread;
    for (const QJsonValue &known : m_threads) {
        if (known.toObject().value("id") == message->value("threadId"))
            thread = known.toObject();
    }
    QJsonArray messages = thread.value("messages").toArray();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (messages.at(i).toObject().value("id").toString() == messageId)
            messages.replace(i, *message);
    }
    thread.insert("messages", messages);
    storeThread(thread);
    quint64 id = m_historyId;
    if (!added.isEmpty())
        id = record("labelsAdded", *message, added);
    if (!removed.isEmpty())
        id = record("labelsRemoved", *message, removed);
    return id;
}

void GmailPeer::failWatch(int status, const QString &message)
{
    m_failures.insert("watch", Answer{status, errorBody(status, message)});
}

void GmailPeer::failHistory(int status, const QString &message)
{
    m_failures.insert("history", Answer{status, errorBody(status, message)});
}

GmailPeer::Answer GmailPeer::history(const Request &request)
{
    if (m_failures.contains("history"))
        return m_failures.value("history");
    if (request.query.queryItemValue("maxResults") != QLatin1String("500"))
        return {400, errorBody(400, "maxResults must be 500")};
    bool ok = false;
    const quint64 start = request.query.queryItemValue("startHistoryId").toULongLong(&ok);
    if (!ok)
        return {400, errorBody(400, "startHistoryId is required")};
    QJsonArray after;
    for (const QJsonValue &entry : m_history) {
        if (entry.toObject().value("id").toString().toULongLong() > start)
            after.append(entry);
    }
    int offset = 0;
    if (request.query.hasQueryItem("pageToken")) {
        const QString token = request.query.queryItemValue("pageToken", QUrl::FullyDecoded);
        if (!token.startsWith(QLatin1String("history/")))
            return {400, errorBody(400, "unknown page token")};
        offset = token.mid(8).toInt();
    }
    QJsonArray page;
    for (int i = offset; i < after.size() && i < offset + m_historyPageSize; ++i)
        page.append(after.at(i));
    QJsonObject body{{"historyId", QString::number(m_historyId)}};
    if (!page.isEmpty())
        body.insert("history", page);
    if (offset + m_historyPageSize < after.size())
        body.insert("nextPageToken", QStringLiteral("history/%1").arg(offset + m_historyPageSize));
    return {200, body};
}

namespace {

QStringList textsOf(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts << item.toString();
    return texts;
}

} // namespace

QStringList GmailPeer::threadMessageIds(const QString &threadId) const
{
    QStringList ids;
    for (const QJsonValue &thread : m_threads) {
        if (thread.toObject().value("id").toString() != threadId)
            continue;
        for (const QJsonValue &message : thread.toObject().value("messages").toArray())
            ids << message.toObject().value("id").toString();
    }
    return ids;
}

GmailPeer::Answer GmailPeer::change(const Request &request)
{
    if (m_failures.contains("changes"))
        return m_failures.value("changes");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QStringList add = textsOf(body.value("addLabelIds"));
    const QStringList remove = textsOf(body.value("removeLabelIds"));
    const auto relabel = [&](const QStringList &ids, const QStringList &added, const QStringList &removed) -> Answer {
        for (const QString &id : ids) {
            if (!messageById(id))
                return {404, errorBody(404, "Requested entity was not found.")};
            changeLabels(id, added, removed);
        }
        return {200, QJsonObject{}};
    };
    const auto erase = [&](const QStringList &ids) -> Answer {
        for (const QString &id : ids) {
            if (!messageById(id))
                return {404, errorBody(404, "Requested entity was not found.")};
            deleteMessage(id);
        }
        return {200, QJsonObject{}};
    };
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"messages", "batchModify"}))
        return relabel(textsOf(body.value("ids")), add, remove);
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"messages", "batchDelete"}))
        return erase(textsOf(body.value("ids")));
    for (const QJsonValue &thread : QJsonArray(m_threads)) {
        const QString threadId = thread.toObject().value("id").toString();
        const QStringList ids = threadMessageIds(threadId);
        if (request.method == QLatin1String("DELETE") && request.rawPath == gmailPeerPath({"threads", threadId}))
            return erase(ids);
        if (request.method != QLatin1String("POST"))
            continue;
        if (request.rawPath == gmailPeerPath({"threads", threadId, "trash"}))
            return relabel(ids, {"TRASH"}, {});
        if (request.rawPath == gmailPeerPath({"threads", threadId, "untrash"}))
            return relabel(ids, {}, {"TRASH"});
        if (request.rawPath == gmailPeerPath({"threads", threadId, "modify"}))
            return relabel(ids, add, remove);
        for (const QString &id : ids) {
            if (request.rawPath == gmailPeerPath({"messages", id, "modify"}))
                return relabel({id}, add, remove);
        }
    }
    return {404, errorBody(404, "Requested entity was not found.")};
}

GmailPeer::Answer GmailPeer::messageListing(const Request &request)
{
    if (request.query.queryItemValue("includeSpamTrash") != QLatin1String("true"))
        return {400, errorBody(400, "includeSpamTrash must be true")};
    if (request.query.queryItemValue("maxResults") != QLatin1String("500"))
        return {400, errorBody(400, "maxResults must be 500")};
    const QStringList labels = request.query.allQueryItemValues("labelIds");
    QJsonArray matching;
    for (const QJsonValue &thread : m_threads) {
        for (const QJsonValue &message : thread.toObject().value("messages").toArray()) {
            const QStringList carried = textsOf(message.toObject().value("labelIds"));
            if (std::all_of(labels.cbegin(), labels.cend(), [&carried](const QString &l) { return carried.contains(l); }))
                matching.append(QJsonObject{{"id", message.toObject().value("id")}, {"threadId", thread.toObject().value("id")}});
        }
    }
    int offset = 0;
    if (request.query.hasQueryItem("pageToken"))
        offset = request.query.queryItemValue("pageToken", QUrl::FullyDecoded).mid(9).toInt();
    QJsonArray page;
    for (int i = offset; i < matching.size() && i < offset + 500; ++i)
        page.append(matching.at(i));
    QJsonObject body{{"resultSizeEstimate", page.size()}};
    if (!page.isEmpty())
        body.insert("messages", page);
    if (offset + 500 < matching.size())
        body.insert("nextPageToken", QStringLiteral("messages/%1").arg(offset + 500));
    return {200, body};
}

std::optional<GmailPeer::Answer> GmailPeer::composedMessage(const Request &request, QJsonObject &metadata, QJsonObject &message)
{
    const bool upload = request.rawPath.startsWith(QLatin1String("/upload/"));
    QByteArray text;
    if (upload) {
        const auto parts = multipartRelatedParts(request.body, request.contentType);
        if (request.query.queryItemValue("uploadType") != QLatin1String("multipart") || parts.size() != 2
            || !parts.at(1).first.contains("content-type: message/rfc822"))
            return Answer{400, errorBody(400, "Media type 'message/rfc822' expected after the metadata part")};
        metadata = QJsonDocument::fromJson(parts.at(0).second).object();
        text = parts.at(1).second;
        if (text.size() > kUploadMessageLimit)
            return Answer{413, errorBody(413, "Request Entity Too Large")};
    } else {
        if (request.body.size() > kMetadataPayloadLimit)
            return Answer{400, errorBody(400, QStringLiteral("Request payload size exceeds the limit: %1 bytes.").arg(kMetadataPayloadLimit))};
        metadata = QJsonDocument::fromJson(request.body).object();
        const QJsonObject inner = metadata.contains("message") ? metadata.value("message").toObject() : metadata;
        const auto decoded = QByteArray::fromBase64Encoding(inner.value("raw").toString().toLatin1(), QByteArray::Base64UrlEncoding);
        if (!decoded)
            return Answer{400, errorBody(400, "Invalid value for ByteString")};
        text = decoded.decoded;
    }
    message = metadata.contains("message") || request.rawPath.contains(QLatin1String("/drafts"))
                  ? metadata.value("message").toObject()
                  : metadata;
    message.remove("raw");
    const std::optional<QJsonArray> headers = mimeHeaders(text);
    if (!headers || headerOf(*headers, "From").isEmpty())
        return Answer{400, errorBody(400, "Invalid From header")};
    message.insert("payload", QJsonObject{{"mimeType", "multipart/mixed"}, {"headers", *headers}});
    message.insert("sizeEstimate", text.size());
    // Gmail files a message in the thread it names only when its References or
    // In-Reply-To name a message of that thread and the subjects match; otherwise the
    // message starts a thread of its own.
    const QString wanted = message.value("threadId").toString();
    message.remove("threadId");
    if (!wanted.isEmpty()) {
        const QString chain = headerOf(*headers, "References") + QLatin1Char(' ') + headerOf(*headers, "In-Reply-To");
        for (const QJsonValue &thread : std::as_const(m_threads)) {
            if (thread.toObject().value("id").toString() != wanted)
                continue;
            for (const QJsonValue &known : thread.toObject().value("messages").toArray()) {
                const QJsonArray knownHeaders = known.toObject().value("payload").toObject().value("headers").toArray();
                const QString id = headerOf(knownHeaders, "Message-ID");
                if (!id.isEmpty() && chain.contains(id)
                    && threadSubject(headerOf(knownHeaders, "Subject")) == threadSubject(headerOf(*headers, "Subject")))
                    message.insert("threadId", wanted);
            }
        }
    }
    return std::nullopt;
}

GmailPeer::Answer GmailPeer::draftsAndSending(const Request &received, bool *handled)
{
    *handled = true;
    // An upload names the method's own path below "/upload".
    Request request = received;
    if (request.rawPath.startsWith(QLatin1String("/upload/")))
        request.rawPath = request.rawPath.mid(int(qstrlen("/upload")));
    const bool writes = request.method == QLatin1String("POST") || request.method == QLatin1String("PUT");
    const bool composes = writes
                          && (request.rawPath == gmailPeerPath({"drafts"}) || request.rawPath == gmailPeerPath({"drafts", "send"})
                              || request.rawPath == gmailPeerPath({"messages", "send"})
                              || (request.method == QLatin1String("PUT") && request.rawPath.startsWith(gmailPeerPath({"drafts"}) + "/")));
    QJsonObject body;
    QJsonObject composed;
    if (composes) {
        if (const std::optional<Answer> refusal = composedMessage(received, body, composed)) {
            m_refusals << refusal->json.value("error").toObject().value("message").toString();
            return *refusal;
        }
    }
    const auto findDraft = [this](const QString &id) -> qsizetype {
        for (qsizetype i = 0; i < m_drafts.size(); ++i) {
            if (m_drafts.at(i).toObject().value("id").toString() == id)
                return i;
        }
        return -1;
    };
    const auto sendMessage = [this](QJsonObject message) -> Answer {
        ++m_sent;
        ++m_created;
        message.insert("id", QStringLiteral("sent-%1").arg(m_created));
        if (!message.contains("threadId"))
            message.insert("threadId", QStringLiteral("ts-%1").arg(m_created));
        message.insert("labelIds", QJsonArray{"SENT"});
        addMessage(message);
        return {200, QJsonObject{{"id", message.value("id")}, {"threadId", message.value("threadId")}, {"labelIds", QJsonArray{"SENT"}}}};
    };
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"drafts"})) {
        if (body.contains("id") || !body.value("message").isObject())
            return {400, errorBody(400, "a new draft is a message without an id")};
        ++m_created;
        QJsonObject message = composed;
        message.insert("id", QStringLiteral("dm-%1").arg(m_created));
        if (!message.contains("threadId"))
            message.insert("threadId", QStringLiteral("td-%1").arg(m_created));
        message.insert("labelIds", QJsonArray{"DRAFT"});
        const QJsonObject draft{{"id", QStringLiteral("r-%1").arg(m_created)}, {"message", message}};
        addDraft(draft);
        return {200, QJsonObject{{"id", draft.value("id")}, {"message", QJsonObject{{"id", message.value("id")}, {"threadId", message.value("threadId")}}}}};
    }
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"drafts", "send"})) {
        // Gmail sends only an existing draft, which goes from the drafts as it goes out.
        const qsizetype index = findDraft(body.value("id").toString());
        if (index < 0) {
            m_refusals << QStringLiteral("drafts/send of no existing draft");
            return {404, errorBody(404, "Requested entity was not found.")};
        }
        m_drafts.removeAt(index);
        return sendMessage(composed);
    }
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"messages", "send"}))
        return sendMessage(composed);
    for (qsizetype i = 0; i < m_drafts.size(); ++i) {
        const QString id = m_drafts.at(i).toObject().value("id").toString();
        if (request.rawPath != gmailPeerPath({"drafts", id}))
            continue;
        if (request.method == QLatin1String("DELETE")) {
            m_drafts.removeAt(i);
            return {200, QJsonObject{}};
        }
        if (request.method == QLatin1String("PUT")) {
            QJsonObject message = composed;
            message.insert("id", m_drafts.at(i).toObject().value("message").toObject().value("id"));
            if (!message.contains("threadId"))
                message.insert("threadId", m_drafts.at(i).toObject().value("message").toObject().value("threadId"));
            message.insert("labelIds", QJsonArray{"DRAFT"});
            const QJsonObject draft{{"id", id}, {"message", message}};
            m_drafts.replace(i, draft);
            m_batch.setResource(gmailPeerPath({"drafts", id}) + "?format=full", draft);
            return {200, QJsonObject{{"id", id}, {"message", QJsonObject{{"id", message.value("id")}}}}};
        }
        if (request.method == QLatin1String("GET")) {
            if (m_failReads)
                return {500, errorBody(500, "Backend Error")};
            return {200, m_drafts.at(i).toObject()};
        }
    }
    if (request.method == QLatin1String("GET") && request.rawPath.startsWith(gmailPeerPath({"messages"}) + "/")) {
        const QString id = QUrl::fromPercentEncoding(request.rawPath.mid(gmailPeerPath({"messages"}).size() + 1).toLatin1());
        if (m_failReads)
            return {500, errorBody(500, "Backend Error")};
        if (const std::optional<QJsonObject> message = messageById(id))
            return {200, *message};
        return {404, errorBody(404, "Requested entity was not found.")};
    }
    *handled = false;
    return {};
}

void GmailPeer::failChanges(int status, const QString &message)
{
    m_failures.insert("changes", Answer{status, errorBody(status, message)});
}

GmailPeer::Answer GmailPeer::draftLookup(const Request &request)
{
    const QString query = request.query.queryItemValue("q", QUrl::FullyDecoded);
    const QString wanted = query.mid(QStringLiteral("rfc822msgid:").size());
    QJsonArray found;
    for (const QJsonValue &draft : m_drafts) {
        const QJsonObject message = draft.toObject().value("message").toObject();
        for (const QJsonValue &header : message.value("payload").toObject().value("headers").toArray()) {
            if (header.toObject().value("name").toString().compare("Message-ID", Qt::CaseInsensitive) == 0
                && header.toObject().value("value").toString() == wanted)
                found.append(QJsonObject{{"id", draft.toObject().value("id")},
                                         {"message", QJsonObject{{"id", message.value("id")}, {"threadId", message.value("threadId")}}}});
        }
    }
    QJsonObject body{{"resultSizeEstimate", found.size()}};
    if (!found.isEmpty())
        body.insert("drafts", found);
    return {200, body};
}

void GmailPeer::addDraft(const QJsonObject &draft)
{
    m_drafts.append(draft);
    m_batch.setResource(gmailPeerPath({"drafts", draft.value("id").toString()}) + "?format=full", draft);
}

void GmailPeer::addLabel(const QJsonObject &label)
{
    const QString id = label.value("id").toString();
    const auto known = std::find_if(m_labels.begin(), m_labels.end(),
                                    [&id](const QJsonValue &other) { return other.toObject().value("id").toString() == id; });
    if (known != m_labels.end())
        *known = label;
    else
        m_labels.append(label);
    m_batch.setResource(gmailPeerPath({"labels", label.value("id").toString()}), label);
}

void GmailPeer::setAttachment(const QString &messageId, const QString &attachmentId, const QByteArray &bytes)
{
    const QString data = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    m_batch.setResource(gmailPeerPath({"messages", messageId, "attachments", attachmentId}),
                        QJsonObject{{"attachmentId", attachmentId}, {"size", bytes.size()}, {"data", data}});
}

void GmailPeer::failListing(const QString &kind, int status, const QString &message)
{
    m_failures.insert(kind, Answer{status, errorBody(status, message)});
}

void GmailPeer::holdLabelListings(bool hold)
{
    m_holdLabels = hold;
    if (hold)
        return;
    for (auto &[request, responder] : std::exchange(m_held, {})) {
        const Answer reply = answer(request);
        // The server reads no further request on a connection whose answer came late: the
        // connection ends with it, and the client's next request opens another.
        responder->write(QJsonDocument(reply.json), {{"Connection", "close"}},
                         static_cast<QHttpServerResponder::StatusCode>(reply.status));
        if (QTcpSocket *socket = responder->socket())
            socket->disconnectFromHost();
    }
}

void GmailPeer::failThreadReads(const QString &threadId, int status, const QString &message)
{
    // Batch parts for the thread answer 404 meanwhile; single reads answer the status.
    const QString resource = gmailPeerPath({"threads", threadId}) + "?format=full";
    if (message.isEmpty()) {
        m_failures.remove("thread:" + threadId);
        for (const QJsonValue &thread : m_threads) {
            if (thread.toObject().value("id").toString() == threadId)
                m_batch.setResource(resource, thread.toObject());
        }
    } else {
        m_failures.insert("thread:" + threadId, Answer{status, errorBody(status, message)});
        m_batch.removeResource(resource);
    }
}

QList<GmailPeer::Request> GmailPeer::requestsTo(const QString &rawPathEnd) const
{
    QList<Request> matching;
    for (const Request &request : m_requests) {
        if (request.rawPath.endsWith(rawPathEnd))
            matching << request;
    }
    return matching;
}

GmailPeer::Answer GmailPeer::listing(const Request &request, const QString &kind, const QJsonArray &all)
{
    if (m_failures.contains(kind))
        return m_failures.value(kind);
    if (kind != QLatin1String("labels")) {
        if (request.query.queryItemValue("includeSpamTrash") != QLatin1String("false"))
            return {400, errorBody(400, "includeSpamTrash must be false")};
        if (request.query.queryItemValue("maxResults") != QLatin1String("40"))
            return {400, errorBody(400, "maxResults must be 40")};
    }
    const QStringList labels = request.query.allQueryItemValues("labelIds");
    const QString q = request.query.queryItemValue("q", QUrl::FullyDecoded);
    QJsonArray matching;
    for (const QJsonValue &item : all) {
        if (kind != QLatin1String("threads")
            || (threadHasLabels(item.toObject(), labels) && threadMatchesQuery(item.toObject(), q)))
            matching.append(kind == QLatin1String("labels") ? QJsonObject{{"id", item.toObject().value("id")},
                                                                          {"name", item.toObject().value("name")}}
                                                            : QJsonObject{{"id", item.toObject().value("id")}});
    }
    if (kind == QLatin1String("labels"))
        return {200, QJsonObject{{"labels", matching}}};
    int offset = 0;
    if (request.query.hasQueryItem("pageToken")) {
        const QString token = request.query.queryItemValue("pageToken", QUrl::FullyDecoded);
        if (!token.startsWith(QLatin1String("page/")))
            return {400, errorBody(400, "unknown page token")};
        offset = token.mid(5).toInt();
    }
    const int size = 40;
    QJsonArray page;
    for (int i = offset; i < matching.size() && i < offset + size; ++i)
        page.append(matching.at(i));
    QJsonObject body{{kind, page}};
    if (offset + size < matching.size())
        body.insert("nextPageToken", QStringLiteral("page/%1").arg(offset + size));
    return {200, body};
}

GmailPeer::Answer GmailPeer::answer(const Request &request)
{
    if (m_token.isEmpty() || request.authorization != "Bearer " + m_token.toUtf8())
        return {401, errorBody(401, "Request had invalid authentication credentials.")};
    bool handled = false;
    const Answer drafts = draftsAndSending(request, &handled);
    if (handled)
        return drafts;
    if (request.method == QLatin1String("POST") && request.rawPath == gmailPeerPath({"watch"})) {
        if (m_failures.contains("watch"))
            return m_failures.value("watch");
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.keys() != QStringList{"topicName"} || !body.value("topicName").toString().startsWith("projects/"))
            return {400, errorBody(400, "the watch body must be exactly a topic name")};
        return {200, QJsonObject{{"historyId", QString::number(m_historyId)}, {"expiration", "1757512500000"}}};
    }
    if (request.method != QLatin1String("GET"))
        return change(request);
    if (request.rawPath == gmailPeerPath({"threads"}))
        return listing(request, "threads", m_threads);
    if (request.rawPath == gmailPeerPath({"history"}))
        return history(request);
    if (request.rawPath == gmailPeerPath({"messages"}))
        return messageListing(request);
    if (request.rawPath == gmailPeerPath({"settings", "sendAs"}))
        return {200, m_sendAs.isEmpty() ? QJsonObject{} : QJsonObject{{"sendAs", m_sendAs}}};
    if (request.rawPath == gmailPeerPath({"drafts"})
        && request.query.queryItemValue("q", QUrl::FullyDecoded).startsWith(QLatin1String("rfc822msgid:")))
        return draftLookup(request);
    if (request.rawPath == gmailPeerPath({"drafts"}))
        return listing(request, "drafts", m_drafts);
    if (request.rawPath == gmailPeerPath({"labels"}))
        return listing(request, "labels", m_labels);
    const QString threadsPrefix = gmailPeerPath({"threads"}) + QLatin1Char('/');
    if (request.rawPath.startsWith(threadsPrefix) && !request.rawPath.mid(threadsPrefix.size()).contains(QLatin1Char('/'))) {
        const QString wanted = QUrl::fromPercentEncoding(request.rawPath.mid(threadsPrefix.size()).toLatin1());
        if (m_failures.contains("thread:" + wanted))
            return m_failures.value("thread:" + wanted);
        for (const QJsonValue &thread : m_threads) {
            if (thread.toObject().value("id").toString() != wanted)
                continue;
            // An id is matched only in its encoded form, as the client must send it.
            if (request.rawPath != gmailPeerPath({"threads", wanted}))
                break;
            if (request.query.queryItemValue("format") != QLatin1String("full"))
                return {400, errorBody(400, "format must be full")};
            return {200, thread.toObject()};
        }
    }
    return {404, errorBody(404, "Requested entity was not found.")};
}

} // namespace quorin::test
