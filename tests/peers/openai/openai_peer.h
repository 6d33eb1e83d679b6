#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for the Responses endpoint of the language-model service
// ("POST /v1/responses"). It refuses what the service refuses, with the service's error
// body: a missing or wrong bearer key (401), a body that is not JSON or names an unknown
// parameter, a structured-output format whose strict schema leaves a property optional
// or an object open (400). It also holds the inbox to its own contract: "store" false,
// the schema named "inbox_suggestion", at most ten items in the one user message.
// Answers come from a script, one per request in order; without one it answers each
// item with a plain suggestion.
class OpenAiPeer : public QObject {
    Q_OBJECT
public:
    enum class Answer { suggestions, rateLimited, garbage, serverError };
    struct Received {
        QJsonObject body;
        QJsonArray items; // the items of the user message
        qint64 atMs = 0;  // since the peer started
    };

    explicit OpenAiPeer(QString key, QObject *parent = nullptr);
    ~OpenAiPeer() override;

    QUrl baseUrl() const;
    void script(QList<Answer> answers) { m_script = std::move(answers); }
    // What a suggestions answer gives for the request's items (default: one per item).
    std::function<QJsonArray(const QJsonArray &items)> suggestionsFor;

    const QList<Received> &received() const { return m_received; }
    int refusedCount() const { return m_refused; }
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse handle(const QHttpServerRequest &request);
    QString problemWith(const QHttpServerRequest &request, QJsonObject &body, QJsonArray &items) const;

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_key;
    QList<Answer> m_script;
    QList<Received> m_received;
    int m_refused = 0;
    QString m_lastProblem;
    QElapsedTimer m_clock;
};

} // namespace quorin::test
