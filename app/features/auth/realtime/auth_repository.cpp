#include "app/features/auth/realtime/auth_repository.h"

#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/realtime.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/start_task.h"
#include "app/features/auth/data/user_repository.h"

#include <qcoro/qcorotimer.h>

#include <QJsonArray>
#include <QLoggingCategory>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "quorin.auth.realtime")

using backend::PostgresChangeEvent;
using backend::PostgresChangePayload;

// Runs a handler; a handler's own failure is not the channel's.
template<typename F>
void deliver(const char *what, F &&call)
{
    try {
        call();
    } catch (...) {
        qCWarning(lcRealtime).noquote() << what << "handler failed:" << describeException(std::current_exception());
    }
}

// Ids, e-mails and change types; anything this long is not one of them.
constexpr qsizetype kMaxBroadcastText = 4096;

QString requireText(const QJsonObject &payload, const QString &key)
{
    const QJsonValue value = payload.value(key);
    if (!value.isString())
        throw TypeError(key + QStringLiteral(" is not text"));
    QString result = value.toString();
    if (result.size() > kMaxBroadcastText)
        throw FormatError(key + QStringLiteral(" is too long"));
    return result;
}

QJsonObject payloadOf(const QJsonObject &message)
{
    const QJsonValue payload = message.value(QStringLiteral("payload"));
    if (!payload.isObject())
        throw TypeError(QStringLiteral("payload is not an object"));
    return payload.toObject();
}

// A broadcast that cannot be read is dropped with a line naming its event and the
// reason, never its contents.
backend::BroadcastHandler broadcastReader(const QString &event, std::function<void(const QJsonObject &)> read)
{
    return [event, read = std::move(read)](const QJsonObject &message) {
        try {
            read(payloadOf(message));
        } catch (const Error &error) {
            qCWarning(lcRealtime).noquote() << "dropped a" << event << "broadcast:" << error.message();
        }
    };
}

template<typename Record>
backend::PostgresChangeHandler rowReader(const QString &table, Record (*read)(const QJsonObject &),
                                         std::function<void(const Record &)> handler)
{
    return [table, read, handler = std::move(handler)](const PostgresChangePayload &change) {
        std::optional<Record> record;
        try {
            record.emplace(read(change.newRecord));
        } catch (const Error &error) {
            qCWarning(lcRealtime).noquote() << "dropped a change of" << table << ":" << error.message();
            return;
        }
        if (handler)
            deliver("row change", [&] { handler(*record); });
    };
}

backend::PostgresChangeHandler deleteReader(const QString &table, std::function<void(const QString &)> handler)
{
    return [table, handler = std::move(handler)](const PostgresChangePayload &change) {
        const QJsonValue id = change.oldRecord.value(QStringLiteral("id"));
        if (!id.isString()) {
            qCWarning(lcRealtime).noquote() << "dropped a delete of" << table << "without a text id";
            return;
        }
        if (handler)
            deliver("row delete", [&] { handler(id.toString()); });
    };
}

void onSlackChanged(const QJsonObject &payload, const std::function<void(const realtime::MessageEventEntity &)> &handler)
{
    const QJsonValue body = payload.value(QStringLiteral("body"));
    if (!body.isObject())
        throw TypeError(QStringLiteral("body is not an object"));
    const QString teamId = requireText(payload, QStringLiteral("teamId"));
    const QJsonValue eventValue = body.toObject().value(QStringLiteral("event"));
    if (!eventValue.isObject())
        throw TypeError(QStringLiteral("event is not an object"));
    QJsonObject event = eventValue.toObject();
    event.insert(QStringLiteral("team"), teamId);
    const QString type = event.value(QStringLiteral("type")).toString();
    if (type != u"message" && type != u"reaction_added" && type != u"reaction_removed")
        return;
    const realtime::MessageEventEntity entity = realtime::messageEventEntityFromJson(
        {{QStringLiteral("messageEventType"), QStringLiteral("slack")}, {QStringLiteral("_messageEvent"), event}});
    if (handler)
        deliver("slack_changed", [&] { handler(entity); });
}

