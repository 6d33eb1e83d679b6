#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for the analytics ingestion endpoint: "/track" and "/engage" take a
// form body with the one field "data", the base64 of a JSON object. The peer decodes
// it strictly and keeps what it received; anything else is refused with 400.
class AnalyticsPeer : public QObject {
    Q_OBJECT
public:
    struct Received {
        QString path;
        QString query;
        QByteArray contentType;
        QByteArray body; // the form body as sent
        QByteArray json; // the decoded "data" field, byte for byte
    };

    explicit AnalyticsPeer(QObject *parent = nullptr);
    ~AnalyticsPeer() override;

    QUrl baseUrl() const;
    const QList<Received> &received() const { return m_received; }
    int refusedCount() const { return m_refused; }
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse handle(const QString &path, const QHttpServerRequest &request);

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QList<Received> m_received;
    int m_refused = 0;
    QString m_lastProblem;
};

} // namespace quorin::test
