/*
 * Shows desktop notifications and reports clicks on them, through the engine's plug-in when one is
 * set and otherwise by D-Bus calls to the session's notification service. The constructor picks
 * the route for clicks once, while show() picks its route at each call, so the plug-in has to be
 * set before this object is made. Both routes record the ids they obtain in m_shown, and a click
 * is passed on as activated() only for an id found there.
 */
#include "app/features/auth/notifications/desktop_notifications.h"

#include "app/core/desktop_paths.h"
#include "engine/plugins/notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcDesktopNotifications, "quorin.auth.notifications.desktop")

QDBusMessage serviceCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                                          QString::fromLatin1(kNotificationsInterface), method);
}

engine::Notifications *&currentPlugin()
{
    static engine::Notifications *plugin = nullptr;
    return plugin;
}

} // namespace

// The pointer is borrowed: show() dereferences it at each call, so it must be reset to null before
// the plug-in is destroyed.
void setNotificationsPlugin(engine::Notifications *notifications)
{
    currentPlugin() = notifications;
}

engine::Notifications *notificationsPlugin()
{
    return currentPlugin();
}

DesktopNotifications::DesktopNotifications(QObject *parent) : QObject(parent)
{
    if (engine::Notifications *plugin = currentPlugin()) {
        // The plug-in reports an id alone, so the default action is filled in and the click passes
        // the same m_shown check as one from D-Bus.
        m_pluginClicks = plugin->listenForClicks([this](quint32 id) { onActionInvoked(id, QString::fromLatin1(kDefaultAction)); });
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Signals of the service's owner only: QtDBus follows the well-known name's owner.
    m_connected = bus.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                              QString::fromLatin1(kNotificationsInterface), QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString)));
    // SLOT() is resolved at run time, so a changed slot name or parameter type still compiles but
    // no longer connects. This result is not kept: m_connected speaks for the click signal alone.
    bus.connect(QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
                QString::fromLatin1(kNotificationsInterface), QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> DesktopNotifications::bodyTakesMarkup()
{
    if (m_bodyMarkup)
        co_return bool(*m_bodyMarkup);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(serviceCall(QStringLiteral("GetCapabilities")), kCallTimeoutMs);
    co_await pending;
    const QDBusPendingReply<QStringList> reply = pending;
    // Unknown: treat the body as markup, so pushed text is escaped either way.
    const bool markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
    // Kept for the object's lifetime, the assumed answer after an error included, so later calls
    // do not ask the service again.
    m_bodyMarkup = markup;
    co_return markup;
}

QCoro::Task<std::optional<uint>> DesktopNotifications::show(DesktopNotification notification)
{
    if (engine::Notifications *plugin = currentPlugin()) {
        auto showing = showThrough(*plugin, std::move(notification));
        const std::optional<uint> id = co_await showing;
        co_return id;
    }
    if (!QDBusConnection::sessionBus().isConnected())
        co_return std::nullopt;
    // This object may be destroyed while the coroutine waits; the guard then turns null and
    // members must not be touched.
    QPointer<DesktopNotifications> self(this);
    auto capabilities = bodyTakesMarkup();
    const bool markup = co_await capabilities;
    if (!self)
        co_return std::nullopt;

    QVariantMap hints;
    if (notification.picturePath)
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*notification.picturePath).toString());
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorin"));
    QDBusMessage call = serviceCall(QStringLiteral("Notify"));
    // Pushed text is shown as text, never as markup with links or remote images.
    const QString body = markup ? notification.body.toHtmlEscaped() : notification.body;
    // The casts fix the D-Bus types, as Notify takes an unsigned id. Id 0 asks for a new
    // notification instead of replacing one, -1 leaves the display time to the service, and the
    // action list is a key followed by its label.
    call << QString::fromLatin1(kAppName) << uint(0) << notificationIconUri() << notification.title << body
         << QStringList{QString::fromLatin1(kDefaultAction), QStringLiteral("Open")} << hints << int(-1);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs);
    co_await pending;
    const QDBusPendingReply<uint> reply = pending;
    if (reply.isError()) {
        qCWarning(lcDesktopNotifications).noquote() << "the notification service refused a notification:" << reply.error().name();
        co_return std::nullopt;
    }
    const uint id = reply.value();
    // The notification has been accepted by now, so its id is returned even when this object is
    // gone; only the recording is left out.
    if (self)
        self->m_shown.insert(id);
    co_return id;
}

QCoro::Task<std::optional<uint>> DesktopNotifications::showThrough(engine::Notifications &plugin,
                                                                   DesktopNotification notification)
{
    QPointer<DesktopNotifications> self(this);
    // The plug-in may answer before show() returns (no session bus).
    auto answer = std::make_shared<std::optional<std::optional<uint>>>();
    const quint64 request = ++m_pluginRequests;
    engine::Notifications::Notification shown;
    shown.title = notification.title;
    shown.body = notification.body;
    shown.iconUri = notificationIconUri();
    shown.picturePath = notification.picturePath.value_or(QString());
    // The conditional has type optional<uint>, so a failure stores an empty inner value in a
    // filled outer one. Assigning a bare nullopt would empty the outer one, which means "not
    // answered yet", and the loop below would go on waiting.
    plugin.show(shown, this, [self, answer, request](std::optional<quint32> id) {
        *answer = id ? std::optional<uint>(*id) : std::nullopt;
        if (self)
            Q_EMIT self->pluginAnswered(request);
    });
    // pluginAnswered is shared by all requests, so the loop tests its own answer, not the signal's
    // number. With requests 1 and 2 waiting, the signal for 2 wakes both; 1 finds its answer still
    // empty and waits again with a fresh timeout.
    while (!*answer) {
        // The plug-in bounds its own calls; this only keeps a silent one from holding us.
        auto answered = qCoro(this, &DesktopNotifications::pluginAnswered, std::chrono::milliseconds(3 * kCallTimeoutMs));
        const std::optional<quint64> got = co_await answered;
        // After a timeout a late callback can still write to the answer it co-owns, but the id is
        // not recorded, so a click on it is ignored.
        if (!self || !got)
            co_return std::nullopt;
    }
    const std::optional<uint> id = **answer;
    if (id)
        m_shown.insert(*id);
    co_return id;
}

// The service's signals also cover other programs' notifications, hence the id check.
void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    if (!m_shown.contains(id) || actionKey != QLatin1String(kDefaultAction))
        return;
    Q_EMIT activated(id);
}

// Expiry and dismissal are treated alike; an id that was not recorded is removed without effect.
void DesktopNotifications::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // The click's ActionInvoked comes before the close.
    m_shown.remove(id);
}

} // namespace quorin
