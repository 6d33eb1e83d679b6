#pragma once

// Shared pieces of the local OAuth peers: form parsing, headers, PKCE checks.

#include <QByteArray>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace quorin::test {

QMap<QString, QString> parseForm(const QByteArray &body);
QByteArray requestHeader(const QHttpServerRequest &request, const QByteArray &name);
// The token of "Authorization: Bearer <token>", or empty.
QString bearerToken(const QHttpServerRequest &request);
// base64url(SHA-256(verifier)) without padding.
QString pkceChallenge(const QString &verifier);
QHttpServerResponse jsonResponse(const QJsonObject &json, int status = 200);

} // namespace quorin::test
