#include "app/features/chat/logic/chat_send_flows.h"

#include "app/features/chat/logic/chat_app_hooks.h"

#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/logic/message_file_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"

#include <memory>
#include <vector>

namespace quorin {

namespace {

constexpr TabType kChatTabs[] = {TabType::messages, TabType::home, TabType::inbox, TabType::global};

std::shared_ptr<MessageListController> existingList(state::ProviderContainer &container, TabType tab)
{
    const auto list = container.notifierIfExists(messageListControllerProvider(tab));
    return list && list->mounted() ? list : nullptr;
}

// The other tabs' lists that show the conversation `channelId`, read once the origin's
// call has ended (a tab may have opened or closed the conversation meanwhile).
std::vector<std::shared_ptr<MessageListController>> mirrors(state::ProviderContainer &container, TabType origin,
                                                            const std::optional<QString> &channelId)
{
    std::vector<std::shared_ptr<MessageListController>> lists;
    for (const TabType tab : kChatTabs) {
        if (tab == origin)
            continue;
        if (auto list = existingList(container, tab); list && channelId && list->currentChannelId() == channelId)
            lists.push_back(std::move(list));
    }
    return lists;
}

std::shared_ptr<MessageReplyListController> existingThread(state::ProviderContainer &container, TabType tab)
{
    const auto thread = container.notifierIfExists(messageReplyListControllerProvider(tab));
    return thread && thread->mounted() ? thread : nullptr;
}

// The other tabs' thread lists that show the thread `threadTs` of `channelId`.
std::vector<std::shared_ptr<MessageReplyListController>> threadMirrors(state::ProviderContainer &container,
                                                                       TabType origin,
                                                                       const std::optional<QString> &channelId,
                                                                       const std::optional<QString> &threadTs)
{
    std::vector<std::shared_ptr<MessageReplyListController>> threads;
    if (!channelId || !threadTs)
        return threads;
    for (const TabType tab : kChatTabs) {
        if (tab == origin)
            continue;
        if (auto thread = existingThread(container, tab);
            thread && thread->currentChannelId() == channelId && thread->threadTs() == threadTs)
            threads.push_back(std::move(thread));
    }
    return threads;
}

// Every tab's history that shows `channelId`, the origin's first.
std::vector<std::shared_ptr<MessageListController>> historiesShowing(state::ProviderContainer &container,
                                                                     TabType origin,
                                                                     const std::optional<QString> &channelId)
{
    std::vector<std::shared_ptr<MessageListController>> lists;
    if (auto own = existingList(container, origin); own && channelId && own->currentChannelId() == channelId)
        lists.push_back(std::move(own));
    for (auto &mirror : mirrors(container, origin, channelId))
        lists.push_back(std::move(mirror));
    return lists;
}

} // namespace

QCoro::Task<std::optional<MessageEntity>> sendThreadMessage(state::ProviderContainer &container, TabType origin,
                                                            OutgoingChatMessage message)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto thread = existingThread(container, origin);
    if (!thread)
        co_return std::nullopt;
    const std::optional<QString> editedTs = message.editedTs;
    const std::optional<QString> threadTs = thread->threadTs();
    auto sending = thread->sendReply(message, origin);
    const std::optional<MessageEntity> posted = co_await sending;
    if (!posted || !state::ProviderContainer::isLive(lifetime, container))
        co_return posted;
    const std::optional<QString> channelId = thread->currentChannelId();
    for (const auto &mirror : threadMirrors(container, origin, channelId, threadTs)) {
        auto replacing = mirror->replaceReply(*posted, editedTs);
        co_await replacing;
    }
    if (!editedTs && posted->slackMessage.threadTs) {
        for (const auto &list : historiesShowing(container, origin, channelId)) {
            auto counting = list->recordThreadReply(*posted->slackMessage.threadTs, *posted, true, true);
            co_await counting;
        }
    }
    co_return posted;
}

