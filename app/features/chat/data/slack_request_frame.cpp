#include "app/features/chat/data/slack_request_frame.h"

#include "app/core/http_client_factory.h"
#include "app/core/integrations/slack_content_types.h"
#include "app/core/record/json_fields.h"
#include "app/core/record/bounded_numbers.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace quorin {

namespace {

SlackApiSettings &settingsValue()
{
    static SlackApiSettings settings;
    return settings;
}

const QString kContentType = QStringLiteral("Content-Type");
const QString kMultipartKey = QStringLiteral("Content-type");
const QString kMultipart = QStringLiteral("multipart/form-data");

// Header names that carry an account's credentials.
bool isCredentialHeader(const QString &name)
{
    return name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("cookie"), Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

QNetworkRequest requestFor(const QUrl &url, const SlackHeaders &headers, bool skipMultipartType)
{
    const bool credentialsAllowed = mayCarrySlackCredentials(url);
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (isCredentialHeader(it.key()) && !credentialsAllowed)
            continue;
        // Qt writes the multipart type itself, with the boundary the body uses.
        if (skipMultipartType && it.key().compare(kContentType, Qt::CaseInsensitive) == 0)
            continue;
        if (hasLineBreak(it.key()) || hasLineBreak(it.value()))
            throw FormatError(QStringLiteral("a Slack request header holds a line break"));
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    return request;
}

QString queryText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Null:
    case QJsonValue::Undefined: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// The body's entries as form arguments, each key and value percent-encoded.
QByteArray formBody(const QJsonObject &body)
{
    QByteArray query;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(queryText(it.value()));
    }
    return query;
}

// `url` with "?" and the body's entries, each key and value encoded as a query component.
QUrl withQuery(const QUrl &url, const QJsonObject &body)
{
    const QByteArray query = formBody(body);
    QString text = url.toString(QUrl::FullyEncoded);
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0)
        text.truncate(hash);
    text += QLatin1Char(text.contains(QLatin1Char('?')) ? '&' : '?') + QString::fromLatin1(query);
    return QUrl(text, QUrl::StrictMode);
}


QJsonValue parseAnswer(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // A bare scalar is JSON too.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + body + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    throw FormatError(QStringLiteral("Slack's answer is not JSON"));
}

std::optional<int> retryAfter(const QNetworkReply &reply)
{
    if (!reply.hasRawHeader("Retry-After"))
        return std::nullopt;
    bool ok = false;
    const int seconds = reply.rawHeader("Retry-After").trimmed().toInt(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return seconds;
}

void requireAnswer(const QNetworkReply &reply, int status)
{
    if (isRefusedRedirect(reply))
        throw SlackRequestError(QStringLiteral("Slack redirected the request to another origin"), status);
    if (status == 0)
        throw SlackRequestError(QStringLiteral("Slack could not be reached: ") + reply.errorString(), 0);
}

} // namespace

