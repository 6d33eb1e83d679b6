#pragma once

#include "tests/peers/google_batch/google_batch_peer.h"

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
#include <optional>
#include <utility>
#include <vector>

class QHttpServer;
class QHttpServerResponder;

namespace quorin::test {

// A local stand-in for Gmail v1 on 127.0.0.1. It lists threads (filtered by every
// "labelIds" value, paged by "maxResults" with tokens that hold a "/"), drafts and labels,
// answers single thread gets, and serves the same threads, drafts, labels and attachments
// to batch parts through its Google batch peer. Every request's bearer token is checked.
// As a scripted mailbox it adds, deletes and relabels messages, each change a history
// record under the next history id, and lists that history as Gmail does.
class GmailPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString rawPath; // as sent, still percent-encoded
        QUrlQuery query;
        QByteArray authorization;
        QByteArray body;
        QByteArray contentType;
    };

    GmailPeer();
    ~GmailPeer() override;

    QUrl baseUrl() const;
    GoogleBatchPeer &batch() { return m_batch; }

    void setAccessToken(const QString &token);
    // A thread: {"id", "messages": [Message, ...]}; listed in the order added.
    void addThread(const QJsonObject &thread);
    void addDraft(const QJsonObject &draft);
    // A label of an id already known replaces it (its counts change, say).
    void addLabel(const QJsonObject &label);
    void setAttachment(const QString &messageId, const QString &attachmentId, const QByteArray &bytes);
    // Listings of this kind ("threads", "drafts", "labels") answer this status and message.
    void failListing(const QString &kind, int status, const QString &message);
    // While held, label listings wait unanswered; the release answers each one as the
    // mailbox stands then.
    void holdLabelListings(bool hold);
    int heldRequests() const { return int(m_held.size()); }
    // Single gets of this thread answer this status and message, batch parts 404 (an
    // empty message: they succeed again).
    void failThreadReads(const QString &threadId, int status, const QString &message);

    // The mailbox's changes. Each one records history under the next history id and
    // returns it; a message added to an unknown thread starts that thread.
    quint64 historyId() const { return m_historyId; }
    quint64 addMessage(const QJsonObject &message);
    quint64 deleteMessage(const QString &messageId);
    quint64 changeLabels(const QString &messageId, const QStringList &added, const QStringList &removed);
    // Records on one history page (Gmail's is the asked "maxResults", which must be 500).
    void setHistoryPageSize(int size) { m_historyPageSize = size; }
    void failHistory(int status, const QString &message);
    // Watch requests (POST users/me/watch, a body of exactly {"topicName"}) answer the
    // current history id, or this status while it is set.
    void failWatch(int status, const QString &message);
    // Label changes and deletions (message and thread modify, trash, untrash, batch
    // modify and delete, thread delete) act on the mailbox, recording history; while
    // this is set they answer the status instead.
    void failChanges(int status, const QString &message);
    QStringList threadMessageIds(const QString &threadId) const;
    // Drafts are created (POST drafts), replaced (PUT drafts/<id>), read, deleted and sent
    // (POST drafts/send); messages sent (POST messages/send) join the mailbox with "SENT".
    // Each takes its message as JSON "raw" (a body of at most 5 MB) or as a multipart
    // upload below "/upload" (at most 35 MB); the headers are read from the MIME text, and
    // a message joins the thread it names only when its References or In-Reply-To name a
    // message of that thread and the subjects match.
    // While reads fail, single reads of drafts and messages answer 500.
    void failSingleReads(bool fail) { m_failReads = fail; }
    // The send-as records of settings/sendAs.
    void setSendAs(const QJsonArray &records) { m_sendAs = records; }
    int sentCount() const { return m_sent; }

    const QList<Request> &requests() const { return m_requests; }
    // Why requests were refused as Gmail refuses them (an unknown path, parameter or
    // field), in order.
    const QStringList &refusals() const { return m_refusals; }
    QList<Request> requestsTo(const QString &rawPathEnd) const;

private:
    struct Answer {
        int status = 200;
        QJsonObject json;
    };
    Answer answer(const Request &request);
    Answer listing(const Request &request, const QString &kind, const QJsonArray &all);
    Answer history(const Request &request);
    Answer draftLookup(const Request &request);
    Answer change(const Request &request);
    Answer messageListing(const Request &request);
    Answer draftsAndSending(const Request &request, bool *handled);
    // The metadata and the message a send or draft write carries (JSON "raw" or a
    // multipart upload), the message read from its MIME text and filed in a thread as
    // Gmail files it; an answer when Gmail would refuse the request.
    std::optional<Answer> composedMessage(const Request &request, QJsonObject &metadata, QJsonObject &message);
    void storeThread(const QJsonObject &thread);
    std::optional<QJsonObject> messageById(const QString &id) const;
    quint64 record(const QString &kind, const QJsonObject &message, const QStringList &labels = {});

    std::unique_ptr<QHttpServer> m_server;
    bool m_holdLabels = false;
    std::vector<std::pair<Request, std::unique_ptr<QHttpServerResponder>>> m_held;
    GoogleBatchPeer m_batch;
    quint16 m_port = 0;
    QString m_token;
    QJsonArray m_threads;
    QJsonArray m_drafts;
    QJsonArray m_labels;
    QHash<QString, Answer> m_failures;
    QJsonArray m_history;
    quint64 m_historyId = 1000;
    int m_historyPageSize = 500;
    bool m_failReads = false;
    QJsonArray m_sendAs;
    int m_sent = 0;
    int m_created = 0;
    QList<Request> m_requests;
    QStringList m_refusals;
};

// The parts of a multipart/related upload body, each its headers (lower case) and content;
// empty when the body is no such upload.
QList<std::pair<QByteArray, QByteArray>> multipartRelatedParts(const QByteArray &body, const QByteArray &contentType);

// "/gmail/v1/users/me/" followed by the segments, each percent-encoded whole.
QString gmailPeerPath(const QStringList &segments);

} // namespace quorin::test
