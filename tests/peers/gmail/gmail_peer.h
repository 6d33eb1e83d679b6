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

class QHttpServer;

namespace quorin::test {

// A local stand-in for Gmail v1 on 127.0.0.1. It lists threads (filtered by every
// "labelIds" value, paged by "maxResults" with tokens that hold a "/"), drafts and labels,
// answers single thread gets, and serves the same threads, drafts, labels and attachments
// to batch parts through its Google batch peer. Every request's bearer token is checked.
class GmailPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString rawPath; // as sent, still percent-encoded
        QUrlQuery query;
        QByteArray authorization;
    };

    GmailPeer();
    ~GmailPeer() override;

    QUrl baseUrl() const;
    GoogleBatchPeer &batch() { return m_batch; }

    void setAccessToken(const QString &token);
    // A thread: {"id", "messages": [Message, ...]}; listed in the order added.
    void addThread(const QJsonObject &thread);
    void addDraft(const QJsonObject &draft);
    void addLabel(const QJsonObject &label);
    void setAttachment(const QString &messageId, const QString &attachmentId, const QByteArray &bytes);
    // Listings of this kind ("threads", "drafts", "labels") answer this status and message.
    void failListing(const QString &kind, int status, const QString &message);

    const QList<Request> &requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &rawPathEnd) const;

private:
    struct Answer {
        int status = 200;
        QJsonObject json;
    };
    Answer answer(const Request &request);
    Answer listing(const Request &request, const QString &kind, const QJsonArray &all);

    std::unique_ptr<QHttpServer> m_server;
    GoogleBatchPeer m_batch;
    quint16 m_port = 0;
    QString m_token;
    QJsonArray m_threads;
    QJsonArray m_drafts;
    QJsonArray m_labels;
    QHash<QString, Answer> m_failures;
    QList<Request> m_requests;
};

// "/gmail/v1/users/me/" followed by the segments, each percent-encoded whole.
QString gmailPeerPath(const QStringList &segments);

} // namespace quorin::test
