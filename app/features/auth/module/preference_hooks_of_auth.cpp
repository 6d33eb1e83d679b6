#include "app/features/auth/module/preference_hooks_of_auth.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/auth/application/auth_backend_client.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/features/auth/data/user_entity.h"
#include "app/features/auth/data/user_repository.h"
#include "app/features/auth/integrations/connect_accounts.h"
#include "app/features/auth/module/notification_wiring.h"
#include "app/features/auth/module/slack_account_access_of_prefs.h"
#include "app/features/auth/notifications/notification_controller.h"
#include "app/features/auth/notifications/notification_row_store.h"
#include "app/features/preferences/application/preference_hooks.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcPreferenceHooks, "quorin.auth.preferences")

// The fields the settings pages write, copied from a record read from their JSON into a
// change of the local record. A key outside this list is refused, so a page cannot write
// what the settings do not own.
bool copyField(const QString &key, const LocalPrefEntity &from, LocalPrefUpdate &into)
{
    if (key == u"theme_mode")
        into.themeMode = from.themeMode;
    else if (key == u"tab_bar_display_type")
        into.tabBarDisplayType = from.tabBarDisplayType;
    else if (key == u"text_scaler")
        into.textScaler = from.textScaler;
    else if (key == u"hide_unread_indicator")
        into.hideUnreadIndicator = from.hideUnreadIndicator;
    else if (key == u"desktop_tab_values_v2")
        into.desktopTabValuesV2 = from.desktopTabValuesV2;
    else if (key == u"show_task_notification")
        into.showTaskNotification = from.showTaskNotification;
    else if (key == u"show_calendar_notifications")
        into.showCalendarNotifications = from.showCalendarNotifications;
    else if (key == u"mail_notification_filter_types")
        into.mailNotificationFilterTypes = from.mailNotificationFilterTypes;
    else if (key == u"mail_notification_filter_label_ids")
        into.mailNotificationFilterLabelIds = from.mailNotificationFilterLabelIds;
    else if (key == u"message_dm_notification_filter_types")
        into.messageDmNotificationFilterTypes = from.messageDmNotificationFilterTypes;
    else if (key == u"message_channel_notification_filter_types")
        into.messageChannelNotificationFilterTypes = from.messageChannelNotificationFilterTypes;
    else if (key == u"secondary_timezone")
        into.secondaryTimezone = from.secondaryTimezone;
    else if (key == u"home_secondary_timezone")
        into.homeSecondaryTimezone = from.homeSecondaryTimezone;
    else if (key == u"excluded_calendar_ids")
        into.excludedCalendarIds = from.excludedCalendarIds;
    else if (key == u"is_message_integration_tutorial_completed")
        into.isMessageIntegrationTutorialCompleted = from.isMessageIntegrationTutorialCompleted;
    else
        return false;
    return true;
}

QCoro::Task<> updateLocal(std::weak_ptr<LocalPrefController> prefs, QJsonObject fields, QStringList cleared)
{
    const std::shared_ptr<LocalPrefController> controller = prefs.lock();
    if (!controller || !controller->mounted())
        co_return;
    LocalPrefUpdate change;
    try {
        const LocalPrefEntity given = localPrefEntityFromJson(fields);
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
            if (!copyField(it.key(), given, change))
                qCWarning(lcPreferenceHooks) << "a settings page tried to write" << it.key();
        }
    } catch (...) {
        // Only the key names: the values may hold account data.
        qCWarning(lcPreferenceHooks) << "a settings change did not read:" << fields.keys();
        co_return;
    }
    change.clearSecondaryTimezone = cleared.contains(QStringLiteral("secondary_timezone"));
    change.clearHomeSecondaryTimezone = cleared.contains(QStringLiteral("home_secondary_timezone"));
    auto storing = controller->update(change);
    co_await storing;
}