QCoro::Task<bool> deleteReplyInTabs(state::ProviderContainer &container, TabType origin, MessageEntity reply)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto thread = existingThread(container, origin);
    if (!thread || !reply.slackMessage.ts)
        co_return false;
    const std::optional<QString> threadTs = thread->threadTs();
    const std::optional<QString> channelId = thread->currentChannelId();
    auto deleting = thread->deleteReply(reply, origin);
    const bool deleted = co_await deleting;
    if (!deleted || !state::ProviderContainer::isLive(lifetime, container))
        co_return deleted;
    for (const auto &mirror : threadMirrors(container, origin, channelId, threadTs)) {
        auto removing = mirror->removeReply(*reply.slackMessage.ts);
        co_await removing;
    }
    if (threadTs && *threadTs != *reply.slackMessage.ts) {
        for (const auto &list : historiesShowing(container, origin, channelId)) {
            auto uncounting =
                list->removeReplyFromParent(*threadTs, *reply.slackMessage.ts, reply.slackMessage.user.value_or(QString()));
            co_await uncounting;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<MessageEntity>> sendChatMessage(state::ProviderContainer &container, TabType origin,
                                                          OutgoingChatMessage message)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto list = existingList(container, origin);
    if (!list)
        co_return std::nullopt;
    const std::optional<QString> editedTs = message.editedTs;
    auto sending = list->sendMessage(message, origin);
    const std::optional<MessageEntity> posted = co_await sending;
    if (!posted || !state::ProviderContainer::isLive(lifetime, container))
        co_return posted;
    for (const auto &mirror : mirrors(container, origin, list->currentChannelId())) {
        auto replacing = mirror->replaceMessage(*posted, true, editedTs);
        co_await replacing;
    }
    co_return posted;
}

QCoro::Task<bool> shareChatFiles(state::ProviderContainer &container, TabType origin, OutgoingChatMessage message)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto files = container.notifierIfExists(messageFileListControllerProvider(origin));
    if (!files || !files->mounted())
        co_return false;
    auto sharing = files->shareComposerFiles(message.channels, message.groups, message.html, message.members);
    const std::optional<QList<MessageFileEntity>> shared = co_await sharing;
    if (!shared || shared->isEmpty() || !state::ProviderContainer::isLive(lifetime, container))
        co_return false;
    const MessageEntity local = buildOutgoingMessage(message.channels, message.conversation, *shared, message.groups,
                                                     message.html, message.conversation.meId, message.members);
    const std::optional<QString> channelId =
        message.conversation.slackChannel ? message.conversation.slackChannel->id : std::nullopt;
    auto lists = mirrors(container, origin, channelId);
    if (auto own = existingList(container, origin); own && own->currentChannelId() == channelId)
        lists.push_back(std::move(own));
    for (const auto &list : lists) {
        auto inserting = list->replaceMessage(local);
        co_await inserting;
    }
    co_return true;
}

QCoro::Task<bool> shareChatReplyFiles(state::ProviderContainer &container, TabType origin, OutgoingChatMessage message)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto files = container.notifierIfExists(messageReplyFileListControllerProvider(origin));
    if (!files || !files->mounted() || !files->threadTs())
        co_return false;
    const QString threadTs = *files->threadTs();
    auto sharing = files->shareComposerFiles(message.channels, message.groups, message.html, message.members);
    const std::optional<QList<MessageFileEntity>> shared = co_await sharing;
    if (!shared || shared->isEmpty() || !state::ProviderContainer::isLive(lifetime, container))
        co_return false;
    MessageEntity local = buildOutgoingMessage(message.channels, message.conversation, *shared, message.groups,
                                               message.html, message.conversation.meId, message.members);
    local.slackMessage.threadTs = threadTs;
    const auto replies = container.notifierIfExists(messageReplyListControllerProvider(origin));
    if (replies && replies->mounted()) {
        auto showing = replies->appendReply(local);
        co_await showing;
    }
    if (auto list = existingList(container, origin)) {
        auto counting = list->recordThreadReply(threadTs, local, true, true);
        co_await counting;
    }
    co_return true;
}

QCoro::Task<bool> deleteChatMessage(state::ProviderContainer &container, TabType origin, MessageEntity message)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto list = existingList(container, origin);
    if (!list || !message.slackMessage.ts)
        co_return false;
    auto deleting = list->deleteChannelMessage(message, origin);
    const bool deleted = co_await deleting;
    if (!deleted || !state::ProviderContainer::isLive(lifetime, container))
        co_return deleted;
    for (const auto &mirror : mirrors(container, origin, list->currentChannelId())) {
        auto removing = mirror->removeMessage(*message.slackMessage.ts);
        co_await removing;
    }
    co_return true;
}

QCoro::Task<bool> reactToChatMessage(state::ProviderContainer &container, TabType origin, QString name,
                                     MessageEntity message, QString userId, bool add)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    const auto list = existingList(container, origin);
    if (!list)
        co_return false;
    auto reacting = add ? list->addReaction(name, message, origin, userId)
                        : list->removeReaction(name, message, origin, userId);
    const bool done = co_await reacting;
    if (!done || !state::ProviderContainer::isLive(lifetime, container))
        co_return done;
    if (add)
        noteFrequentEmoji(container, name);
    for (const auto &mirror : mirrors(container, origin, list->currentChannelId())) {
        auto mirroring = add ? mirror->addReaction(name, message, origin, userId)
                             : mirror->removeReaction(name, message, origin, userId);
        co_await mirroring;
    }
    co_return true;
}

QCoro::Task<bool> reactToChatReply(state::ProviderContainer &container, std::shared_ptr<MessageReplyListController> list,
                                   QString name, MessageEntity message, QString userId, bool add)
{
    const std::weak_ptr<const bool> lifetime = container.lifetime();
    if (!list)
        co_return false;
    auto reacting = list->react(name, std::move(message), std::move(userId), add);
    const bool done = co_await reacting;
    if (done && add && state::ProviderContainer::isLive(lifetime, container))
        noteFrequentEmoji(container, name);
    co_return done;
}

} // namespace quorin