// "closed" forgets the channel; errors and time-outs are the client's to retry (it
// rejoins at once, then with a capped back-off), so the channel stays held.
backend::ChannelStatusHandler statusHandler(QString name, std::function<void()> forget)
{
    return [name = std::move(name), forget = std::move(forget)](backend::ChannelStatus status, const QString &error) {
        switch (status) {
        case backend::ChannelStatus::subscribed:
            break;
        case backend::ChannelStatus::closed:
            forget();
            break;
        case backend::ChannelStatus::timedOut:
        case backend::ChannelStatus::channelError:
            qCInfo(lcRealtime).noquote() << "the" << name << "channel reported" << backend::toString(status) << error
                                         << "and is joined again";
            break;
        }
    };
}

// The process's one auth-state listener.
backend::AuthSubscription &authStateSubscription()
{
    static backend::AuthSubscription subscription;
    return subscription;
}

// Leaving a channel answers with the service's status text, which nobody needs here.
QCoro::Task<> leaveChannel(QCoro::Task<QString> leaving)
{
    const QString status = co_await leaving;
    Q_UNUSED(status);
}

// The save goes on without a waiter; its failure is logged where the write runs.
QCoro::Task<> ignoreSaveResult(QCoro::Task<Result<UserEntity>> saving)
{
    const Result<UserEntity> saved = co_await saving;
    (void)saved;
}

// Our own codes stand for answers that never came.
bool neverAnswered(const backend::BackendError &error)
{
    static const QStringList transport{QStringLiteral("timeout"), QStringLiteral("network"), QStringLiteral("bad_response")};
    return error.status() == 0 || transport.contains(error.code());
}

// The service failed itself (it is down or broken) or limits how often it is asked: what
// the person typed may well be right.
bool isServiceFault(const backend::BackendError &error)
{
    return error.status() >= 500 || error.status() == 429;
}

// The answer of a sign-in or sign-up that threw.
EmailAuthAnswer failedAnswer(const std::exception_ptr &error)
{
    EmailAuthAnswer answer{Result<bool>(failureFromError(error)), std::nullopt};
    try {
        std::rethrow_exception(error);
    } catch (const backend::BackendError &backendError) {
        if (neverAnswered(backendError)) {
            answer.unreachable = true;
        } else {
            answer.serviceErrorCode = backendError.code();
            if (isServiceFault(backendError))
                answer.serviceMessage = backendError.serviceMessage();
        }
    } catch (...) {
    }
    return answer;
}

QCoro::Task<> reportSignIn(QPointer<backend::BackendClient> client, AuthStateHooks hooks, UserEntity user, QJsonObject sessionUser)
{
    if (client) {
        const UserRepository users(client);
        startTask(ignoreSaveResult(users.updateUser(user)), "saving the signed-in user");
    }
    const std::optional<QString> event = signInEventName(sessionUser);
    if (!event)
        co_return;
    auto track = trackEvent(*event);
    co_await track;
    if (!event->startsWith(QStringLiteral("signup_")) || !hooks.guideTasks)
        co_return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonArray tasks = hooks.guideTasks(now, user.id);
    auto pause = QCoro::sleepFor(std::chrono::seconds(3));
    co_await pause;
    if (!client || tasks.isEmpty())
        co_return;
    try {
        auto upsert = client->from(QStringLiteral("tasks")).upsert(tasks);
        co_await upsert;
    } catch (...) {
        qCWarning(lcRealtime).noquote() << "the onboarding tasks could not be written:" << describeException(std::current_exception());
    }
}

} // namespace

