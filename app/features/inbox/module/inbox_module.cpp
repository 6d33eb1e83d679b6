#include "app/features/inbox/module/inbox_module.h"

#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/inbox/application/inbox_list_controller.h"
#include "app/features/inbox/module/inbox_screens.h"
#include "app/features/mail/application/mail_inbox_link.h"

namespace quorin::inbox {

namespace {

template<typename From, typename To>
QMap<QString, To> convertedFilters(const std::optional<QMap<QString, From>> &filters)
{
    QMap<QString, To> converted;
    if (!filters)
        return converted;
    for (auto it = filters->cbegin(); it != filters->cend(); ++it)
        converted.insert(it.key(), static_cast<To>(static_cast<int>(it.value())));
    return converted;
}

// The user record and the device's accounts as the inbox reads them.
InboxUser inboxUserIn(state::ProviderContainer &container)
{
    InboxUser user;
    const UserEntity &record = container.read(authControllerProvider);
    user.userId = record.id;
    user.isRealUser = container.read(signedInIsRealUserProvider);
    user.mailFilterTypes = convertedFilters<quorin::MailInboxFilterType, MailInboxFilterType>(record.mailInboxFilterTypes);
    user.mailFilterLabelIds = record.mailInboxFilterLabelIds.value_or(QMap<QString, QStringList>());
    user.dmFilterTypes =
        convertedFilters<quorin::MessageInboxFilterType, MessageInboxFilterType>(record.messageDmInboxFilterTypes);
    user.channelFilterTypes =
        convertedFilters<quorin::MessageInboxFilterType, MessageInboxFilterType>(record.messageChannelInboxFilterTypes);
    const state::AsyncValue<LocalPrefEntity> prefs = container.read(localPrefControllerProvider);
    // Signed out the demonstration workspace needs no stored record.
    user.hasLocalPrefs = prefs.hasValue() || !user.isRealUser;
    if (const LocalPrefEntity *local = prefs.valueOrNull()) {
        for (const OAuthEntity &account : local->mailOAuths.value_or(QList<OAuthEntity>()))
            user.mailAccounts.append(account.email);
        for (const OAuthEntity &account : local->messengerOAuths.value_or(QList<OAuthEntity>())) {
            if (account.team && !account.team->id().isEmpty() && !user.slackAccounts.contains(account.team->id()))
                user.slackAccounts.insert(account.team->id(), account.email);
        }
    }
    return user;
}

void handUserToInbox(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const InboxUser user = inboxUserIn(container);
    if (container.read(inboxUserProvider) != user)
        container.notifier(inboxUserProvider)->setUser(user);
}

} // namespace

startup::AppModule inboxModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("inbox");
    // Whose inbox it is follows the user record, the accounts and the signed-in kind.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        return container.listen(
            authControllerProvider, [providers](const auto *, const auto &) { handUserToInbox(*providers); }, true);
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        return container.listen(
            localPrefControllerProvider, [providers](const auto *, const auto &) { handUserToInbox(*providers); }, true);
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        return container.listen(
            signedInIsRealUserProvider, [providers](const auto *, const auto &) { handUserToInbox(*providers); }, true);
    });
    // Mail actions and arrivals reach the inbox through the link, while it exists.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        container.read(mailInboxLinkProvider)->existing = [providers]() -> std::shared_ptr<MailInboxSink> {
            if (providers->isDisposed())
                return nullptr;
            return providers->notifierIfExists(inboxListControllerProvider);
        };
        return container.listen(mailInboxLinkProvider, [](const auto *, const auto &) {});
    });
    // The day's inbox loads as the container starts, so the Home tab opens on it.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(inboxListControllerProvider, [](const auto *, const auto &) {});
    });
    addInboxScreens(module);
    return module;
}

} // namespace quorin::inbox
