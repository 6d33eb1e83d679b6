/*
 * Asks the chat relay to open realtime connections for Slack accounts that have a session cookie.
 * The request goes from the configured address to the connect URL, through the credential check,
 * then out as one POST per account, each awaited before the next. The settings are one value
 * shared by the whole process and are read at the start of each call, so a change does not affect
 * a call already running.
 */
#include "app/features/chat/data/chat_relay.h"

#include "app/core/errors.h"
#include "app/core/http_client_factory.h"
#include "app/features/chat/data/slack_request_frame.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace quorin {

namespace {

// The function-local static is built on first use, so the settings are ready even when other
// static initializers ask for them.
ChatRelaySettings &relaySettingsValue()
{
    static ChatRelaySettings settings;
    return settings;
}

QUrl connectUrl(QUrl address)
{
    // Keeps a base path: "/base" and "/base/" both become "/base/connect", and an empty path
    // becomes "/connect".
    QString path = address.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + QStringLiteral("connect"));
    return address;
}

// The relay's answer as it may be logged: whatever it echoes of the secrets it was sent
// stays out of the log.
QString maskedAnswer(QString text, const SlackAccount &account)
{
    // An empty secret is skipped because replacing an empty text would insert the stars around
    // each character.
    for (const QString &key : {QStringLiteral("access_token"), QStringLiteral("cookie")}) {
        const QString secret = account.accessToken.value(key).toString();
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

} // namespace

const ChatRelaySettings &chatRelaySettings()
{
    return relaySettingsValue();
}

void setChatRelaySettings(const ChatRelaySettings &settings)
{
    relaySettingsValue() = settings;
}

bool mayCarryRelayCredentials(const QUrl &url)
{
    // User info in the address is refused for https as well, before the scheme is looked at.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QJsonObject relayConnectBody(const SlackAccount &account, const QString &userId)
{
    QJsonObject headers;
    const SlackHeaders auth = slackAuthHeaders(account);
    for (auto it = auth.cbegin(); it != auth.cend(); ++it)
        headers.insert(it.key(), it.value());
    const std::optional<QString> teamId = account.slackTeamId();
    return QJsonObject{{QStringLiteral("userId"), userId},
                       {QStringLiteral("workspaceId"), teamId ? QJsonValue(*teamId) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("authorizationHeaders"), headers}};
}

QCoro::Task<> requestRtmConnection(QList<SlackAccount> accounts, QString userId)
{
    const QUrl url = connectUrl(chatRelaySettings().address);
    for (const SlackAccount &account : std::as_const(accounts)) {
        // Skipping comes before the address check, so a list without cookie accounts finishes
        // quietly whatever the address is.
        if (!account.accessToken.contains(QStringLiteral("cookie")))
            continue;
        // The body carries the account's token and session cookie.
        if (!mayCarryRelayCredentials(url))
            throw Error(QStringLiteral("The chat relay address must be https: ") + url.toDisplayString(QUrl::RemoveUserInfo));
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The reply is declared after its manager and so is destroyed first; a manager must not go
        // before its reply.
        std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
        std::unique_ptr<QNetworkReply> reply(
            client->post(request, QJsonDocument(relayConnectBody(account, userId)).toJson(QJsonDocument::Compact)));
        co_await reply.get();
        // Without an HTTP answer the attribute is missing and the status reads 0, so a network
        // failure takes the last branch.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString text = maskedAnswer(QString::fromUtf8(utf8Body(*reply, reply->readAll())), account);
        if (status == 200) {
            qInfo().noquote() << QStringLiteral("✅ Slack RTM 서버 연결 요청 성공: ") + text;
        } else if (status == 409) {
            qInfo().noquote() << QStringLiteral("✅ Slack RTM 서버 이미 연결됨: ") + text;
        } else {
            qWarning().noquote() << QStringLiteral("❌ 연결 요청 실패: ") + QString::number(status) + u' ' + text;
            throw Error(QStringLiteral("Failed to request Slack RTM connection"));
        }
    }
}

} // namespace quorin
