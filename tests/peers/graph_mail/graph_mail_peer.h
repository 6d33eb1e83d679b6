#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

class QHttpServer;
class QHttpServerRequest;

namespace quorin::test {

// A local stand-in for one Microsoft Graph v1.0 mailbox on 127.0.0.1 ("/v1.0/..."):
// message listings of the whole mailbox or of a folder, filtered by conversation, read
// state, flag and received time, paged by "@odata.nextLink"; single messages, changes,
// moves, deletes, drafts and their sending (only a draft is sent, or has its content,
// subject or recipients changed); well-known folders; change subscriptions;
// all of it also inside "$batch" (1 to 20 parts, answered last part first). Replies are
// made on the answered message ("createReply", in its conversation), a new message starts
// a conversation of its own; attachments are added one by one (under 3 MB, no id of the
// caller's) or through an upload session whose ranged pieces go to the session's own
// address without a token, and never through a message update. It checks
// the bearer token and answers 401 to any other, refuses what it cannot read with 400,
// and can refuse or garble chosen batch POSTs and fail chosen message ids.
class GraphMailPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QStringList segments; // decoded, below "/v1.0"
        QUrlQuery query;
        QJsonObject body;
        QJsonObject headers;  // of a batch part
        QString partId;       // of a batch part
        int batch = -1;       // index of the batch POST that carried it
        QByteArray authorization;
        QByteArray contentType;
    };

    // Why requests were refused as Graph refuses them (an unknown property or query
    // option, an absolute batch URL, an order Graph cannot apply), in order.
    const QStringList &refusals() const { return m_refusals; }

    GraphMailPeer();
    ~GraphMailPeer() override;

    // "http://127.0.0.1:<port>/v1.0"
    QUrl graphRoot() const;

    void setAccessToken(const QString &token) { m_token = token; }
    // Messages carry "id", "conversationId", "parentFolderId", "isRead", "flag",
    // "receivedDateTime"; listings keep this order.
    void setMessages(const QJsonArray &messages);
    QJsonArray messages() const;
    // Folders carry "id" and "wellKnownName"; a listing of a well-known name reads its folder.
    void setFolders(const QJsonArray &folders) { m_folders = folders; }
    void setPageSize(int size) { m_pageSize = size; }
    // The next link of a first page, instead of the peer's own.
    void setForeignNextLink(const QString &link) { m_foreignLink = link; }
    // Requests naming this message (or conversation) id are answered with `status`.
    void failFor(const QString &id, int status) { m_failures.insert(id, status); }
    // Reads (GET) of this message id alone are answered with `status`.
    void failReadsOf(const QString &id, int status) { m_readFailures.insert(id, status); }
    // The status a message creation answers with (201 unless set).
    void setCreateStatus(int status) { m_createStatus = status; }
    // The batch POST with this index (0 first) is answered with an error object and `status`.
    void refuseBatch(int index, int status) { m_refusedBatches.insert(index, status); }
    // The batch POST with this index is answered 200 with a body that is not JSON.
    void garbleBatch(int index) { m_garbledBatches.insert(index, true); }

    const QList<Request> &requests() const { return m_requests; }
    // The number of parts of each batch POST, in order.
    const QList<int> &batchSizes() const { return m_batchSizes; }
    // Every raw batch POST body, in order.
    const QList<QByteArray> &batchBodies() const { return m_batchBodies; }
    // Subscriptions carry "id", "resource", "notificationQueryOptions", "expirationDateTime".
    // A new one or a renewal must expire in UTC ("Z") within Graph's 10,080 minutes.
    void setSubscriptions(const QList<QJsonObject> &subscriptions) { m_subscriptions = subscriptions; }
    const QList<QJsonObject> &subscriptions() const { return m_subscriptions; }
    // Subscription listings answer with this body instead (not JSON when not an object).
    void setSubscriptionListing(const QByteArray &body) { m_subscriptionListing = body; }
    void clear();

private:
    struct Answer {
        int status = 200;
        QJsonObject json;
    };
    Answer answer(Request &request);
    Answer listing(const Request &request, const QString &folder);
    Answer error(int status, const QString &code);
    QString folderIdOf(const QString &name) const;
    qsizetype indexOf(const QString &messageId) const;
    Answer subscription(const Request &request);
    Answer attachmentChange(const Request &request, qsizetype at);
    Answer uploadPiece(const QString &path, const QHttpServerRequest &request);

    struct UploadSession {
        QString messageId;
        QJsonObject item;
        QByteArray received;
    };
    QHash<QString, UploadSession> m_uploads;

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QJsonArray m_messages;
    QJsonArray m_folders;
    int m_pageSize = 0;
    QString m_foreignLink;
    QHash<QString, int> m_failures;
    QHash<QString, int> m_readFailures;
    int m_createStatus = 201;
    QHash<int, int> m_refusedBatches;
    QHash<int, bool> m_garbledBatches;
    QList<Request> m_requests;
    QList<int> m_batchSizes;
    QList<QByteArray> m_batchBodies;
    QList<QJsonObject> m_subscriptions;
    QByteArray m_subscriptionListing;
    int m_created = 0;
    QStringList m_refusals;
};

} // namespace quorin::test
