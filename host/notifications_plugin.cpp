#include "host/notifications_plugin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace quorin::host {

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "quorin.host.notifications")

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                                          QString::fromLatin1(kNotificationsInterface), method);
}

// Runs `done` with the finished call, on this thread, unless `context` went first.
template<typename Done>
void whenFinished(const QDBusPendingCall &pending, QObject *context, Done done)
{
    auto *watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(*watcher);
    });
}

} // namespace

NotificationsPlugin::NotificationsPlugin()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Signals of the service's owner only: QtDBus follows the well-known name's owner.
    bus.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                QString::fromLatin1(kNotificationsInterface), QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                QString::fromLatin1(kNotificationsInterface), QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

void NotificationsPlugin::show(const Notification &notification, QObject *context, ShownHandler shown)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QPointer<QObject> guard(context);
    const auto answer = [guard, shown](std::optional<quint32> id) {
        if (guard && shown)
            shown(id);
    };
    if (!bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    if (m_bodyMarkup) {
        notify(notification, *m_bodyMarkup, context, answer);
        return;
    }
    whenFinished(bus.asyncCall(serviceCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs), this,
                 [this, notification, guard, answer](const QDBusPendingCall &call) {
                     const QDBusPendingReply<QStringList> reply = call;
                     // Unknown: treat the body as markup, so the text is escaped either way.
                     const bool markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
                     m_bodyMarkup = markup;
                     if (guard)
                         notify(notification, markup, guard, answer);
                 });
}

void NotificationsPlugin::notify(const Notification &notification, bool markup, QObject *context, ShownHandler shown)
{
    QVariantMap hints;
    if (!notification.picturePath.isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(notification.picturePath).toString());
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorin"));
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    // The text is shown as text, never as markup with links or remote images.
    const QString body = markup ? notification.body.toHtmlEscaped() : notification.body;
    call << QString::fromLatin1(kAppName) << uint(0) << notification.iconUri << notification.title << body
         << QStringList{QString::fromLatin1(kDefaultAction), QStringLiteral("Open")} << hints << int(-1);
    whenFinished(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), context ? context : this,
                 [self = QPointer<NotificationsPlugin>(this), shown](const QDBusPendingCall &pending) {
                     const QDBusPendingReply<uint> reply = pending;
                     if (reply.isError()) {
                         qCWarning(lcNotifications).noquote()
                             << "the notification service refused a notification:" << reply.error().name();
                         shown(std::nullopt);
                         return;
                     }
                     if (self)
                         self->m_shown.insert(reply.value());
                     shown(reply.value());
                 });
}

engine::Notifications::Subscription NotificationsPlugin::listenForClicks(ClickHandler handler)
{
    return m_clicks.add(std::move(handler));
}

void NotificationsPlugin::onActionInvoked(uint id, const QString &actionKey)
{
    if (!m_shown.contains(id) || actionKey != QLatin1String(kDefaultAction))
        return;
    m_clicks.deliver(id);
}

void NotificationsPlugin::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // The click's ActionInvoked comes before the close.
    m_shown.remove(id);
}

} // namespace quorin::host