std::optional<QString> signInEventName(const QJsonObject &sessionUser)
{
    const QDateTime created = QDateTime::fromString(sessionUser.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
    const QDateTime lastSignIn = QDateTime::fromString(sessionUser.value(QStringLiteral("last_sign_in_at")).toString(), Qt::ISODateWithMs);
    if (!created.isValid() || !lastSignIn.isValid())
        return std::nullopt;
    const bool signUp = created.msecsTo(lastSignIn) / 1000 < 10;
    const QJsonValue provider = sessionUser.value(QStringLiteral("app_metadata")).toObject().value(QStringLiteral("provider"));
    const QString providerName = provider.isString() ? provider.toString() : QStringLiteral("null");
    return QString((signUp ? QStringLiteral("signup_") : QStringLiteral("login_")) + providerName + QStringLiteral("_success"));
}

AuthRepository::AuthRepository(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

AuthRepository::~AuthRepository()
{
    // The channels belong to the client, which may outlive this session's repository.
    if (m_client) {
        if (m_slots->user)
            startTask(leaveChannel(m_client->realtime().removeChannel(m_slots->user)), "leaving the user channel");
        if (m_slots->device)
            startTask(leaveChannel(m_client->realtime().removeChannel(m_slots->device)), "leaving the device channel");
    }
}

QCoro::Task<> AuthRepository::subscribeRealtime(RealtimeHandlers handlers)
{
    QPointer<backend::BackendClient> client = m_client;
    if (!client)
        co_return;
    const std::optional<backend::AuthSession> session = client->auth().currentSession();
    if (!session)
        co_return;
    const QString userId = session->user.id();
    if (m_slots->user) {
        QPointer<backend::RealtimeChannel> old = m_slots->user;
        m_slots->user = nullptr;
        auto leave = old->unsubscribe();
        co_await leave;
    }
    if (!client)
        co_return;

    backend::RealtimeChannel *channel = client->realtime().channel(userId);
    const QString schema = QStringLiteral("public");
    const QString ownFilter = QStringLiteral("owner_id=eq.") + userId;
    const QString userFilter = QStringLiteral("user_id=eq.") + userId;
    auto h = std::make_shared<RealtimeHandlers>(std::move(handlers));

    channel->onPostgresChanges(PostgresChangeEvent::update, schema, usersTable, QStringLiteral("id=eq.") + userId, m_handlerContext.get(),
                               rowReader<UserEntity>(usersTable, &userEntityFromJson, h->onUserChanged));
    const auto taskReader = [&] {
        return rowReader<realtime::TaskEntity>(tasksTable, &realtime::taskEntityFromBackendJson, h->onTaskChanged);
    };
    channel->onPostgresChanges(PostgresChangeEvent::insert, schema, tasksTable, ownFilter, m_handlerContext.get(), taskReader());
    channel->onPostgresChanges(PostgresChangeEvent::update, schema, tasksTable, ownFilter, m_handlerContext.get(), taskReader());
    channel->onPostgresChanges(PostgresChangeEvent::remove, schema, tasksTable, {}, m_handlerContext.get(), deleteReader(tasksTable, h->onTaskDeleted));
    const auto inboxReader = [&] {
        return rowReader<realtime::InboxConfigEntity>(inboxConfigTable, &realtime::inboxConfigEntityFromJson,
                                                      h->onInboxConfigChanged);
    };
    channel->onPostgresChanges(PostgresChangeEvent::insert, schema, inboxConfigTable, userFilter, m_handlerContext.get(), inboxReader());
    channel->onPostgresChanges(PostgresChangeEvent::update, schema, inboxConfigTable, userFilter, m_handlerContext.get(), inboxReader());
    channel->onPostgresChanges(PostgresChangeEvent::remove, schema, inboxConfigTable, {}, m_handlerContext.get(),
                               deleteReader(inboxConfigTable, h->onInboxConfigDeleted));
    const auto unreadReader = [&] {
        return rowReader<realtime::MessageUnreadEntity>(messageUnreadTable, &realtime::messageUnreadEntityFromJson,
                                                        h->onMessageUnreadChanged);
    };
    channel->onPostgresChanges(PostgresChangeEvent::insert, schema, messageUnreadTable, userFilter, m_handlerContext.get(), unreadReader());
    channel->onPostgresChanges(PostgresChangeEvent::update, schema, messageUnreadTable, userFilter, m_handlerContext.get(), unreadReader());

    channel->onBroadcast(QStringLiteral("gcal_changed"), m_handlerContext.get(), broadcastReader(QStringLiteral("gcal_changed"), [h](const QJsonObject &p) {
        const QString calendarId = requireText(p, QStringLiteral("calendarId"));
        if (h->onGoogleCalendarChanged)
            deliver("gcal_changed", [&] { h->onGoogleCalendarChanged(calendarId); });
    }));
    channel->onBroadcast(QStringLiteral("gmail_changed"), m_handlerContext.get(), broadcastReader(QStringLiteral("gmail_changed"), [h](const QJsonObject &p) {
        const QString historyId = requireText(p, QStringLiteral("historyId"));
        const QString email = requireText(p, QStringLiteral("email"));
        if (h->onGmailChanged)
            deliver("gmail_changed", [&] { h->onGmailChanged(historyId, email); });
    }));
    channel->onBroadcast(QStringLiteral("outlook_cal_changed"), m_handlerContext.get(),
                         broadcastReader(QStringLiteral("outlook_cal_changed"), [h](const QJsonObject &p) {
                             const QString eventId = requireText(p, QStringLiteral("eventId"));
                             if (h->onOutlookCalendarChanged)
                                 deliver("outlook_cal_changed", [&] { h->onOutlookCalendarChanged(eventId); });
                         }));
    channel->onBroadcast(QStringLiteral("outlook_mail_changed"), m_handlerContext.get(),
                         broadcastReader(QStringLiteral("outlook_mail_changed"), [h](const QJsonObject &p) {
                             const QString messageId = requireText(p, QStringLiteral("messageId"));
                             const QString email = requireText(p, QStringLiteral("email"));
                             const QString changeType = requireText(p, QStringLiteral("changeType"));
                             if (h->onOutlookMailChanged)
                                 deliver("outlook_mail_changed", [&] { h->onOutlookMailChanged(messageId, email, changeType); });
                         }));
    channel->onBroadcast(QStringLiteral("slack_changed"), m_handlerContext.get(), broadcastReader(QStringLiteral("slack_changed"), [h](const QJsonObject &p) {
        onSlackChanged(p, h->onSlackEvent);
    }));

    QPointer<backend::RealtimeChannel> held = channel;
    m_slots->user = channel;
    // The status handler may run after this repository is gone: it sees the slots
    // through a weak reference.
    std::weak_ptr<Slots> slots = m_slots;
    channel->subscribe(m_handlerContext.get(), statusHandler(QStringLiteral("user"), [slots, held] {
        if (auto s = slots.lock(); s && s->user == held)
            s->user = nullptr;
    }));
}

QCoro::Task<> AuthRepository::subscribeDeviceChannel(QString deviceId, PushedNotificationHandler onNotification)
{
    QPointer<backend::BackendClient> client = m_client;
    if (!client || deviceId.isEmpty())
        co_return;
    if (m_slots->device) {
        QPointer<backend::RealtimeChannel> old = m_slots->device;
        m_slots->device = nullptr;
        auto leave = old->unsubscribe();
        co_await leave;
    }
    if (!client)
        co_return;
    backend::RealtimeChannel *channel = client->realtime().channel(deviceId);
    channel->onBroadcast(QStringLiteral("notification_sent"), m_handlerContext.get(), [onNotification](const QJsonObject &message) {
        if (onNotification)
            deliver("notification_sent", [&] { onNotification(message); });
    });
    QPointer<backend::RealtimeChannel> held = channel;
    m_slots->device = channel;
    std::weak_ptr<Slots> slots = m_slots;
    channel->subscribe(m_handlerContext.get(), statusHandler(QStringLiteral("device"), [slots, held] {
        if (auto s = slots.lock(); s && s->device == held)
            s->device = nullptr;
    }));
}

bool AuthRepository::isRealtimeSubscribed() const
{
    return m_client && m_client->realtime().isConnected() && m_slots->user;
}

bool AuthRepository::isDeviceChannelSubscribed() const
{
    return m_client && m_client->realtime().isConnected() && m_slots->device;
}

QCoro::Task<> AuthRepository::unsubscribeAll()
{
    for (QPointer<backend::RealtimeChannel> *slot : {&m_slots->user, &m_slots->device}) {
        QPointer<backend::RealtimeChannel> channel = *slot;
        *slot = nullptr;
        if (channel) {
            auto leave = channel->unsubscribe();
            co_await leave;
        }
    }
}

QCoro::Task<> AuthRepository::refreshSessionIfExpired()
{
    QPointer<backend::BackendClient> client = m_client;
    if (!client || !client->auth().currentSession() || !client->auth().isSessionExpired())
        co_return;
    auto refresh = client->auth().refreshSession();
    co_await refresh;
}

namespace {
QCoro::Task<> reauthenticateQuietly(QPointer<backend::BackendClient> client)
{
    try {
        if (!client)
            co_return;
        auto asking = client->auth().reauthenticate();
        co_await asking;
    } catch (...) {
        qCInfo(lcRealtime).noquote() << "the reauthentication after a missing session failed:"
                                     << describeException(std::current_exception());
    }
}
} // namespace

void handleAuthStateError(QPointer<backend::BackendClient> client, const backend::BackendError &error)
{
    if (error.message() != QString::fromLatin1(backend::kSessionMissingMessage))
        return;
    startTask(reauthenticateQuietly(std::move(client)), "reauthenticating after a missing session");
}

void AuthRepository::listenAuthState(AuthStateHooks hooks)
{
    authStateSubscription().close();
    QPointer<backend::BackendClient> client = m_client;
    if (!client)
        return;
    authStateSubscription() = client->auth().onAuthStateChange(client, [client, hooks](const backend::AuthState &state) {
        const auto current = [&]() -> std::optional<UserEntity> {
            if (!hooks.currentUser)
                return std::nullopt;
            try {
                return hooks.currentUser();
            } catch (...) {
                return std::nullopt;
            }
        };
        switch (state.event) {
        case backend::AuthChangeEvent::initialSession:
            if (hooks.onUser)
                hooks.onUser(current());
            break;
        case backend::AuthChangeEvent::signedIn: {
            const std::optional<UserEntity> user = current();
            if (hooks.onUser)
                hooks.onUser(user);
            if (user && state.session) {
                startTask(reportSignIn(client, hooks, *user, state.session->user.json), "reporting the sign-in");
            }
            break;
        }
        case backend::AuthChangeEvent::signedOut: {
            startTask(trackEvent(QStringLiteral("sign_out")), "tracking the sign-out");
            if (client)
                client->realtime().disconnectSocket();
            if (hooks.onUser)
                hooks.onUser(std::nullopt);
            break;
        }
        case backend::AuthChangeEvent::userDeleted:
            if (client)
                client->realtime().disconnectSocket();
            if (hooks.onUser)
                hooks.onUser(std::nullopt);
            break;
        case backend::AuthChangeEvent::passwordRecovery:
        case backend::AuthChangeEvent::tokenRefreshed:
        case backend::AuthChangeEvent::userUpdated:
        case backend::AuthChangeEvent::mfaChallengeVerified:
            break;
        }
    }, [client](const backend::BackendError &error) { handleAuthStateError(client, error); });
}

QCoro::Task<EmailAuthAnswer> AuthRepository::signInWithPassword(QString email, QString password)
{
    QPointer<backend::BackendClient> client = m_client;
    try {
        if (!client || client->isDisposed())
            throw backend::BackendError(0, QStringLiteral("network"), QStringLiteral("no backend connection"));
        auto signingIn = client->auth().signInWithPassword(std::move(email), std::move(password));
        co_await signingIn;
    } catch (...) {
        co_return failedAnswer(std::current_exception());
    }
    co_return EmailAuthAnswer{Result<bool>(true), std::nullopt};
}

QCoro::Task<EmailAuthAnswer> AuthRepository::signUp(QString email, QString password, QString username, QString redirectTo)
{
    QPointer<backend::BackendClient> client = m_client;
    bool sessionStarted = false;
    try {
        if (!client || client->isDisposed())
            throw backend::BackendError(0, QStringLiteral("network"), QStringLiteral("no backend connection"));
        auto signingUp = client->auth().signUp(std::move(email), std::move(password),
                                               QJsonObject{{QStringLiteral("username"), username}}, std::move(redirectTo));
        const backend::SignUpResult result = co_await signingUp;
        const QJsonValue identities = result.user.json.value(QStringLiteral("identities"));
        if (identities.isArray() && identities.toArray().isEmpty())
            throw backend::BackendError(422, QStringLiteral("email_exists"), QStringLiteral("emailExists"));
        // With a session the service signed the new account in at once: nothing to confirm.
        sessionStarted = result.session.has_value();
    } catch (...) {
        co_return failedAnswer(std::current_exception());
    }
    co_return EmailAuthAnswer{Result<bool>(sessionStarted), std::nullopt};
}

Result<QUrl> AuthRepository::browserSignInUrl(const QString &provider, const QString &redirectTo)
{
    try {
        if (!m_client || m_client->isDisposed())
            throw backend::BackendError(0, QStringLiteral("network"), QStringLiteral("no backend connection"));
        return m_client->auth().oauthSignInUrl(provider, redirectTo);
    } catch (...) {
        return leftFromError<QUrl>();
    }
}

QCoro::Task<bool> AuthRepository::upsertMessageMemberInfo(QJsonArray rows)
{
    if (rows.isEmpty())
        co_return true;
    QPointer<backend::BackendClient> client = m_client;
    if (!client)
        throw StateError(QStringLiteral("no backend client"));
    auto upsert = client->from(messageMemberInfoTable).upsert(rows);
    co_await upsert;
    co_return true;
}

} // namespace quorin
