#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for Google's OAuth token endpoint and the People API. It checks what
// a client sends (grant type, client identity, redirect address, PKCE verifier, bearer
// token) and answers in Google's shapes, errors included.
class GooglePeer : public QObject {
    Q_OBJECT
public:
    GooglePeer(QString clientId, QString clientSecret);
    ~GooglePeer() override;

    QUrl url() const;

    // What the consent page would do: a code for this redirect address and PKCE challenge.
    QString issueCode(const QString &redirectUri, const QString &codeChallenge);
    // A refresh token the token endpoint accepts; revoked ones get "invalid_grant".
    void addRefreshToken(const QString &refreshToken) { m_refreshTokens.insert(refreshToken); }
    void revokeRefreshToken(const QString &refreshToken) { m_refreshTokens.remove(refreshToken); }
    // An access token the People API accepts.
    void addAccessToken(const QString &token) { m_accessTokens.insert(token); }
    void setTokenLifetime(double seconds) { m_lifetime = seconds; }
    // Whether the code exchange answers with "server_code" / "refresh_token".
    void setIssueServerCode(bool issue) { m_serverCode = issue; }
    void setIssueRefreshToken(bool issue) { m_issueRefresh = issue; }
    // Answer every token request with this status and Google's server-error body.
    void setTokenOutage(int status) { m_outage = status; }

    void setProfile(const QJsonObject &person) { m_profile = person; }
    // Pages of "otherContacts", in order; the last one carries "nextSyncToken" when the
    // request asked for one.
    void setOtherContactPages(const QList<QJsonArray> &pages) { m_pages = pages; }

    int refreshRequests() const { return m_refreshRequests; }
    int codeRequests() const { return m_codeRequests; }
    // Query strings of the otherContacts requests.
    const QList<QMap<QString, QString>> &contactRequests() const { return m_contactRequests; }
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse token(const QHttpServerRequest &request);
    QHttpServerResponse me(const QHttpServerRequest &request);
    QHttpServerResponse otherContacts(const QHttpServerRequest &request);
    QHttpServerResponse tokenError(int status, const QString &error, const QString &description);
    QHttpServerResponse unauthenticated();
    QString newAccessToken();

    struct Code {
        QString redirectUri;
        QString challenge;
    };

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_clientId;
    QString m_clientSecret;
    QHash<QString, Code> m_codes;
    QSet<QString> m_refreshTokens;
    QSet<QString> m_accessTokens;
    double m_lifetime = 3599;
    bool m_serverCode = false;
    bool m_issueRefresh = true;
    int m_outage = 0;
    QJsonObject m_profile;
    QList<QJsonArray> m_pages;
    int m_refreshRequests = 0;
    int m_codeRequests = 0;
    int m_counter = 0;
    QList<QMap<QString, QString>> m_contactRequests;
    QString m_lastProblem;
};

} // namespace quorin::test
