#include "tests/peers/gmail/gmail_peer.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>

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

} // namespace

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
        received.method = request.method() == QHttpServerRequest::Method::Get ? QStringLiteral("GET") : QStringLiteral("OTHER");
        received.rawPath = request.url().path(QUrl::FullyEncoded);
        received.query = QUrlQuery(request.url());
        received.authorization = headerValue(request, "Authorization");
        m_requests << received;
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
    m_batch.setResource(gmailPeerPath({"threads", thread.value("id").toString()}) + "?format=full", thread);
}

void GmailPeer::addDraft(const QJsonObject &draft)
{
    m_drafts.append(draft);
    m_batch.setResource(gmailPeerPath({"drafts", draft.value("id").toString()}) + "?format=full", draft);
}

void GmailPeer::addLabel(const QJsonObject &label)
{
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
    QJsonArray matching;
    for (const QJsonValue &item : all) {
        if (kind != QLatin1String("threads") || threadHasLabels(item.toObject(), labels))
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
    if (request.method != QLatin1String("GET"))
        return {405, errorBody(405, "method not served")};
    if (request.rawPath == gmailPeerPath({"threads"}))
        return listing(request, "threads", m_threads);
    if (request.rawPath == gmailPeerPath({"drafts"}))
        return listing(request, "drafts", m_drafts);
    if (request.rawPath == gmailPeerPath({"labels"}))
        return listing(request, "labels", m_labels);
    for (const QJsonValue &thread : m_threads) {
        if (request.rawPath == gmailPeerPath({"threads", thread.toObject().value("id").toString()})) {
            if (request.query.queryItemValue("format") != QLatin1String("full"))
                return {400, errorBody(400, "format must be full")};
            return {200, thread.toObject()};
        }
    }
    return {404, errorBody(404, "Requested entity was not found.")};
}

} // namespace quorin::test
