#pragma once

// The signed-in session's realtime channels and its rows beyond the user's own record.

#include "app/features/auth/data/user_entity.h"
#include "app/features/auth/realtime/realtime_records.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace quorin::backend {
class BackendClient;
class RealtimeChannel;
} // namespace quorin::backend

namespace quorin {

// What the user's channel hands to the shell. An unset handler drops its events.
struct RealtimeHandlers {
    std::function<void(const QString &id)> onInboxConfigDeleted;
    std::function<void(const QString &id)> onTaskDeleted;
    std::function<void(const QString &calendarId)> onGoogleCalendarChanged;
    std::function<void(const QString &historyId, const QString &email)> onGmailChanged;
    std::function<void(const QString &eventId)> onOutlookCalendarChanged;
    std::function<void(const QString &messageId, const QString &email, const QString &changeType)> onOutlookMailChanged;
    std::function<void(const realtime::MessageEventEntity &event)> onSlackEvent;
    std::function<void(const UserEntity &user)> onUserChanged;
    std::function<void(const realtime::InboxConfigEntity &config)> onInboxConfigChanged;
    std::function<void(const realtime::MessageUnreadEntity &unread)> onMessageUnreadChanged;
    std::function<void(const realtime::TaskEntity &task)> onTaskChanged;
};

// Receives the whole "notification_sent" broadcast message.
using PushedNotificationHandler = std::function<void(const QJsonObject &message)>;

class AuthRepository {
public:
    const QString usersTable = QStringLiteral("users");
    const QString notificationsTable = QStringLiteral("notifications");
    const QString tasksTable = QStringLiteral("tasks");
    const QString inboxConfigTable = QStringLiteral("inbox_config");
    const QString messageUnreadTable = QStringLiteral("message_unread");
    const QString messageMemberInfoTable = QStringLiteral("message_member_info");

    explicit AuthRepository(QPointer<backend::BackendClient> client);
    ~AuthRepository();
    AuthRepository(const AuthRepository &) = delete;
    AuthRepository &operator=(const AuthRepository &) = delete;

    // Subscribes the channel named by the session user's id (replacing an earlier one);
    // does nothing without a session. The client rejoins it after errors, time-outs and
    // lost connections with the same handlers.
    QCoro::Task<> subscribeRealtime(RealtimeHandlers handlers);
    // Subscribes the channel named by the device id (replacing an earlier one).
    QCoro::Task<> subscribeDeviceChannel(QString deviceId, PushedNotificationHandler onNotification);

    // The realtime connection is open and the channel is held (joined or rejoining).
    bool isRealtimeSubscribed() const;
    bool isDeviceChannelSubscribed() const;

    // Leaves both channels.
    QCoro::Task<> unsubscribeAll();

    QCoro::Task<> refreshSessionIfExpired();

    // Upserts chat member rows in one request; an empty list sends nothing. Throws what
    // the request throws.
    QCoro::Task<bool> upsertMessageMemberInfo(QJsonArray rows);

private:
    QPointer<backend::BackendClient> m_client;
    struct Slots {
        QPointer<backend::RealtimeChannel> user;
        QPointer<backend::RealtimeChannel> device;
    };
    std::shared_ptr<Slots> m_slots = std::make_shared<Slots>();
};

} // namespace quorin