QByteArray utf8Body(const QNetworkReply &reply, const QByteArray &body)
{
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    const qsizetype at = type.indexOf(QLatin1String("charset="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return body;
    QString charset = type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed();
    charset.remove(QLatin1Char('"'));
    if (charset.compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0)
        return body;
    QStringDecoder decoder(charset.toLatin1().constData());
    if (!decoder.isValid())
        return body;
    const QString text = decoder(body);
    return text.toUtf8();
}

const SlackApiSettings &slackApiSettings()
{
    return settingsValue();
}

void setSlackApiSettings(const SlackApiSettings &settings)
{
    settingsValue() = settings;
}

QUrl slackMethodUrl(const QString &method)
{
    QString base = slackApiSettings().apiBase.toString(QUrl::FullyEncoded);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + QString::fromLatin1(QUrl::toPercentEncoding(method, ".")), QUrl::StrictMode);
}

SlackHeaders jsonContentHeaders()
{
    return {{kContentType, QStringLiteral("application/json")}};
}

SlackHeaders formContentHeaders()
{
    return {{kContentType, QStringLiteral("application/x-www-form-urlencoded")}};
}

SlackHeaders multipartContentHeaders()
{
    return {{kMultipartKey, kMultipart}};
}

SlackHeaders slackAuthHeaders(const SlackAccount &account)
{
    const QString token = account.accessToken.value(QStringLiteral("access_token")).toString();
    SlackHeaders headers{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    if (account.accessToken.contains(QStringLiteral("cookie")))
        headers.insert(QStringLiteral("cookie"),
                       QStringLiteral("d=") + account.accessToken.value(QStringLiteral("cookie")).toString());
    return headers;
}

SlackHeaders withSlackAuth(SlackHeaders headers, const SlackAccount &account)
{
    const SlackHeaders auth = slackAuthHeaders(account);
    for (auto it = auth.cbegin(); it != auth.cend(); ++it)
        headers.insert(it.key(), it.value());
    return headers;
}

bool mayCarrySlackCredentials(const QUrl &url)
{
    const QUrl base = slackApiSettings().apiBase;
    if (url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port())
        return true;
    if (url.scheme() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("slack.com") || host.endsWith(QLatin1String(".slack.com"));
}

std::optional<QString> SlackAnswer::error() const
{
    const QJsonValue error = value.toObject().value(QStringLiteral("error"));
    if (error.isUndefined() || error.isNull())
        return std::nullopt;
    return error.isString() ? error.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{error}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

SlackRequestFrame::SlackRequestFrame(std::shared_ptr<SlackAccountAccess> accounts, SlackNotice notice)
    : m_accounts(accounts ? std::move(accounts) : noSlackAccountAccess()), m_notice(std::move(notice))
{
}

QCoro::Task<SlackAnswer> SlackRequestFrame::send(QString method, QUrl url, std::optional<QJsonObject> body,
                                                 SlackHeaders headers, std::optional<SlackAccount> account)
{
    const bool isGet = method == QLatin1String("GET");
    if (isGet && body)
        url = withQuery(url, *body);
    // A POST goes in the body form its method takes: JSON only where Slack reads JSON.
    const bool json = !isGet && slackMethodTakesJson(url.path().section(QLatin1Char('/'), -1));
    if (!isGet) {
        for (auto it = headers.begin(); it != headers.end();)
            it = it.key().compare(kContentType, Qt::CaseInsensitive) == 0 ? headers.erase(it) : std::next(it);
        headers.insert(kContentType, QString::fromLatin1(json ? kSlackJsonType : kSlackFormType));
    }
    QNetworkRequest request = requestFor(url, headers, false);
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply;
    if (isGet) {
        reply.reset(client->get(request));
    } else if (json) {
        // Slack reads a JSON body as the arguments object: "null" is no JSON it takes.
        reply.reset(client->post(request, QJsonDocument(body.value_or(QJsonObject())).toJson(QJsonDocument::Compact)));
    } else {
        reply.reset(client->post(request, formBody(body.value_or(QJsonObject()))));
    }
    co_await reply.get();
    SlackAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    requireAnswer(*reply, answer.status);
    answer.retryAfterSeconds = retryAfter(*reply);
    answer.value = parseAnswer(utf8Body(*reply, reply->readAll()));
    if (account) {
        auto inspecting = inspect(*account, answer.value);
        co_await inspecting;
    }
    co_return answer;
}

QCoro::Task<> SlackRequestFrame::inspect(const SlackAccount &account, const QJsonValue &answer)
{
    if (!answer.isObject())
        co_return;
    const QJsonObject object = answer.toObject();
    const std::optional<bool> ok = json::optionalBool(object, QStringLiteral("ok"));
    if (!ok)
        co_return;
    SlackAnswer read;
    read.value = answer;
    const std::optional<QString> error = read.error();
    auto handling = m_accounts->handleSlackAuthError(account, object);
    const bool flagged = co_await handling;
    if (!flagged)
        showSlackPermissionError(ok, error);
}

QCoro::Task<QByteArray> SlackRequestFrame::download(QUrl url, SlackHeaders headers)
{
    QNetworkRequest request = requestFor(url, headers, false);
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    requireAnswer(*reply, status);
    if (status < 200 || status > 299)
        throw SlackRequestError(QStringLiteral("Slack answered the download with HTTP %1").arg(status), status);
    QByteArray bytes = reply->readAll();
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> SlackRequestFrame::upload(QUrl url, SlackHeaders headers,
                                                                  QList<SlackFilePart> files)
{
    QNetworkRequest request = requestFor(url, headers, true);
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const SlackFilePart &file : files) {
        QString fileName = file.fileName;
        fileName.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        QString name = file.name;
        name.remove(QLatin1Char('"')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName));
        if (!file.contentType.isEmpty() && !hasLineBreak(file.contentType))
            part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setBody(file.content);
        multipart->append(part);
    }
    std::unique_ptr<QNetworkAccessManager> client(AppHttpClientFactory::instance().create(nullptr));
    std::unique_ptr<QNetworkReply> reply(client->post(request, multipart));
    multipart->setParent(reply.get());
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200)
        co_return std::nullopt;
    QByteArray body = reply->readAll();
    co_return body;
}

QCoro::Task<SlackAnswer> SlackRequestFrame::retryWhenRateLimited(std::function<QCoro::Task<SlackAnswer>()> request)
{
    const SlackApiSettings settings = slackApiSettings();
    bool noticeShown = false;
    for (int attempt = 0;; ++attempt) {
        auto sending = request();
        SlackAnswer answer = co_await sending;
        const bool limited = answer.status == 429 || answer.error() == settings.rateLimitError;
        if (!limited)
            co_return answer;
        if (!noticeShown && m_notice)
            m_notice(QStringLiteral("Slack API limit reached. Try again later"));
        noticeShown = true;
        if (attempt >= settings.maxRetries)
            co_return answer;
        int waitMs = std::min(settings.retryCapMs, settings.retryBaseMs << std::min(attempt, 20));
        if (answer.retryAfterSeconds)
            waitMs = std::min(settings.retryAfterCapMs, record::saturatingProduct(*answer.retryAfterSeconds, 1000));
        co_await QCoro::sleepFor(std::chrono::milliseconds(waitMs));
    }
}

QList<SlackAccount> SlackRequestFrame::slackAccounts() const
{
    return m_accounts->slackAccounts();
}

QCoro::Task<std::optional<SlackAccount>> SlackRequestFrame::connectAccount() const
{
    // Held for the whole sign-in, which may outlive the container that made this frame.
    const std::shared_ptr<SlackAccountAccess> accounts = m_accounts;
    auto connecting = accounts->connectAccount();
    std::optional<SlackAccount> account = co_await connecting;
    co_return account;
}

SlackAccount SlackRequestFrame::findSlackAccount(const QString &teamId) const
{
    for (const SlackAccount &account : m_accounts->slackAccounts()) {
        if (account.slackTeamId() == teamId)
            return account;
    }
    throw Error(QStringLiteral("\"oAuth not exists\""));
}

void SlackRequestFrame::showSlackPermissionError(std::optional<bool> ok, const std::optional<QString> &error) const
{
    if (ok == true || !error || !m_notice)
        return;
    if (*error == QLatin1String("cant_delete_message") || *error == QLatin1String("cant_update_message"))
        m_notice(QStringLiteral("You don't have permissions to do this action"));
}

} // namespace quorin
