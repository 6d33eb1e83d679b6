#pragma once

// The signed-in session's realtime channels and its rows beyond the user's own record.

#include "app/core/result.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/auth/realtime/realtime_records.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin::backend {
class BackendClient;
class BackendError;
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

// What the auth-state listener needs from the auth controller's side.
struct AuthStateHooks {
    // Receives the signed-in user, or none after a sign-out or a deleted user.
    std::function<void(const std::optional<UserEntity> &)> onUser;
    // The user built from the session (none when signed out).
    std::function<std::optional<UserEntity>()> currentUser;
    // The backend JSON rows of the onboarding tasks for a new user, given the time and the
    // user id; unset: none are written.
    std::function<QJsonArray(const QDateTime &, const QString &)> guideTasks;
};

// The analytics event of a sign-in: "signup_<provider>_success" when the last sign-in
// came less than 10 whole seconds after the creation, else "login_<provider>_success";
// a missing provider reads "null". None when either time is missing or unreadable.
std::optional<QString> signInEventName(const QJsonObject &sessionUser);

// The auth-state stream's error handler: the missing-session error ("Auth session
// missing!") asks the auth service to reauthenticate the current session, without
// waiting and without using the outcome; every other error is ignored.
void handleAuthStateError(QPointer<backend::BackendClient> client, const backend::BackendError &error);

// An e-mail sign-in or sign-up as the auth service answered it.
struct EmailAuthAnswer {
    // True when a session started; false when a sign-up waits for its confirmation mail.
    Result<bool> sessionStarted;
    // The service's own error code when the service refused ("invalid_credentials",
    // "email_exists", ...); unset on success and when its answer never came (no
    // connection, a time-out, an unreadable answer).
    std::optional<QString> serviceErrorCode;
    // The service's own words when it failed itself or limits the rate of requests (a
    // status of 500 or more, or 429), beside its error code.
    std::optional<QString> serviceMessage = std::nullopt;
    // The service's answer never came.
    bool unreachable = false;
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

    // Follows the auth state for the process: a new listener replaces the previous one.
    // Reports sign-ups, sign-ins and sign-outs; a sign-out or a deleted user also closes
    // the realtime connection.
    void listenAuthState(AuthStateHooks hooks);

    // The password sign-in of `email`; the password is sent exactly as given.
    QCoro::Task<EmailAuthAnswer> signInWithPassword(QString email, QString password);
    // Signs up `email` with "username" in its metadata; the confirmation mail links to
    // `redirectTo`. An address that is taken answers like a new one without identities
    // (so addresses cannot be probed): that is read as the refusal "email_exists".
    QCoro::Task<EmailAuthAnswer> signUp(QString email, QString password, QString username, QString redirectTo);
    // The address that starts `provider`'s sign-in in the browser; a failure without a
    // client.
    Result<QUrl> browserSignInUrl(const QString &provider, const QString &redirectTo);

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
    // The context of every realtime handler this repository registers: they end with it.
    std::unique_ptr<QObject> m_handlerContext = std::make_unique<QObject>();
};

} // namespace quorin
