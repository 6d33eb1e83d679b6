#include "app/features/inbox/module/inbox_module.h"

#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/calendar/application/event_changes.h"
#include "app/features/calendar/application/linked_inbox_events.h"
#include "app/features/chat/logic/chat_realtime.h"
#include "app/features/task/application/task_session.h"
#include "app/features/inbox/application/inbox_feeds.h"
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

// The inbox's controller while it lives, for a change made elsewhere.
std::shared_ptr<InboxListController> liveInbox(state::ProviderContainer *container)
{
    if (container->isDisposed())
        return nullptr;
    const auto inbox = container->notifierIfExists(inboxListControllerProvider);
    return inbox && inbox->mounted() ? inbox : nullptr;
}

// A realtime Slack message as the inbox takes it: under the conversation the inbox knows
// (its workspace, its kind, the user's own id), else as the event names it.
void handMessageToInbox(state::ProviderContainer &container, const ChatRealtimeDispatcher::MessageChange &change)
{
    const auto inbox = liveInbox(&container);
    if (!inbox)
        return;
    const QString channelId = change.channel.slackChannel ? change.channel.slackChannel->id.value_or(QString()) : QString();
    MessageChannelEntity conversation = change.channel;
    for (const MessageChannelEntity &known : inbox->channels()) {
        if (known.slackChannel && known.slackChannel->id == channelId) {
            conversation = known;
            break;
        }
    }
    if (change.message)
        inbox->upsertInboxMessage(*change.message, conversation);
    else
        inbox->removeItemsForChatMessage(conversation.teamId, channelId, change.ts);
}

void handUserToInbox(state::ProviderContainer &container)
{
    if (container.isDisposed())
        return;
    const InboxUser user = inboxUserIn(container);
    if (container.read(inboxUserProvider) != user)
        container.notifier(inboxUserProvider)->setUser(user);
}

using TasksByInbox = QMap<QString, QList<TaskEntity>>;

// The tasks already made from a day's items, each linked event as the calendars hold it
// now (a task whose event went leaves the list). A failed read of the events keeps the
// tasks' own copies; any other failure is a failure.
QCoro::Task<Result<TasksByInbox>> linkedTasksOfItems(state::ProviderContainer *container, QStringList mailKeys,
                                                     QStringList messageKeys, QString userId)
{
    if (container->isDisposed())
        co_return Result<TasksByInbox>(TasksByInbox());
    InboxLinkedTaskAccess<TaskEntity> access;
    access.isRealUser = container->read(signedInIsRealUserProvider);
    access.userId = userId;
    access.preferencesLoaded = container->read(localPrefControllerProvider).hasValue();
    access.repository = inboxLinkedEventsRepository(*container);
    access.fetchTasksForInboxes = [container](QStringList mail, QStringList messages, QString uid) {
        return fetchTasksOfInboxItems(*container, std::move(mail), std::move(messages), std::move(uid));
    };
    access.linkedEvent = [](const TaskEntity &task) { return linkedEventOf(task); };
    access.withLinkedEvent = [](const TaskEntity &task, const EventEntity &event) {
        TaskEntity copy = task;
        copy.linkedEvent = std::make_shared<const LinkedEvent>(LinkedEvent{eventToJson(event)});
        return copy;
    };
    auto published = std::make_shared<std::optional<TasksByInbox>>();
    access.publish = [published](TasksByInbox tasks) { *published = std::move(tasks); };
    QList<InboxItemKeys> items;
    for (const QString &key : std::as_const(mailKeys))
        items.append(InboxItemKeys{key, std::nullopt});
    for (const QString &key : std::as_const(messageKeys))
        items.append(InboxItemKeys{std::nullopt, key});
    auto loading = loadInboxLinkedTasks(std::move(access), std::move(items));
    co_await loading;
    if (!*published)
        co_return Result<TasksByInbox>(Failure::empty(QStringLiteral("the inbox's linked tasks could not be read")));
    co_return Result<TasksByInbox>(std::move(**published));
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
    // Realtime Slack messages reach the inbox once the chat lists have them.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        container.read(chatRealtimeDispatcherProvider)->addMessageListener([providers](const auto &change) {
            handMessageToInbox(*providers, change);
        });
        return container.listen(chatRealtimeDispatcherProvider, [](const auto *, const auto &) {});
    });
    // Tasks made from or deleted for listed mails and messages, and the events they became,
    // show on the items' tiles at once.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        const std::shared_ptr<TaskInboxLinks> tasks = container.read(taskInboxLinksProvider);
        tasks->upsertLinkedTask = [providers](const TaskEntity &task) {
            if (const auto inbox = liveInbox(providers))
                inbox->upsertLinkedTaskForInbox(task);
        };
        tasks->removeLinkedTask = [providers](const TaskEntity &task) {
            if (const auto inbox = liveInbox(providers))
                inbox->removeLinkedTaskForInbox(task);
        };
        const std::shared_ptr<InboxEventNotices> events = container.read(inboxEventNoticesProvider);
        events->updateInboxLinkedEvent = [providers](const EventEntity &event) {
            const auto inbox = liveInbox(providers);
            if (const std::optional<QString> id = eventId(event); inbox && id)
                inbox->refileTasksOfSavedEvent(*id, eventToJson(event));
        };
        events->removeInboxLinkedEvent = [providers](const EventEntity &event) {
            const auto inbox = liveInbox(providers);
            if (const std::optional<QString> id = eventId(event); inbox && id)
                inbox->dropTasksOfDeletedEvent(*id);
        };
        return container.listen(taskInboxLinksProvider, [](const auto *, const auto &) {});
    });
    // A day's items show the tasks already made from them once the day has loaded.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        state::ProviderContainer *providers = &container;
        container.read(inboxFeedsProvider)->linkedTasks = [providers](QStringList mailKeys, QStringList messageKeys,
                                                                      QString userId) {
            return linkedTasksOfItems(providers, std::move(mailKeys), std::move(messageKeys), std::move(userId));
        };
        return container.listen(inboxFeedsProvider, [](const auto *, const auto &) {});
    });
    // The day's inbox loads as the container starts, so the Home tab opens on it.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(inboxListControllerProvider, [](const auto *, const auto &) {});
    });
    addInboxScreens(module);
    return module;
}

} // namespace quorin::inbox
