#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for Slack's Web API: "team.info" and "users.info", and any other
// method from a script per token. A user token
// ("xoxp-") is accepted alone; a web-client token ("xoxc-") only with its session cookie
// "d". Errors come as Slack sends them: HTTP 200 with {"ok": false, "error": ...}.
class SlackPeer : public QObject {
    Q_OBJECT
public:
    SlackPeer();
    ~SlackPeer() override;

    QUrl url() const;
    // The Web API root ("<url>/api").
    QUrl apiUrl() const;

    void addToken(const QString &token, std::optional<QString> sessionCookie = std::nullopt)
    {
        m_tokens.insert(token, sessionCookie);
    }
    void revokeToken(const QString &token) { m_revoked.insert(token, true); }
    void setTeam(const QJsonObject &team) { m_team = team; }
    void addUser(const QString &id, const QJsonObject &user) { m_users.insert(id, user); }

    // What reached the Web API, in order.
    struct Request {
        QString method;
        QString path;
        QString query;
        QByteArray contentType;
        QByteArray authorization;
        QByteArray cookie;
        QByteArray body;
    };
    const QList<Request> &requests() const { return m_requests; }
    // Why calls were refused as Slack refuses them (an unknown method or argument, a JSON
    // body that is no object), in order.
    const QStringList &refusals() const { return m_refusals; }

    int teamRequests() const { return m_teamRequests; }
    int userRequests() const { return m_userRequests; }

    // Any other Web API method, answered from a script: each token may have its own
    // answers (its workspace), else the answers for every token are used. Answers are
    // given in order and the last one repeats; a method with none answers
    // {"ok": false, "error": "unknown_method"}.
    struct Answer {
        QJsonObject body;
        int status = 200;
        std::optional<int> retryAfterSeconds{};
        // When set, this answer is given (whatever the order) to requests whose body
        // holds this text.
        QByteArray whenBodyContains{};
    };
    void setAnswers(const QString &method, QList<Answer> answers) { m_answers.insert(QString() + '\n' + method, answers); }
    void setAnswers(const QString &token, const QString &method, QList<Answer> answers)
    {
        m_answers.insert(token + '\n' + method, answers);
    }
    // Requests that reached `path` (a method's path "/api/<method>" or an upload path).
    int requestsTo(const QString &path) const;

    // Where files.getUploadURLExternal's upload addresses point: "<url>/upload/<id>".
    // Uploads are answered with `status` and the body "OK - <bytes received>".
    void setUploadStatus(int status) { m_uploadStatus = status; }

private:
    std::optional<QString> authorize(const QHttpServerRequest &request);
    QHttpServerResponse scripted(const QString &method, const QHttpServerRequest &request);
    std::optional<QJsonObject> refuseCall(const QString &method, const QHttpServerRequest &request);
    void record(const QHttpServerRequest &request, const QString &method);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, std::optional<QString>> m_tokens;
    QHash<QString, bool> m_revoked;
    QJsonObject m_team;
    QHash<QString, QJsonObject> m_users;
    QHash<QString, QList<Answer>> m_answers;
    QHash<QString, int> m_answered;
    int m_uploadStatus = 200;
    QList<Request> m_requests;
    QStringList m_refusals;
    int m_teamRequests = 0;
    int m_userRequests = 0;
};

} // namespace quorin::test
