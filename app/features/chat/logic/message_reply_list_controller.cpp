#include "app/features/chat/logic/message_reply_list_controller.h"
#include "app/features/chat/logic/shell_load_mark.h"

#include "app/core/flags/app_flags.h"
#include "app/core/start_task.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/format/outgoing_message.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_ts.h"
#include "app/features/chat/logic/chat_workspace_cache.h"
#include "app/features/chat/logic/tab_chat_selection.h"

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <exception>
#include <limits>

namespace quorin {

namespace {

// A service that keeps answering "more" for a thread is not followed without end.
constexpr int kMaxReplyPages = 50;

std::optional<QString> idOf(const std::optional<MessageChannelEntity> &channel)
{
    if (!channel || !channel->slackChannel)
        return std::nullopt;
    return channel->slackChannel->id;
}

qsizetype indexOfReply(const QList<MessageEntity> &replies, const QString &ts)
{
    for (qsizetype i = 0; i < replies.size(); ++i) {
        if (replies.at(i).slackMessage.ts == ts)
            return i;
    }
    return -1;
}

// A message without a readable ts orders last.
qint64 tsOrder(const MessageEntity &message)
{
    try {
        return slackTsMicros(message.slackMessage.ts.value_or(QString()));
    } catch (const std::exception &) {
        return std::numeric_limits<qint64>::max();
    }
}

// `reply` back among the others (oldest first) where its ts puts it.
void insertInTsOrder(QList<MessageEntity> &replies, const MessageEntity &reply)
{
    const qint64 micros = tsOrder(reply);
    qsizetype at = replies.size();
    for (qsizetype i = 0; i < replies.size(); ++i) {
        if (tsOrder(replies.at(i)) > micros) {
            at = i;
            break;
        }
    }
    replies.insert(at, reply);
}

} // namespace

const state::NotifierFamily<TabType, MessageReplyListController> messageReplyListControllerProvider{
    QStringLiteral("messageReplyListControllerProvider")};

state::AsyncValue<MessagePage> MessageReplyListController::build()
{
    m_repository = ref().watch(messageRepositoryProvider);
    m_cache = ref().read(chatWorkspaceCacheProvider);
    const std::optional<TabChatSelection> selection = ref().notifier(tabChatSelectionProvider)->selection(m_tab);
    m_channel = selection ? std::optional<MessageChannelEntity>(selection->channel) : std::nullopt;
    m_threadTs = selection ? selection->threadTs : std::nullopt;
    const std::optional<QString> shownId = idOf(m_channel);
    const std::optional<QString> shownThread = m_threadTs;
    const std::weak_ptr<MessageReplyListController> self =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    ref().listen(tabChatSelectionProvider, [self, tab = m_tab, shownId, shownThread](const auto *, const TabChatSelections &next) {
        const std::shared_ptr<MessageReplyListController> controller = self.lock();
        if (!controller || !controller->mounted())
            return;
        const auto entry = next.constFind(tab);
        const std::optional<MessageChannelEntity> channel =
            entry == next.cend() ? std::nullopt : std::optional<MessageChannelEntity>(entry->channel);
        const std::optional<QString> thread = entry == next.cend() ? std::nullopt : entry->threadTs;
        if (idOf(channel) != shownId || thread != shownThread)
            controller->ref().invalidateSelf();
    });
    ++m_loadToken;
    if (m_channel && m_threadTs) {
        startTask([](std::weak_ptr<MessageReplyListController> weak) -> QCoro::Task<> {
            auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await yielding;
            const std::shared_ptr<MessageReplyListController> controller = weak.lock();
            if (!controller || !controller->mounted())
                co_return;
            auto loading = controller->loadReplies();
            co_await loading;
        }(self), "loading a thread's replies");
    }
    return state::AsyncValue<MessagePage>::data(std::nullopt);
}

QList<MessageEntity> MessageReplyListController::messages() const
{
    const state::AsyncValue<MessagePage> *current = stateOrNull();
    if (!current || !current->valueOrNull() || !*current->valueOrNull())
        return {};
    return (*current->valueOrNull())->messages;
}

QCoro::Task<> MessageReplyListController::publish(QList<MessageEntity> messages)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!m_channel)
        co_return;
    QStringList authors;
    for (const MessageEntity &message : messages) {
        if (message.slackMessage.user)
            authors << *message.slackMessage.user;
    }
    const QStringList unknown = m_cache ? m_cache->unknownMemberIds(authors) : QStringList();
    if (!unknown.isEmpty() && m_repository) {
        auto loading = loadWorkspaceMembers(m_repository, m_cache, m_channel->teamId, unknown, signedInNotifier().value());
        co_await loading;
        if (!mounted())
            co_return;
        QList<MessageMemberEntity> placeholders;
        for (const QString &author : unknown) {
            if (!m_cache->member(author))
                placeholders << placeholderMember(author);
        }
        m_cache->appendMembers(placeholders);
    }
    MessageFetchResultEntity page;
    page.channel = m_channel;
    page.messages = uniqueByTs(std::move(messages));
    setState(state::AsyncValue<MessagePage>::data(page));
}

