#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;

namespace quorin::test {

// A local stand-in for Google Calendar v3 on 127.0.0.1. It serves the calendar list,
// event listings (paged by the client's maxResults, or a smaller page size), gets,
// inserts, updates, patches, moves, deletes and instances, both as single requests and
// as parts of multipart batches, which it answers in reverse order. It checks the bearer
// token of every request, refuses a revoked one with 401, renews tokens at "/token", and
// fails chosen parts or requests with a status of their own.
class GoogleCalendarPeer : public QObject {
    Q_OBJECT
public:
    // One request, single or batch part, as the peer read it. `segments` are the decoded
    // path segments below "/calendar/v3".
    struct Request {
        QString method;
        QString rawPath; // as sent, still percent-encoded
        QStringList segments;
        QUrlQuery query;
        QJsonObject body;
        bool inBatch = false;
        QString contentId;
        QByteArray authorization;
        int refusalStatus = 0; // a batch part the service refuses, and its answer
        QJsonObject refusal;
    };

    // Why requests were refused as Calendar refuses them (an unknown path, parameter or
    // field), in order.
    const QStringList &refusals() const { return m_refusals; }

    GoogleCalendarPeer();
    ~GoogleCalendarPeer() override;

    QUrl baseUrl() const;

    void setAccessToken(const QString &token) { m_token = token; }
    const QString &accessToken() const { return m_token; }
    // The refresh token "/token" accepts; each renewal hands out "renewed-<n>" as the token.
    void setRefreshToken(const QString &token) { m_refreshToken = token; }
    int renewals() const { return m_renewals; }
    // The token in use is revoked after this many more answered requests (single requests
    // and batch POSTs count alike), so the next one gets 401 until it is renewed.
    void revokeTokenAfter(int requests) { m_revokeAfter = requests; }

    void setCalendarList(const QJsonArray &items) { m_calendarList = items; }
    void setEvents(const QString &calendarId, const QJsonArray &items)
    {
        m_events.insert(calendarId, items);
        for (const QJsonValue &item : items)
            m_heldIds.insert(calendarId + QLatin1Char('/') + item.toObject().value(QStringLiteral("id")).toString());
    }
    void setPageSize(int size) { m_pageSize = size; }
    // The reply of a single request or part for a calendar or event id: a failure status.
    void failFor(const QString &id, int status) { m_failures.insert(id, status); }

    const QList<Request> &requests() const { return m_requests; }
    int batchPosts() const { return m_batchPosts; }

    // Event writes (POST, PUT, PATCH and DELETE below "calendars/<id>/events", single or
    // in a batch) are numbered from 1 as they arrive; write number `n` is refused with
    // `status`.
    void failWriteNumber(int n, int status = 500) { m_failedWrite = n; m_failedWriteStatus = status; }
    int writes() const { return m_writes; }
    // With a store, accepted writes change the events the peer lists and answers from: an
    // insert adds the created event, an update or patch replaces it, a delete removes a
    // series with its instances, or marks an instance cancelled.
    void keepStore(bool keep) { m_keepStore = keep; }
    QJsonArray storedEvents(const QString &calendarId) const { return m_events.value(calendarId); }
    // "GET calendars/c/events/e/instances", "PUT calendars/c/events/e": the method and the
    // decoded path of every request, in order.
    QStringList requestLines() const;
    // Why the last refused request was refused (empty when none was).
    const QString &lastProblem() const { return m_lastProblem; }
    void clear() { m_requests.clear(); }

    // Events watch channels: "calendars/{id}/events/watch" opens one (an id that is open
    // already is refused with 400), "channels/stop" closes the one of its id and resource.
    struct WatchChannel {
        QString id;
        QString resourceId;
        QString calendarId;
        QJsonObject body; // as the client sent it
    };
    const QList<WatchChannel> &openChannels() const { return m_channels; }

private:
    struct Answer {
        int status = 200;
        QJsonObject json;
    };
    Answer answer(Request &request);
    Answer answerEvents(Request &request);
    // The write count, the refusal of the chosen write and the store (apart from answer()).
    std::optional<Answer> refusedWrite(const Request &request);
    void storeWrite(const Request &request, const Answer &reply);
    std::optional<Answer> watchAnswer(const Request &request);
    Answer listing(const Request &request, const QString &calendarId);
    Answer error(int status, const QString &message);
    bool tokenAccepted(const QByteArray &authorization);
    void countAnswered();
    QByteArray handleBatch(const QHttpServerRequest &request, int &status, QByteArray &contentType);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QString m_refreshToken;
    int m_renewals = 0;
    int m_revokeAfter = -1;
    bool m_revoked = false;
    QJsonArray m_calendarList;
    QHash<QString, QJsonArray> m_events;
    QSet<QString> m_heldIds; // "<calendar>/<event id>" of every event stored, deleted ones too
    QHash<QString, int> m_failures;
    int m_pageSize = 0;
    QList<Request> m_requests;
    int m_batchPosts = 0;
    int m_created = 0;
    QString m_lastProblem;
    int m_writes = 0;
    int m_failedWrite = 0;
    int m_failedWriteStatus = 500;
    bool m_keepStore = false;
    QList<WatchChannel> m_channels;
    int m_channelResources = 0;
    QStringList m_refusals;
};

} // namespace quorin::test
