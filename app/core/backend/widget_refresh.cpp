/*
 * Builds the JSON body of a widget refresh and posts it through the backend client as a coroutine.
 * The body builder is separate and accepts a missing user, while the posting path stops before it
 * when there is no client or no user id. Failures of the call end in a log line, so awaiting
 * callers need no handler for them.
 */
#include "app/core/backend/widget_refresh.h"

#include "app/core/backend/backend_client.h"
#include "app/core/errors.h"

#include <QLoggingCategory>

namespace quorin {

namespace {
Q_LOGGING_CATEGORY(lcWidgetRefresh, "quorin.widget.refresh")
}

QJsonObject widgetRefreshBody(const std::optional<QString> &userId, const QJsonObject &data, const QString &type,
                              const QString &action)
{
    // A missing user is written as an explicit null, so the "userId" key is present in every body.
    return QJsonObject{{QStringLiteral("userId"), userId ? QJsonValue(*userId) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("data"), data},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("action"), action}};
}

// Parameters are taken by value because the coroutine frame must own them across the suspension;
// references could dangle by then.
QCoro::Task<> postWidgetRefresh(QPointer<backend::BackendClient> client, QJsonObject data, QString type,
                                QString action)
{
    if (!client)
        co_return;
    const std::optional<backend::AuthUser> user = client->auth().currentUser();
    // The function acts for the token's user; without a session there is nobody to refresh.
    if (!user || user->id().isEmpty()) {
        qCInfo(lcWidgetRefresh, "widget refresh skipped: nobody is signed in");
        co_return;
    }
    try {
        auto posting = client->invokeFunction(QString::fromLatin1(kWidgetRefreshFunction),
                                              widgetRefreshBody(user->id(), data, type, action));
        co_await posting;
    } catch (...) {
        qCInfo(lcWidgetRefresh).noquote() << "widget refresh failed:" << describeException(std::current_exception());
    }
}

} // namespace quorin
