#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QHttpServer;

namespace quorin::test {

// A Slack workspace with live conversations for one user's token: history, threads,
// posting, editing, deleting, reactions and read marks work on one store and answer as
// Slack's Web API does, refusals included ("no_text", "message_not_found",
// "cant_update_message", "cant_delete_message", "already_reacted", "no_reaction",
// "invalid_timestamp", "channel_not_found", "thread_not_found", "user_not_found", and
// "not_authed"/"invalid_auth" for a missing or foreign token; HTTP 200 with "ok": false).
// Each method can answer after a delay of its own, request by request, so tests choose
// how answers and events interleave. Every write also makes the event Slack would send
// for it, for the test to deliver through the realtime channel.
class SlackConversationPeer : public QObject {
    Q_OBJECT
public:
    // `userId` is the member the token belongs to (whose messages it may change).
    SlackConversationPeer(QString token, QString userId);
    ~SlackConversationPeer() override;

    // The Web API root, with a trailing "/".
    QUrl apiUrl() const;

    void addChannel(const QString &channelId) { m_channels.insert(channelId, {}); }
    void addMember(const QJsonObject &user) { m_members.insert(user.value(QStringLiteral("id")).toString(), user); }
    // Stores a message as Slack holds it (its "ts" must be new in the channel).
    void addMessage(const QString &channelId, const QJsonObject &message);
    // The channel's top-level messages, newest first.
    QList<QJsonObject> history(const QString &channelId) const;
    QJsonObject message(const QString &channelId, const QString &ts) const;
    // The message is gone from Slack (deleted elsewhere); no event is made.
    void dropMessage(const QString &channelId, const QString &ts);
    // The answer to a method these conversations do not make up themselves (the
    // workspace's own listing: "team.info", "users.list", "users.conversations" ...).
    void setAnswer(const QString &method, const QJsonObject &body) { m_answers.insert(method, body); }
    // The ts the next post gets; by default each post gets a new one after the last.
    void setNextTs(const QString &ts) { m_nextTs = ts; }

    // The delays of the next requests to `method` in milliseconds, one per request; the
    // last repeats. "upload" delays the answers of upload addresses.
    void setDelays(const QString &method, QList<int> delaysMs) { m_delays.insert(method, std::move(delaysMs)); }

    struct Request {
        QString method;
        QJsonObject arguments;
    };
    const QList<Request> &requests() const { return m_requests; }
    int requestsTo(const QString &method) const;
    // The file id Slack gave the upload address asked for under `name` (empty if none).
    QString uploadedFileIdOf(const QString &name) const;
    // Requests answered so far.
    int answered() const { return m_answered.load(); }

    // Files served at "<url>/files/<name>" (a name not set answers 404), or a redirect to
    // another address; every file request is recorded with the credentials it carried.
    QUrl fileUrl(const QString &name) const;
    void setFile(const QString &name, const QByteArray &bytes) { m_files.insert(name, bytes); }
    void setFileRedirect(const QString &name, const QUrl &target) { m_redirects.insert(name, target); }
    struct FileRequest {
        QString name;
        QByteArray authorization;
        QByteArray cookie;
    };
    const QList<FileRequest> &fileRequests() const { return m_fileRequests; }

    // The events the writes made since the last call, in order, as the realtime relay
    // forwards them ({"type": "message", ...}).
    QList<QJsonObject> takeEvents();
    // The read marks received, by channel.
    QHash<QString, QString> marks() const { return m_marks; }

private:
    QJsonObject answer(const QString &method, const QJsonObject &arguments);
    QJsonObject history(const QJsonObject &arguments) const;
    QJsonObject replies(const QJsonObject &arguments) const;
    QJsonObject post(const QJsonObject &arguments);
    QJsonObject update(const QJsonObject &arguments);
    QJsonObject remove(const QJsonObject &arguments);
    QJsonObject react(const QJsonObject &arguments, bool add);
    QJsonObject mark(const QJsonObject &arguments);
    QJsonObject uploadAddress(const QJsonObject &arguments);
    QJsonObject completeUpload(const QJsonObject &arguments);
    QJsonObject *find(const QString &channelId, const QString &ts);
    QString newTs();
    int nextDelay(const QString &method);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QString m_userId;
    // Per channel, every message (replies too) in the order they were stored.
    QHash<QString, QList<QJsonObject>> m_channels;
    QHash<QString, QJsonObject> m_members;
    QHash<QString, QList<int>> m_delays;
    QHash<QString, QJsonObject> m_answers;
    QHash<QString, int> m_delayed;
    QList<Request> m_requests;
    QList<QJsonObject> m_events;
    QHash<QString, QString> m_marks;
    QString m_nextTs;
    QHash<QString, QByteArray> m_files;
    QHash<QString, QUrl> m_redirects;
    QList<FileRequest> m_fileRequests;
    struct Upload {
        QString fileId;
        QString name;
        qint64 length = 0;
        bool received = false;
    };
    // Upload addresses given out, by their id.
    QHash<QString, Upload> m_uploads;
    qint64 m_lastMicros = 1726030000'000000;
    std::atomic<int> m_answered = 0;
};

} // namespace quorin::test
