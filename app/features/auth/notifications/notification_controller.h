#pragma once

// This device's notification row for the signed-in user, and what becomes of the
// notifications the backend pushes on the device channel: a desktop notification, the
// taskbar badge, and on a click the navigation target for the shell.

#include "app/core/state/value_notifier.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/notifications/desktop_notifications.h"
#include "app/features/auth/notifications/notification_entity.h"
#include "app/features/auth/notifications/notification_picture_cache.h"
#include "app/features/auth/notifications/notification_row_store.h"

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace quorin::backend {
class BackendClient;
}

namespace quorin {

using NavigationPayload = QMap<QString, QString>;

// The target of the last clicked notification ("type" "gmail" with "threadId" and
// "mailId"; "slack" with "channelId", "messageId", "threadId"; "gcal" or "task" with
// "eventId" and "date"). The shell and the mail and chat screens follow and clear it.
ValueNotifier<std::optional<NavigationPayload>> &pendingNavigationPayload();

// A calendar as the row needs it: its id and its account's e-mail.
struct NotificationCalendar {
    QString id;
    QString email;
};

// The first conversation of a chat team, as the row needs it.
struct NotificationConversation {
    QString teamId;
    // The user's own member id in the team; empty when unknown.
    QString meId;
};

// The navigation payload of a pushed "data" object; throws FormatError for a
// calendar reminder whose "reminder" is not a JSON object.
NavigationPayload navigationPayloadFromData(const QJsonObject &data);

// A notification the backend pushed on the device channel, as it is shown.
struct PushedNotification {
    QString title;
    QString body;
    std::optional<QString> subtitle;
    std::optional<QString> image;
    std::optional<qint64> badge;
    NavigationPayload navigation;
};

// The notification a pushed message ({"payload": {...}}) carries; none when a field is
// missing or of the wrong type (the reason is logged, never the contents).
std::optional<PushedNotification> readPushedNotification(const QJsonObject &message);

class NotificationController : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Stores the clicked payload in the device-local preferences.
        std::function<void(const NavigationPayload &)> storePayload;
        // Shows the main window and brings it to the front.
        std::function<void()> showMainWindow;
    };

    // The state starts as the bare row ("<user>-<device>") for a real user with a known
    // device id, else none.
    NotificationController(QPointer<backend::BackendClient> client, QString userId, bool isRealUser, QString deviceId,
                           Hooks hooks = {}, QObject *parent = nullptr);

    const std::optional<NotificationEntity> &state() const { return m_state; }

    // Loads the stored row, registers the device with the current settings (not
    // awaited) and clears the badge.
    QCoro::Task<> setUpToasts(LocalPrefEntity prefs, QList<NotificationCalendar> calendars);
    QCoro::Task<> loadDeviceRow();

    // Builds the whole row from the settings and saves it when it differs from the state.
    std::optional<NotificationEntity> registerDevice(const std::optional<QString> &pushToken, const LocalPrefEntity &prefs,
                                                     const QList<NotificationCalendar> &calendars);
    QCoro::Task<> syncGmailNotificationLinks(LocalPrefEntity prefs);
    QCoro::Task<> syncOutlookMailNotificationLinks(LocalPrefEntity prefs);
    QCoro::Task<> syncGoogleCalendarNotificationLinks(LocalPrefEntity prefs, QList<NotificationCalendar> calendars);
    QCoro::Task<> syncSlackNotificationSettings(LocalPrefEntity prefs, QMap<QString, QList<NotificationConversation>> conversationsByTeam);
    QCoro::Task<> syncTaskNotificationSetting(bool show);

    // At sign-out: this device's row is deleted so nothing more is pushed to it.
    QCoro::Task<> forgetDevice();

    // The "notification_sent" broadcast message. Ill-typed or incomplete ones are dropped.
    void handlePushedNotification(const QJsonObject &message);
    QCoro::Task<> showNotificationToast(std::optional<qint64> badge, QString body, std::optional<QString> pictureAddress,
                                        NavigationPayload payload, std::optional<QString> subtitle, QString title);
    // A click: `payloadText` is the JSON text of the notification's navigation payload.
    void routeTappedNotification(const std::optional<QString> &payloadText);

Q_SIGNALS:
    void notificationShown(uint id);
    // The row held as the state changed (a load or a registration).
    void stateChanged(const std::optional<NotificationEntity> &previous, const std::optional<NotificationEntity> &next);

private:
    bool preconditions() const;
    void setState(std::optional<NotificationEntity> next);

    QPointer<backend::BackendClient> m_client;
    QString m_userId;
    bool m_isRealUser;
    QString m_deviceId;
    Hooks m_hooks;
    NotificationRowStore m_store;
    NotificationPictureCache m_pictures;
    DesktopNotifications *m_desktop;
    QHash<uint, QString> m_payloads;
    std::optional<NotificationEntity> m_state;
};

} // namespace quorin
