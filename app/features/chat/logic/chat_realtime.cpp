#include "app/features/chat/logic/chat_realtime.h"

#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/logic/message_channel_list_controller.h"
#include "app/features/chat/logic/message_list_controller.h"
#include "app/features/chat/logic/message_reply_list_controller.h"

#include <QLoggingCategory>

#include <algorithm>

namespace quorin {

namespace {

Q_LOGGING_CATEGORY(lcChatRealtime, "quorin.chat.realtime")

// The tabs whose lists show realtime changes, in the order they are updated.
constexpr TabType kRealtimeTabs[] = {TabType::messages, TabType::home, TabType::inbox};

enum class EventKind { newMessage, changed, deleted, reactionAdded, reactionRemoved, other };

EventKind kindOf(const MessageEventEntity &event)
{
    const SlackMessageEventEntity &e = event.slackMessageEvent;
    if (e.type == SlackMessageEventEntityType::reactionAdded)
        return EventKind::reactionAdded;
    if (e.type == SlackMessageEventEntityType::reactionRemoved)
        return EventKind::reactionRemoved;
    if (e.type != SlackMessageEventEntityType::message)
        return EventKind::other;
    if (e.subtype == SlackMessageEntitySubtype::messageChanged)
        return EventKind::changed;
    if (e.subtype == SlackMessageEntitySubtype::messageDeleted)
        return EventKind::deleted;
    return EventKind::newMessage;
}

// A reply is a message of a thread other than the thread's parent: a parent carries its
// own ts as its thread ts and stands in the conversation's list.
bool isReply(const std::optional<QString> &ts, const std::optional<QString> &threadTs)
{
    return threadTs && ts && *threadTs != *ts;
}

QList<MessageEntity> withReactionChange(QList<MessageEntity> messages, const QString &ts, const QString &name,
                                        const QString &userId, bool add)
{
    for (MessageEntity &message : messages) {
        if (message.slackMessage.ts != ts)
            continue;
        const QList<MessageReactionEntity> before = messageReactions(message);
        const QList<MessageReactionEntity> after = add ? reactionsWithAdded(before, name, userId, true)
                                                       : reactionsWithRemoved(before, name, userId);
        if (after != before)
            message = copyMessageWith(message, MessageCopy{.reactions = after});
    }
    return messages;
}

std::shared_ptr<MessageListController> listShowing(state::ProviderContainer &container, TabType tab,
                                                   const QString &channelId)
{
    try {
        const auto list = container.notifierIfExists(messageListControllerProvider(tab));
        if (list && list->mounted() && list->currentChannelId() == channelId)
            return list;
    } catch (const std::exception &) {
        // A list whose build failed counts as absent.
    }
    return nullptr;
}

// A new message of someone else in a conversation the messages tab does not show marks the
// conversation unread in the conversation list (when it exists: nothing is made for an
// event). The open conversation is marked read by its view, once the message is seen.
void markUnreadIfUnseen(state::ProviderContainer &container, const MessageEventEntity &event,
                        const QString &channelId)
{
    if (kindOf(event) != EventKind::newMessage)
        return;
    const std::optional<QString> ts = event.slackMessageEvent.ts;
    if (!ts)
        return;
    std::shared_ptr<MessageChannelListController> channels;
    try {
        channels = container.notifierIfExists(messageChannelListControllerProvider);
    } catch (const std::exception &) {
        return;
    }
    if (!channels || !channels->mounted())
        return;
    const std::optional<MessageChannelEntity> conversation = channels->findChannel(channelId);
    if (!conversation)
        return;
    const std::optional<QString> userId = eventUserId(event);
    if (userId && !conversation->meId.isEmpty() && *userId == conversation->meId)
        return;
    if (listShowing(container, TabType::messages, channelId))
        return;
    channels->bumpUnread(channelId, *ts);
}

QCoro::Task<> applyToOpenLists(state::ProviderContainer *container, std::weak_ptr<const bool> lifetime,
                               MessageEventEntity event, QString channelId)
{
    const EventKind kind = kindOf(event);
    const std::optional<QString> messageTs = eventMessageTs(event);
    const std::optional<QString> threadTs = eventThreadTs(event);
    const std::optional<QString> userId = eventUserId(event);
    const std::optional<QString> previousTs = eventInnerMessageTs(event);
    const std::optional<QString> previousThreadTs = eventMessageThreadTs(event);
    for (const TabType tab : kRealtimeTabs) {
        if (!state::ProviderContainer::isLive(lifetime, *container))
            co_return;
        // Read afresh for every tab: an earlier step may have waited.
        const std::shared_ptr<MessageListController> list = listShowing(*container, tab, channelId);
        if (!list)
            continue;
        switch (kind) {
        case EventKind::deleted: {
            const std::optional<QString> deleted = previousTs ? previousTs : event.slackMessageEvent.deletedTs;
            if (!deleted)
                break;
            if (isReply(deleted, previousThreadTs)) {
                if (userId) {
                    auto removing = list->removeReplyFromParent(*previousThreadTs, *deleted, *userId);
                    co_await removing;
                }
            } else {
                auto removing = list->removeMessage(*deleted);
                co_await removing;
            }
            break;
        }
        case EventKind::changed:
        case EventKind::newMessage: {
            if (!messageTs || !eventTeamId(event) || !event.slackMessageEvent.ts)
                break;
            const MessageEntity message = eventToMessage(event, *list->channel());
            if (isReply(messageTs, threadTs)) {
                if (kind == EventKind::newMessage) {
                    const bool own = userId && *userId == list->channel()->meId;
                    auto recording = list->recordThreadReply(*threadTs, message, own, false);
                    co_await recording;
                }
            } else if (kind == EventKind::newMessage) {
                auto replacing = list->replaceMessage(message);
                co_await replacing;
            } else {
                auto editing = list->applyEdit(message);
                co_await editing;
            }
            break;
        }
        case EventKind::reactionAdded:
        case EventKind::reactionRemoved: {
            const std::optional<QString> &reaction = event.slackMessageEvent.reaction;
            if (!messageTs || !reaction || !userId)
                break;
            // Wherever the list holds the message: an ordinary message, a thread parent.
            auto changing = kind == EventKind::reactionAdded
                                ? list->addMessageReactionRealtime(*messageTs, *reaction, *userId)
                                : list->removeMessageReactionRealtime(*messageTs, *reaction, *userId);
            co_await changing;
            break;
        }
        case EventKind::other:
            break;
        }
    }
}

std::shared_ptr<MessageReplyListController> threadShowing(state::ProviderContainer &container, TabType tab,
                                                         const QString &channelId)
{
    try {
        const auto replies = container.notifierIfExists(messageReplyListControllerProvider(tab));
        if (replies && replies->mounted() && replies->threadTs() && replies->currentChannelId() == channelId)
            return replies;
    } catch (const std::exception &) {
        // A thread whose build failed counts as absent.
    }
    return nullptr;
}

bool holdsTs(const QList<MessageEntity> &messages, const QString &ts)
{
    return std::any_of(messages.cbegin(), messages.cend(), [&](const MessageEntity &m) { return m.slackMessage.ts == ts; });
}

// The open threads of the conversation follow its events too: a new reply of the thread
// shows at its end, an edit or a deletion of a message the thread shows changes it, and
// so do reactions on them.
QCoro::Task<> applyToOpenThreads(state::ProviderContainer *container, std::weak_ptr<const bool> lifetime,
                                 MessageEventEntity event, QString channelId)
{
    const EventKind kind = kindOf(event);
    const std::optional<QString> messageTs = eventMessageTs(event);
    const std::optional<QString> threadTs = eventThreadTs(event);
    const std::optional<QString> userId = eventUserId(event);
    for (const TabType tab : kRealtimeTabs) {
        if (!state::ProviderContainer::isLive(lifetime, *container))
            co_return;
        const std::shared_ptr<MessageReplyListController> thread = threadShowing(*container, tab, channelId);
        if (!thread || !thread->channel())
            continue;
        const QList<MessageEntity> shown = thread->messages();
        switch (kind) {
        case EventKind::deleted: {
            const std::optional<QString> deleted = eventInnerMessageTs(event) ? eventInnerMessageTs(event)
                                                                              : event.slackMessageEvent.deletedTs;
            if (deleted && holdsTs(shown, *deleted)) {
                auto removing = thread->removeReply(*deleted);
                co_await removing;
            }
            break;
        }
        case EventKind::newMessage:
        case EventKind::changed: {
            if (!messageTs || !event.slackMessageEvent.ts)
                break;
            const MessageEntity message = eventToMessage(event, *thread->channel());
            const bool ofThread = kind == EventKind::newMessage ? threadTs == thread->threadTs() && messageTs != threadTs
                                                                : holdsTs(shown, *messageTs);
            if (ofThread) {
                auto replacing = thread->replaceReply(message);
                co_await replacing;
            }
            break;
        }
        case EventKind::reactionAdded:
        case EventKind::reactionRemoved: {
            const std::optional<QString> &reaction = event.slackMessageEvent.reaction;
            if (!messageTs || !reaction || !userId || !holdsTs(shown, *messageTs))
                break;
            auto changing = thread->showRealtimeChange(
                withReactionChange(shown, *messageTs, *reaction, *userId, kind == EventKind::reactionAdded));
            co_await changing;
            break;
        }
        case EventKind::other:
            break;
        }
    }
}

// The listeners of a conversation's own message changes, once the open lists have them.
void tellListeners(const std::vector<ChatRealtimeDispatcher::MessageListener> &listeners, const MessageEventEntity &event,
                   const MessageChannelEntity &channel)
{
    const EventKind kind = kindOf(event);
    ChatRealtimeDispatcher::MessageChange change;
    change.channel = channel;
    if (kind == EventKind::deleted) {
        const std::optional<QString> deleted = eventInnerMessageTs(event) ? eventInnerMessageTs(event) : event.slackMessageEvent.deletedTs;
        if (!deleted || isReply(deleted, eventMessageThreadTs(event)))
            return;
        change.ts = *deleted;
    } else if (kind == EventKind::newMessage || kind == EventKind::changed) {
        const std::optional<QString> ts = eventMessageTs(event);
        if (!ts || !event.slackMessageEvent.ts || isReply(ts, eventThreadTs(event)))
            return;
        change.ts = *ts;
        change.message = eventToMessage(event, channel);
    } else {
        return;
    }
    for (const ChatRealtimeDispatcher::MessageListener &listener : listeners)
        listener(change);
}

QCoro::Task<> applyEvent(state::ProviderContainer *container, std::weak_ptr<const bool> lifetime,
                         MessageEventEntity event, std::shared_ptr<const std::vector<ChatRealtimeDispatcher::MessageListener>> listeners)
{
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    const std::optional<QString> channelId = eventChannelId(event);
    if (!channelId)
        co_return;
    std::optional<MessageChannelEntity> shown;
    for (const TabType tab : kRealtimeTabs) {
        if (const auto list = listShowing(*container, tab, *channelId)) {
            shown = list->channel();
            break;
        }
    }
    // The author first, so a list shows the message with its author at once.
    if (shown) {
        if (const std::optional<QString> author = eventUserId(event)) {
            if (const auto list = listShowing(*container, TabType::messages, *channelId)) {
                auto loading = list->loadMembers({*author});
                co_await loading;
            }
        }
    }
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    markUnreadIfUnseen(*container, event, *channelId);
    // What the user sees first; the cached pages (read when a conversation opens later)
    // follow before the next event starts.
    auto applying = applyToOpenLists(container, lifetime, event, *channelId);
    co_await applying;
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    auto threading = applyToOpenThreads(container, lifetime, event, *channelId);
    co_await threading;
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    MessageChannelEntity channel;
    if (shown) {
        channel = *shown;
    } else {
        channel.slackChannel = SlackMessageChannelEntity{};
        channel.slackChannel->id = *channelId;
        channel.teamId = eventTeamId(event).value_or(QString());
    }
    tellListeners(*listeners, event, channel);
    if (!state::ProviderContainer::isLive(lifetime, *container))
        co_return;
    if (signedInNotifier().value()) {
        try {
            const std::shared_ptr<MessageRepository> repository = container->read(messageRepositoryProvider);
            // A list showing the conversation writes its first page itself.
            auto caching = applyEventToCachedPages(repository, channel, event, !shown);
            co_await caching;
        } catch (...) {
            qCInfo(lcChatRealtime).noquote() << "a cached page was not updated:"
                                             << describeException(std::current_exception());
        }
    }
}

} // namespace

QCoro::Task<> applyEventToCachedPages(std::shared_ptr<MessageRepository> repository, MessageChannelEntity channel,
                                      MessageEventEntity event, bool firstPage)
{
    const EventKind kind = kindOf(event);
    if (kind == EventKind::other)
        co_return;
    std::optional<QString> ts;
    std::optional<QString> threadTs;
    std::optional<MessageEntity> message;
    if (kind == EventKind::deleted) {
        ts = eventInnerMessageTs(event) ? eventInnerMessageTs(event) : event.slackMessageEvent.deletedTs;
        threadTs = eventMessageThreadTs(event);
    } else if (kind == EventKind::reactionAdded || kind == EventKind::reactionRemoved) {
        ts = eventMessageTs(event);
    } else {
        message = eventToMessage(event, channel);
        ts = message->slackMessage.ts;
        threadTs = message->slackMessage.threadTs;
    }
    if (!ts)
        co_return;
    // Reaction events name the reacted item only: it is looked for in the first page.
    const bool inThread = isReply(ts, threadTs);
    if (!inThread && !firstPage)
        co_return;
    Result<MessageFetchResultEntity> read = MessageFetchResultEntity{};
    if (inThread) {
        auto reading = repository->fetchReplies(channel, *threadTs, true);
        read = co_await reading;
    } else {
        auto reading = repository->fetchMessages(channel, std::nullopt, true);
        read = co_await reading;
    }
    if (read.isFailure())
        co_return;
    MessageFetchResultEntity page = read.value();
    QList<MessageEntity> messages = page.messages;
    switch (kind) {
    case EventKind::newMessage:
        // A thread keeps the copy it has; a conversation's newest copy goes to the top.
        messages = inThread ? uniqueByTs(messages + QList<MessageEntity>{*message})
                            : uniqueByTs(QList<MessageEntity>{*message} + messages);
        break;
    case EventKind::changed:
        for (MessageEntity &cached : messages) {
            if (cached.slackMessage.ts == ts)
                cached = *message;
        }
        break;
    case EventKind::deleted:
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [&](const MessageEntity &m) { return m.slackMessage.ts == ts; }),
                       messages.end());
        break;
    case EventKind::reactionAdded:
    case EventKind::reactionRemoved: {
        const std::optional<QString> &name = event.slackMessageEvent.reaction;
        const std::optional<QString> userId = eventUserId(event);
        if (!name || !userId)
            co_return;
        messages = withReactionChange(messages, *ts, *name, *userId, kind == EventKind::reactionAdded);
        break;
    }
    case EventKind::other:
        co_return;
    }
    // A first page stays a first page: the newest messages only, never a growing log.
    if (!inThread) {
        sortNewestFirst(messages);
        messages = messages.mid(0, kCachedPageMessages);
    }
    page.messages = messages;
    if (inThread) {
        auto writing = repository->cacheReplies(channel, page, *threadTs);
        co_await writing;
    } else {
        auto writing = repository->cacheMessages(channel, page);
        co_await writing;
    }
}

