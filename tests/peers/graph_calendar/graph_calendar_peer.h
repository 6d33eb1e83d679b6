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
#include <optional>

class QHttpServer;

namespace quorin::test {

// A local stand-in for Microsoft Graph v1.0 calendars on 127.0.0.1 ("/v1.0/..."): the
// calendar list, event listings and calendar views paged by "@odata.nextLink", series
// masters with their exception occurrences, gets, creates, changes, cancels, answers and
// deletes, as single requests and inside "$batch" (at most 20, answered in reverse
// order). It checks the bearer token, refuses a revoked one with 401, renews tokens at
// "/common/oauth2/v2.0/token", and fails chosen requests with a status of their own.
class GraphCalendarPeer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QStringList segments; // decoded, below "/v1.0"
        QUrlQuery query;
        QJsonObject body;
        QJsonObject headers; // of a batch request
        bool inBatch = false;
        QByteArray authorization;
        QByteArray contentType;
    };

    // Why requests were refused as Graph refuses them (an unknown property or query
    // option, an absolute batch URL), in order.
    const QStringList &refusals() const { return m_refusals; }

    GraphCalendarPeer();
    ~GraphCalendarPeer() override;

    // "http://127.0.0.1:<port>/v1.0"
    QUrl graphRoot() const;
    QUrl baseUrl() const;

    void setAccessToken(const QString &token) { m_token = token; }
    void setRefreshToken(const QString &token) { m_refreshToken = token; }
    int renewals() const { return m_renewals; }
    void revokeTokenAfter(int requests) { m_revokeAfter = requests; }

    void setCalendars(const QJsonArray &calendars) { m_calendars = calendars; }
    // Listed by "events" (first page size `pageSize`); masters are read by id.
    void setEvents(const QString &calendarId, const QJsonArray &events) { m_events.insert(calendarId, events); }
    void setCalendarView(const QString &calendarId, const QJsonArray &occurrences) { m_views.insert(calendarId, occurrences); }
    void setMaster(const QJsonObject &master) { m_masters.insert(master.value("id").toString(), master); }
    void setEarliestEvent(const QJsonObject &event) { m_earliest = event; }
    void setPageSize(int size) { m_pageSize = size; }
    // The next link of this calendar's first events page, instead of the peer's own.
    void setForeignNextLink(const QString &calendarId, const QString &link) { m_foreignLinks.insert(calendarId, link); }
    void failFor(const QString &id, int status) { m_failures.insert(id, status); }
    // The status of answers (accept, tentativelyAccept, decline); 202 unless set.
    void setAnswerStatus(int status) { m_answerStatus = status; }

    const QList<Request> &requests() const { return m_requests; }
    int batchPosts() const { return m_batchPosts; }

    // Event writes (POST, PATCH and DELETE below "me/calendars/<id>/events", actions such
    // as cancel included, single or in a batch) are numbered from 1 as they arrive; write
    // number `n` is refused with `status`.
    void failWriteNumber(int n, int status = 500) { m_failedWrite = n; m_failedWriteStatus = status; }
    int writes() const { return m_writes; }
    // With a store, accepted writes change what the peer lists and answers from: a create
    // adds the event, a change replaces the event or the occurrence, a cancel removes the
    // occurrence from the calendar view, a delete removes a series with its occurrences.
    void keepStore(bool keep) { m_keepStore = keep; }
    QJsonArray storedEvents(const QString &calendarId) const { return m_events.value(calendarId); }
    QJsonArray storedOccurrences(const QString &calendarId) const { return m_views.value(calendarId); }
    // "PATCH me/calendars/c/events/e": the method and the decoded path of every request.
    QStringList requestLines() const;
    const QString &lastProblem() const { return m_lastProblem; }
    void clear() { m_requests.clear(); }

    // Change subscriptions ("subscriptions"): listed, created (201 with a new id), renewed
    // by a PATCH that carries a new "expirationDateTime" (400 without one) and deleted.
    const QJsonArray &subscriptions() const { return m_subscriptions; }
    void setSubscriptions(const QJsonArray &subscriptions) { m_subscriptions = subscriptions; }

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
    std::optional<Answer> subscriptionAnswer(const Request &request);
    Answer page(const QJsonArray &all, const Request &request, const QStringList &segments, const QString &calendarId,
                bool foreign);
    Answer error(int status, const QString &code);
    void countAnswered();

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_token;
    QString m_refreshToken;
    int m_renewals = 0;
    int m_revokeAfter = -1;
    bool m_revoked = false;
    QJsonArray m_calendars;
    QHash<QString, QJsonArray> m_events;
    QHash<QString, QJsonArray> m_views;
    QHash<QString, QJsonObject> m_masters;
    QJsonObject m_earliest;
    QHash<QString, QString> m_foreignLinks;
    QHash<QString, int> m_failures;
    int m_pageSize = 0;
    int m_answerStatus = 202;
    QList<Request> m_requests;
    int m_batchPosts = 0;
    int m_created = 0;
    QString m_lastProblem;
    int m_writes = 0;
    int m_failedWrite = 0;
    int m_failedWriteStatus = 500;
    bool m_keepStore = false;
    QJsonArray m_subscriptions;
    int m_subscriptionsMade = 0;
    QStringList m_refusals;
};

} // namespace quorin::test