QCoro::Task<MessagePage> MessageReplyListController::loadReplies()
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!m_channel || !m_threadTs || !m_repository)
        co_return std::nullopt;
    const quint64 token = ++m_loadToken;
    const MessageChannelEntity channel = *m_channel;
    const QString threadTs = *m_threadTs;
    ShellLoadMark mark(m_tab, &LoadStates::chatReplies);
    QList<MessageEntity> all;
    std::optional<QString> cursor;
    bool failed = false;
    for (int pages = 0; pages < kMaxReplyPages; ++pages) {
        auto fetching = m_repository->fetchReplies(channel, threadTs, false, cursor);
        const Result<MessageFetchResultEntity> page = co_await fetching;
        if (!mounted() || token != m_loadToken)
            co_return std::nullopt;
        if (page.isFailure()) {
            failed = true;
            break;
        }
        all << page.value().messages;
        cursor = page.value().nextCursor;
        // No more pages, or none the service would name: the thread stops here.
        if (!page.value().hasMore || !cursor || cursor->isEmpty())
            break;
    }
    auto publishing = publish(all);
    co_await publishing;
    mark.end(!failed);
    const state::AsyncValue<MessagePage> *current = stateOrNull();
    co_return current && current->valueOrNull() ? *current->valueOrNull() : std::nullopt;
}

QCoro::Task<> MessageReplyListController::appendReply(MessageEntity reply)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!m_threadTs || reply.slackMessage.threadTs != m_threadTs)
        co_return;
    QList<MessageEntity> shown = messages();
    shown << reply;
    auto showing = publish(shown);
    co_await showing;
}

QCoro::Task<> MessageReplyListController::showRealtimeChange(QList<MessageEntity> messages)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    auto showing = publish(std::move(messages));
    co_await showing;
}

std::optional<QString> MessageReplyListController::currentChannelId() const { return idOf(m_channel); }

QCoro::Task<std::optional<MessageEntity>> MessageReplyListController::sendReply(OutgoingChatMessage outgoing,
                                                                               TabType origin)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!m_channel || !m_threadTs || outgoing.html.isEmpty() || !m_repository
        || idOf(m_channel) != idOf(outgoing.conversation))
        co_return std::nullopt;
    const QString threadTs = *m_threadTs;
    const std::optional<QString> editedTs = outgoing.editedTs;
    MessageEntity temporary = buildOutgoingMessage(outgoing.channels, outgoing.conversation, outgoing.files,
                                                   outgoing.groups, outgoing.html, outgoing.conversation.meId,
                                                   outgoing.members, editedTs);
    temporary.slackMessage.threadTs = threadTs;
    const QString tempTs = temporary.slackMessage.ts.value_or(QString());
    QList<MessageEntity> shown = messages();
    std::optional<MessageEntity> original;
    if (editedTs) {
        // The edit stands where the reply stood; a reply the list no longer holds is not
        // edited.
        const qsizetype at = indexOfReply(shown, *editedTs);
        if (at < 0)
            co_return std::nullopt;
        original = shown.at(at);
        shown[at] = withEditedText(*original, temporary, true);
    } else {
        shown << temporary;
    }
    auto showing = publish(shown);
    co_await showing;
    if (origin != m_tab) {
        const qsizetype at = indexOfReply(messages(), tempTs);
        co_return at < 0 ? std::nullopt : std::optional<MessageEntity>(messages().at(at));
    }
    auto posting = m_repository->postMessage(outgoing.conversation, editedTs.has_value(), temporary, threadTs);
    const Result<std::optional<MessageEntity>> answer = co_await posting;
    if (!mounted() || m_threadTs != threadTs)
        co_return std::nullopt;
    if (answer.isFailure()) {
        if (original) {
            auto restoring = replaceReply(*original, tempTs);
            co_await restoring;
        } else {
            auto removing = removeReply(tempTs);
            co_await removing;
        }
        co_return std::nullopt;
    }
    const MessageEntity posted =
        original ? withEditedText(*original, temporary, false) : answer.value().value_or(temporary);
    auto replacing = replaceReply(posted, tempTs);
    co_await replacing;
    co_return posted;
}