ChatRealtimeDispatcher::ChatRealtimeDispatcher(state::ProviderContainer &container)
    : m_container(&container), m_lifetime(container.lifetime())
{
}

void ChatRealtimeDispatcher::handleSlackRealtimeEvent(MessageEventEntity event)
{
    if (!state::ProviderContainer::isLive(m_lifetime, *m_container))
        return;
    state::ProviderContainer *container = m_container;
    std::weak_ptr<const bool> lifetime = m_lifetime;
    m_queue.enqueue(QStringLiteral("a Slack event"), [container, lifetime, event, listeners = m_listeners]() {
        return applyEvent(container, lifetime, event, listeners);
    });
}

void ChatRealtimeDispatcher::addMessageListener(MessageListener listener)
{
    m_listeners->push_back(std::move(listener));
}

void ChatRealtimeDispatcher::handleSlackRealtimePayload(const QJsonObject &payload)
{
    try {
        handleSlackRealtimeEvent(parseSlackEventPayload(payload));
    } catch (...) {
        qCInfo(lcChatRealtime).noquote() << "dropped a Slack event that does not read:"
                                         << describeException(std::current_exception());
    }
}

const state::Provider<std::shared_ptr<ChatRealtimeDispatcher>> chatRealtimeDispatcherProvider{
    QStringLiteral("chatRealtimeDispatcherProvider"),
    [](state::Ref &ref) { return std::make_shared<ChatRealtimeDispatcher>(ref.container()); }};

} // namespace quorin
