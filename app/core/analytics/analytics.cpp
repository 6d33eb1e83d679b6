/*
 * Builds event and profile reports as JSON and posts them as form data, without making the caller
 * wait for the answer. trackEvent and identifyUser both load the environment, stop when its token
 * is empty, assemble the JSON in OrderedObjects and hand the finished bytes to startPost. The base
 * address and the source callbacks sit in function-local statics which the setters replace, so a
 * change counts for reports made after it. An exception while a report is being assembled ends
 * that report and does not reach the caller.
 */
#include "app/core/analytics/analytics.h"

#include "app/core/config/environment.h"
#include "app/core/errors.h"
#include "app/core/formatting.h"
#include "app/core/http_client_factory.h"
#include "app/core/text_case.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcAnalytics, "quorin.analytics")

QUrl &baseUrlSetting()
{
    static QUrl url(QStringLiteral("https://api.mixpanel.com"));
    return url;
}

AnalyticsSources &sourcesSetting()
{
    static AnalyticsSources sources;
    return sources;
}

// The JSON text of one value, as QJsonDocument writes it.
QByteArray valueText(const QJsonValue &value)
{
    // QJsonDocument holds an array or an object at its top level, so the value is wrapped in an
    // array and the brackets are cut off again: the text a becomes ["a"] and then "a", with its
    // quotes and escapes kept.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// A JSON object whose keys keep their order; values are JSON texts. A later key replaces
// an earlier one in its place.
class OrderedObject {
public:
    void set(const QString &key, const QByteArray &jsonText)
    {
        for (auto &entry : m_entries) {
            if (entry.first == key) {
                entry.second = jsonText;
                return;
            }
        }
        m_entries.append({key, jsonText});
    }
    // Encodes the value first. The QByteArray overload takes its argument as finished JSON, which
    // is how the text() of one object is nested in another.
    void set(const QString &key, const QJsonValue &value) { set(key, valueText(value)); }

    QByteArray text() const
    {
        QByteArray text = "{";
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (i > 0)
                text += ',';
            // The key goes through valueText too, so that quotes and control characters in it are
            // escaped; the value is JSON already.
            text += valueText(m_entries.at(i).first) + ':' + m_entries.at(i).second;
        }
        return text + '}';
    }

private:
    QList<std::pair<QString, QByteArray>> m_entries;
};

// A missing text becomes a JSON null, so the key is still sent.
QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QNetworkAccessManager *client()
{
    // The QPointer reads null once the manager has been destroyed, so the next call creates a new
    // one instead of using a dangling pointer.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = AppHttpClientFactory::instance().create(QCoreApplication::instance());
    return shared;
}

// Starts the POST without waiting; its answer is never read, a failure only logged.
void startPost(const QString &path, const QString &fragment, const QByteArray &payload)
{
    QUrl url = baseUrlSetting();
    QString basePath = url.path();
    // With the trailing slashes gone, a base path of "/api/" and "/track" give "/api/track" and
    // not "/api//track".
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    url = withQuery(url, {{QStringLiteral("ip"), QStringLiteral("1")}});
    if (!fragment.isEmpty())
        url.setFragment(fragment);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Base64 text can hold '+', '/' and '=', and a '+' in a form body reads as a space, so the
    // text is percent-encoded as well: a payload of {} is "e30=" in Base64 and goes out as
    // "e30%3D".
    const QByteArray body = "data=" + QUrl::toPercentEncoding(QString::fromLatin1(payload.toBase64()));
    QNetworkReply *reply = client()->post(request, body);
    // The reply is its own context object, so the connection ends with it. It also has to be
    // released here once it has finished.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply] {
        if (reply->error() != QNetworkReply::NoError)
            qCWarning(lcAnalytics) << "analytics report failed:" << reply->errorString();
        reply->deleteLater();
    });
}

} // namespace

QUrl analyticsBaseUrl()
{
    return baseUrlSetting();
}

void setAnalyticsBaseUrl(const QUrl &url)
{
    baseUrlSetting() = url;
}

void setAnalyticsSources(AnalyticsSources sources)
{
    sourcesSetting() = std::move(sources);
}

QCoro::Task<> trackEvent(QString name, AnalyticsProperties properties, std::optional<QString> distinctId)
{
    QByteArray payload;
    try {
        // A copy, so that sources installed while the environment loads do not change the ones
        // this report uses. The device id is read before that wait, the session user after it.
        const AnalyticsSources sources = sourcesSetting();
        if (!sources.deviceId)
            throw StateError(QStringLiteral("the main window shell has not been built"));
        const std::optional<QString> deviceId = sources.deviceId();

        auto loading = loadEnvironment();
        const Environment environment = co_await loading;
        if (environment.mixpanelToken.isEmpty())
            co_return;

        // An id given by the caller wins, and such a report does not need the session reader to be
        // installed.
        if (!distinctId) {
            if (!sources.sessionUserId)
                throw StateError(QStringLiteral("the backend client has not started"));
            distinctId = sources.sessionUserId();
        }
        OrderedObject eventProperties;
        eventProperties.set(QStringLiteral("token"), QJsonValue(environment.mixpanelToken));
        eventProperties.set(QStringLiteral("platform"), QJsonValue(QStringLiteral("windows")));
        eventProperties.set(QStringLiteral("distinct_id"), optionalText(distinctId));
        // An unknown device id leaves the key out, whereas an unknown distinct id is sent as null.
        if (deviceId)
            eventProperties.set(QStringLiteral("device_id"), QJsonValue(*deviceId));
        for (const auto &[key, value] : properties)
            eventProperties.set(key, value);

        OrderedObject event;
        event.set(QStringLiteral("event"), QJsonValue(toSnakeCase(name)));
        event.set(QStringLiteral("properties"), eventProperties.text());
        payload = event.text();
    } catch (...) {
        // A report that cannot be made is dropped; nothing depends on it.
        co_return;
    }
    startPost(QStringLiteral("/track"), QString(), payload);
}

// Uses none of the source callbacks, so it works before they are installed. The user id is sent
// twice, as the distinct id and as a field of the profile.
QCoro::Task<> identifyUser(QString userId, std::optional<QString> email, std::optional<qint64> moneySaved)
{
    QByteArray payload;
    try {
        auto loading = loadEnvironment();
        const Environment environment = co_await loading;
        if (environment.mixpanelToken.isEmpty())
            co_return;
        OrderedObject profile;
        profile.set(QStringLiteral("$email"), optionalText(email));
        profile.set(QStringLiteral("user_id"), QJsonValue(userId));
        if (moneySaved)
            profile.set(QStringLiteral("Money Saved"), QByteArray::number(*moneySaved));

        OrderedObject engage;
        engage.set(QStringLiteral("$token"), QJsonValue(environment.mixpanelToken));
        engage.set(QStringLiteral("$distinct_id"), QJsonValue(userId));
        engage.set(QStringLiteral("$set"), profile.text());
        payload = engage.text();
    } catch (...) {
        co_return;
    }
    // The fragment stays on this side, since HTTP does not send it to the server.
    startPost(QStringLiteral("/engage"), QStringLiteral("profile-set"), payload);
}

} // namespace quorin