void updateUserFields(std::weak_ptr<AuthController> auth, const QJsonObject &fields)
{
    const std::shared_ptr<AuthController> controller = auth.lock();
    if (!controller || !controller->mounted())
        return;
    QJsonObject json = userEntityToJson(controller->state());
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        json.insert(it.key(), it.value());
    try {
        controller->updateUser(userEntityFromJson(json));
    } catch (...) {
        qCWarning(lcPreferenceHooks) << "a settings change of the user record did not read:" << fields.keys();
    }
}

QCoro::Task<std::optional<QString>> signOutOf(std::shared_ptr<AuthController> controller)
{
    if (!controller)
        co_return std::nullopt;
    auto signingOut = controller->signOut();
    const UnitResult result = co_await signingOut;
    // Signed out on this device either way; a backend failure is not the user's to act on.
    if (result.isFailure())
        qCInfo(lcPreferenceHooks) << "the backend sign-out failed; the device is signed out";
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> deleteAccountOf(std::shared_ptr<AuthController> controller)
{
    if (!controller)
        co_return std::nullopt;
    auto deleting = controller->deleteAccount();
    const UnitResult result = co_await deleting;
    if (result.isFailure())
        co_return QString::fromLatin1(kDeleteAccountFailedMessage);
    co_return std::nullopt;
}

// Who a stored account is, as the settings name it: address, provider and Slack team.
preferences::SettingsAccount settingsAccountOf(const OAuthEntity &stored)
{
    const QList<preferences::SettingsAccount> read = preferences::accountsIn(
        QJsonObject{{QStringLiteral("list"), QJsonArray{oAuthEntityToJson(stored)}}}, QStringLiteral("list"));
    return read.isEmpty() ? preferences::SettingsAccount{} : read.first();
}

bool namesAccount(const OAuthEntity &stored, const preferences::SettingsAccount &account)
{
    const preferences::SettingsAccount own = settingsAccountOf(stored);
    return own.email == account.email && own.type == account.type && own.teamId == account.teamId;
}

// The list with `added` at its end, in place of any entry of the same account: a
// reconnection brings new tokens.
QList<OAuthEntity> withAccount(QList<OAuthEntity> list, const OAuthEntity &added)
{
    const preferences::SettingsAccount account = settingsAccountOf(added);
    list.removeIf([&account](const OAuthEntity &stored) { return namesAccount(stored, account); });
    list.append(added);
    return list;
}

enum class AccountList { mail, chat };

QCoro::Task<> storeAccounts(std::weak_ptr<LocalPrefController> prefs, AccountList which,
                            std::function<QList<OAuthEntity>(QList<OAuthEntity>)> change)
{
    const std::shared_ptr<LocalPrefController> controller = prefs.lock();
    if (!controller || !controller->mounted())
        throw StateError(QStringLiteral("The preferences are gone"));
    const LocalPrefEntity *record = controller->state().valueOrNull();
    if (!record)
        throw StateError(QStringLiteral("The preferences are not loaded"));
    LocalPrefUpdate update;
    if (which == AccountList::mail)
        update.mailOAuths = change(record->mailOAuths.value_or(QList<OAuthEntity>()));
    else
        update.messengerOAuths = change(record->messengerOAuths.value_or(QList<OAuthEntity>()));
    auto storing = controller->update(std::move(update));
    co_await storing;
}

// Runs the provider's authorisation and stores the account it gives; false when none
// came (cancelled, refused, an unknown provider).
QCoro::Task<bool> connectAccountOf(std::weak_ptr<LocalPrefController> prefs, AccountList which, QString provider)
{
    std::optional<OAuthEntity> account;
    try {
        if (which == AccountList::mail && provider == u"google") {
            auto connecting = integrations::connectGoogleAccount(integrations::gmailScopes(), QStringLiteral("mail"));
            account = co_await connecting;
        } else if (which == AccountList::mail && provider == u"microsoft") {
            auto connecting =
                integrations::connectMicrosoftAccount(integrations::microsoftMailScopes(), QStringLiteral("mail"));
            account = co_await connecting;
        } else if (which == AccountList::chat && provider == u"slack") {
            auto connecting = integrations::connectSlackAccountOnce();
            account = co_await connecting;
        }
        if (!account)
            co_return false;
        const OAuthEntity added = *account;
        auto storing = storeAccounts(prefs, which, [added, which](QList<OAuthEntity> list) {
            // A chat account is a workspace's: stored ones without a workspace go.
            if (which == AccountList::chat)
                list.removeIf([](const OAuthEntity &stored) { return !stored.team.has_value(); });
            return withAccount(std::move(list), added);
        });
        co_await storing;
    } catch (const std::exception &error) {
        qCWarning(lcPreferenceHooks) << "connecting an account failed:" << error.what();
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> disconnectAccountOf(std::weak_ptr<LocalPrefController> prefs, AccountList which,
                                                        preferences::SettingsAccount account)
{
    try {
        auto storing = storeAccounts(prefs, which, [account](QList<OAuthEntity> list) {
            list.removeIf([&account](const OAuthEntity &stored) { return namesAccount(stored, account); });
            return list;
        });
        co_await storing;
    } catch (const std::exception &error) {
        qCWarning(lcPreferenceHooks) << "removing an account failed:" << error.what();
        co_return QStringLiteral("The account could not be removed. Please try again.");
    }
    co_return std::nullopt;
}

QCoro::Task<> settleSaves()
{
    // The user record writes a second after its last change and the device row once its
    // window ends; a write that hangs is not waited on for longer than the request bound.
    QElapsedTimer waited;
    waited.start();
    const QString user = QString::fromLatin1(UserRepository::kSaveDebounceTag);
    const QString row = QString::fromLatin1(NotificationRowStore::kSaveThrottleTag);
    while ((named::isActive(user) || named::isActive(row)) && waited.elapsed() < 10'000) {
        QTimer tick;
        tick.setSingleShot(true);
        tick.start(50);
        co_await tick;
    }
}

} // namespace

state::ProviderSubscription fillPreferenceHooksOfAuth(state::ProviderContainer &container)
{
    const std::shared_ptr<preferences::PreferenceHooks> hooks = container.read(preferences::preferenceHooksProvider);
    const std::weak_ptr<LocalPrefController> prefs = container.notifier(localPrefControllerProvider);
    const std::weak_ptr<AuthController> auth = container.notifier(authControllerProvider);
    state::ProviderContainer *providers = &container;

    hooks->localPrefs = [prefs]() -> std::optional<QJsonObject> {
        const std::shared_ptr<LocalPrefController> controller = prefs.lock();
        const LocalPrefEntity *record = controller && controller->mounted() ? controller->state().valueOrNull() : nullptr;
        return record ? std::optional<QJsonObject>(localPrefEntityToJson(*record)) : std::nullopt;
    };
    hooks->user = [auth]() -> QJsonObject {
        const std::shared_ptr<AuthController> controller = auth.lock();
        return controller && controller->mounted() ? userEntityToJson(controller->state()) : QJsonObject();
    };
    hooks->isRealUser = [auth] {
        const std::shared_ptr<AuthController> controller = auth.lock();
        return controller && controller->mounted() && isRealUser(controller->state());
    };
    hooks->watch = [providers, prefs](std::function<void()> onChange) -> std::shared_ptr<void> {
        if (providers->isDisposed() || prefs.expired())
            return {};
        auto onPrefs = std::make_shared<state::ProviderSubscription>(
            providers->listen(localPrefControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        auto onUser = std::make_shared<state::ProviderSubscription>(
            providers->listen(authControllerProvider, [onChange](const auto *, const auto &) { onChange(); }));
        return std::shared_ptr<void>(nullptr, [onPrefs, onUser](void *) {
            onPrefs->close();
            onUser->close();
        });
    };
    hooks->updateLocalPrefs = [prefs](QJsonObject fields, QStringList cleared) {
        return updateLocal(prefs, std::move(fields), std::move(cleared));
    };
    hooks->updateUser = [auth](QJsonObject fields) { updateUserFields(auth, fields); };
    hooks->signedInAccount = [providers]() -> std::optional<std::pair<QString, QString>> {
        if (providers->isDisposed())
            return std::nullopt;
        const QPointer<backend::BackendClient> client = providers->read(authBackendClientProvider);
        const std::optional<backend::AuthUser> user = client && !client->isDisposed() ? client->auth().currentUser() : std::nullopt;
        if (!user)
            return std::nullopt;
        return std::pair{user->email(), user->appMetadata().value(QStringLiteral("provider")).toString()};
    };
    hooks->signOut = [auth] { return signOutOf(auth.lock()); };
    hooks->deleteAccount = [auth] { return deleteAccountOf(auth.lock()); };
    hooks->syncTaskNotification = [providers](bool show) -> QCoro::Task<> {
        if (providers->isDisposed())
            return []() -> QCoro::Task<> { co_return; }();
        const std::shared_ptr<NotificationController> controller = providers->read(notificationControllerProvider);
        if (!controller)
            return []() -> QCoro::Task<> { co_return; }();
        return controller->syncTaskNotificationSetting(show);
    };
    const std::weak_ptr<preferences::PreferenceHooks> held = hooks;
    hooks->registerDevice = [providers, prefs, held] {
        const std::shared_ptr<LocalPrefController> local = prefs.lock();
        if (providers->isDisposed() || !local || !local->mounted())
            return;
        const LocalPrefEntity *record = local->state().valueOrNull();
        const std::optional<QString> deviceId = [&]() -> std::optional<QString> {
            const auto id = providers->read(backend::deviceIdProvider);
            return id.valueOrNull() ? std::optional<QString>(*id.valueOrNull()) : std::nullopt;
        }();
        const std::shared_ptr<NotificationController> controller = providers->read(notificationControllerProvider);
        if (!record || !controller || !deviceId || deviceId->isEmpty())
            return;
        // The calendars come from the calendar feature's part of the hooks, when it is there.
        QList<NotificationCalendar> calendars;
        if (const std::shared_ptr<preferences::PreferenceHooks> own = held.lock(); own && own->calendars) {
            for (const preferences::SettingsCalendar &calendar : own->calendars())
                calendars.append({calendar.id, calendar.email});
        }
        controller->registerDevice(deviceId, *record, calendars);
    };
    hooks->settlePendingSaves = [] { return settleSaves(); };
    hooks->syncChatNotifications = [providers, prefs](QList<preferences::SettingsChatWorkspace> workspaces) -> QCoro::Task<> {
        const std::shared_ptr<LocalPrefController> local = prefs.lock();
        const LocalPrefEntity *record = local && local->mounted() ? local->state().valueOrNull() : nullptr;
        const std::shared_ptr<NotificationController> controller =
            providers->isDisposed() ? nullptr : providers->read(notificationControllerProvider);
        if (!record || !controller)
            return []() -> QCoro::Task<> { co_return; }();
        QMap<QString, QList<NotificationConversation>> byTeam;
        for (const preferences::SettingsChatWorkspace &workspace : workspaces)
            byTeam.insert(workspace.id, QList<NotificationConversation>{{workspace.id, workspace.meId}});
        return controller->syncSlackNotificationSettings(*record, byTeam);
    };
    for (const auto &list : {std::pair{QStringLiteral("mail"), AccountList::mail},
                             std::pair{QStringLiteral("chat"), AccountList::chat}}) {
        // A named copy: lambdas may not capture a structured binding (clang 14 refuses it).
        const AccountList which = list.second;
        preferences::PreferenceHooks::AccountActions &actions = hooks->accountActions[list.first];
        actions.connect = [prefs, which](QString provider) { return connectAccountOf(prefs, which, provider); };
        actions.disconnect = [prefs, which](preferences::SettingsAccount account) {
            return disconnectAccountOf(prefs, which, account);
        };
    }
    return container.listen(preferences::preferenceHooksProvider, [](const auto *, const auto &) {});
}

} // namespace quorin
