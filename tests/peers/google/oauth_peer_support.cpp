/*
 * Holds the stateless helpers OAuth peers use to read requests and build JSON answers. Missing
 * headers and malformed bearer values come back empty, so callers treat them like wrong ones.
 */
#include "tests/peers/google/oauth_peer_support.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace quorin::test {

QMap<QString, QString> parseForm(const QByteArray &body)
{
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        // Skips the gaps left by "a=1&&b=2" or an empty body. A pair without "=" gets an empty
        // value, and a repeated key keeps its last one.
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Must precede percent-decoding, or an encoded plus would turn into a space: "a+b%2Bc"
        // becomes "a b+c".
        value.replace('+', ' ');
        fields.insert(QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value));
    }
    return fields;
}

QByteArray requestHeader(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString bearerToken(const QHttpServerRequest &request)
{
    const QByteArray value = requestHeader(request, "Authorization");
    // The scheme is matched case-sensitively, with one space; the 7 below is the length of this
    // prefix.
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7));
}

QString pkceChallenge(const QString &verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QHttpServerResponse jsonResponse(const QJsonObject &json, int status)
{
    return QHttpServerResponse("application/json; charset=utf-8", QJsonDocument(json).toJson(QJsonDocument::Compact),
                               static_cast<QHttpServerResponse::StatusCode>(status));
}

} // namespace quorin::test