QCoro::Task<bool> MessageReplyListController::deleteReply(MessageEntity reply, TabType origin)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!reply.slackMessage.ts || !m_channel || !m_threadTs || !m_repository)
        co_return false;
    const QString ts = *reply.slackMessage.ts;
    const QString threadTs = *m_threadTs;
    const std::optional<QString> channelId = idOf(m_channel);
    const QList<MessageEntity> before = messages();
    const qsizetype at = indexOfReply(before, ts);
    const std::optional<MessageEntity> removed = at < 0 ? std::nullopt : std::optional<MessageEntity>(before.at(at));
    auto removing = removeReply(ts);
    co_await removing;
    if (origin != m_tab)
        co_return true;
    auto deleting = m_repository->deleteMessage(channelId.value_or(QString()), ts, m_channel->teamId);
    const Result<bool> answer = co_await deleting;
    if (!mounted() || m_threadTs != threadTs || idOf(m_channel) != channelId)
        co_return false;
    if (answer.isFailure() || !answer.value()) {
        // Only the reply comes back, where it stood: what arrived meanwhile stays.
        if (removed) {
            QList<MessageEntity> after = messages();
            if (indexOfReply(after, ts) < 0) {
                insertInTsOrder(after, *removed);
                auto restoring = publish(after);
                co_await restoring;
            }
        }
        co_return false;
    }
    co_return true;
}

QCoro::Task<> MessageReplyListController::replaceReply(MessageEntity reply, std::optional<QString> matchTs)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    const QString ts = reply.slackMessage.ts.value_or(QString());
    QList<MessageEntity> shown = messages();
    qsizetype at = indexOfReply(shown, matchTs.value_or(ts));
    if (at < 0 && matchTs)
        at = indexOfReply(shown, ts);
    if (at < 0) {
        shown << reply;
    } else {
        shown[at] = reply;
        // Another copy of the reply's own ts (a realtime copy that came first) goes.
        for (qsizetype i = shown.size() - 1; i >= 0; --i) {
            if (i != at && shown.at(i).slackMessage.ts == reply.slackMessage.ts)
                shown.removeAt(i);
        }
    }
    auto showing = publish(shown);
    co_await showing;
}

QCoro::Task<> MessageReplyListController::removeReply(QString ts)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    QList<MessageEntity> shown = messages();
    if (shown.removeIf([&](const MessageEntity &message) { return message.slackMessage.ts == ts; }) == 0)
        co_return;
    auto showing = publish(shown);
    co_await showing;
}

QCoro::Task<bool> MessageReplyListController::react(QString name, MessageEntity message, QString userId, bool add)
{
    const std::shared_ptr<MessageReplyListController> keep =
        std::static_pointer_cast<MessageReplyListController>(shared_from_this());
    if (!m_channel || !message.slackMessage.ts || !m_repository)
        co_return false;
    const QString ts = *message.slackMessage.ts;
    const QList<MessageReactionEntity> before = messageReactions(message);
    auto change = [&](const QList<MessageReactionEntity> &reactions) {
        QList<MessageEntity> next = messages();
        for (MessageEntity &shown : next) {
            if (shown.slackMessage.ts == ts)
                shown = copyMessageWith(shown, MessageCopy{.reactions = reactions});
        }
        return next;
    };
    auto showing = publish(change(add ? reactionsWithAdded(before, name, userId, false)
                                      : reactionsWithRemoved(before, name, userId)));
    co_await showing;
    const QString channelId = m_channel->slackChannel->id.value_or(QString());
    auto asking = add ? m_repository->addReactionRemote(channelId, name, ts, m_channel->teamId)
                      : m_repository->removeReactionRemote(channelId, name, ts, m_channel->teamId);
    const Result<bool> answer = co_await asking;
    if (!mounted())
        co_return false;
    if (answer.isFailure() || !answer.value()) {
        auto restoring = publish(change(before));
        co_await restoring;
        co_return false;
    }
    co_return true;
}

} // namespace quorin
