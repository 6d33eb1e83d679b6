/*
 * Declares a peer whose test-facing setters decide what its HTTP routes will answer. A test sets
 * the profile, photo and contact pages, issues a code or adds tokens, points the client at url(),
 * and afterwards reads the counters and the last problem.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

namespace quorin::test {

// A local stand-in for the Microsoft identity platform (common tenant, public client:
// a client secret is refused) and Graph v1.0 profile, photo and contacts.
class MicrosoftPeer : public QObject {
    Q_OBJECT
public:
    explicit MicrosoftPeer(QString clientId);
    // Defined in the .cpp file, where QHttpServer is a complete type; the unique_ptr could not
    // delete the merely declared class here.
    ~MicrosoftPeer() override;

    QUrl url() const;

    QString issueCode(const QString &redirectUri, const QString &codeChallenge);
    void addRefreshToken(const QString &refreshToken) { m_refreshTokens.insert(refreshToken); }
    // The next refresh with this token fails with invalid_grant; access tokens already given out
    // are still accepted.
    void revokeRefreshToken(const QString &refreshToken) { m_refreshTokens.remove(refreshToken); }
    void addAccessToken(const QString &token) { m_accessTokens.insert(token); }
    // Sets the number reported as "expires_in" in later token answers. The peer itself runs no
    // clock on tokens, so a short lifetime tests the client's own expiry handling.
    void setTokenLifetime(int seconds) { m_lifetime = seconds; }

    // Graph "me/"; the photo's bytes (none: 404 ImageNotFound).
    void setProfile(const QJsonObject &profile) { m_profile = profile; }
    void setPhoto(const QByteArray &bytes) { m_photo = bytes; }
    // Contact pages, linked by "@odata.nextLink".
    void setContactPages(const QList<QJsonArray> &pages) { m_pages = pages; }

    int refreshRequests() const { return m_refreshRequests; }
    int codeRequests() const { return m_codeRequests; }
    const QString &lastProblem() const { return m_lastProblem; }

private:
    QHttpServerResponse token(const QHttpServerRequest &request);
    QHttpServerResponse graph(const QString &what, const QHttpServerRequest &request);
    QHttpServerResponse identityError(int status, const QString &error, const QString &description);
    QString newAccessToken();
    QString newRefreshToken();

    // What the token route must see again before it accepts the code: the same redirect address,
    // and a verifier that hashes to this challenge.
    struct Code {
        QString redirectUri;
        QString challenge;
    };

    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QString m_clientId;
    QHash<QString, Code> m_codes;
    QSet<QString> m_refreshTokens;
    QSet<QString> m_accessTokens;
    int m_lifetime = 3600;
    QJsonObject m_profile;
    QByteArray m_photo;
    QList<QJsonArray> m_pages;
    int m_refreshRequests = 0;
    int m_codeRequests = 0;
    int m_counter = 0;
    QString m_lastProblem;
};

} // namespace quorin::test
