#include "app/features/chat/logic/chat_inbox_feed.h"

#include "app/features/chat/data/format/referenced_ids.h"
#include "app/features/chat/data/format/slack_plain_text.h"
#include "app/features/chat/data/format/workspace_lookups.h"

namespace quorin {

QString chatMessageInboxTitle(const MessageEntity &message, const MessageChannelEntity &conversation,
                              const QList<MessageChannelEntity> &conversations, const ChatWorkspaceCache &cache)
{
    // The names as the workspace lists give them (the first entry of an id), found through
    // the cache's index instead of a scan of the members per mention: a day has thousands
    // of messages.
    static const QList<MessageEmojiEntity> kNoEmojis;
    SlackFormatLookups lookups = workspaceFormatLookups(conversations, kNoEmojis, cache.groups(), cache.members());
    lookups.memberName = [&cache](const QString &id) -> std::optional<QString> {
        const MessageMemberEntity *member = cache.member(id);
        return member ? memberDisplayName(*member) : std::nullopt;
    };
    lookups.groupHandle = [&cache](const QString &id) -> std::optional<QString> {
        const MessageGroupEntity *group = cache.group(id);
        return group ? std::optional(group->slackGroup.handle.value_or(QString())) : std::nullopt;
    };
    return decodeCharacterReferences(messagePlainText(message.slackMessage, conversation, lookups));
}

bool chatMessageMentions(const MessageEntity &message, const ChatWorkspaceCache &cache, const QString &memberId)
{
    return isMentioningMe(message, cache.groups(), cache.members(), memberId);
}

ChatReferences chatMessageReferences(const MessageEntity &message)
{
    const std::optional<ReferencedIds> ids = collectMessageReferencedIds(message);
    if (!ids)
        return {};
    return ChatReferences{ids->userIds, ids->groupIds, ids->emojiIds};
}

} // namespace quorin

#include "app/core/fan_out.h"
#include "app/features/chat/data/chat_providers.h"
#include "app/features/chat/data/message_repository.h"

#include <QHash>
#include <QSet>

namespace quorin {

QCoro::Task<QList<MessageChannelEntity>> inboxConversations(state::ProviderContainer &container, QString userId)
{
    const std::shared_ptr<MessageRepository> repository = container.read(messageRepositoryProvider);
    auto loading = repository->loadTeamData(userId, true);
    const Result<TeamDataLoad> loaded = co_await loading;
    QList<MessageChannelEntity> conversations;
    if (loaded.isFailure())
        co_return conversations;
    for (const MessageTeamDataEntity &team : loaded.value().teams)
        conversations.append(team.channels);
    co_return conversations;
}

namespace {

bool sampleMessageQualifies(const MessageEntity &message, const MessageChannelEntity &conversation,
                            const ChatWorkspaceCache &cache, const ChatInboxRequest &request)
{
    const SlackMessageEntity &slack = message.slackMessage;
    if (!slack.user || *slack.user == conversation.meId)
        return false;
    const bool channel = isChannelConversation(conversation);
    if (channel && !chatMessageMentions(message, cache, conversation.meId))
        return false;
    const QDateTime date = messageDateTime(message).value_or(QDateTime::currentDateTime());
    if (request.after && date < *request.after)
        return false;
    if (request.before && date >= *request.before)
        return false;
    if (!request.searchText.isEmpty()
        && !chatMessageInboxTitle(message, conversation, request.conversations, cache)
                .contains(request.searchText, Qt::CaseInsensitive))
        return false;
    return true;
}

} // namespace

QCoro::Task<Result<MessageFetchResultEntity>> fetchInboxChatPage(state::ProviderContainer &container,
                                                                 ChatInboxRequest request)
{
    const std::shared_ptr<MessageRepository> repository = container.read(messageRepositoryProvider);
    if (!request.sample) {
        InboxSearch search;
        search.conversations = request.conversations;
        if (request.after)
            search.after = request.after->date();
        if (request.before)
            search.before = request.before->date();
        search.pageTokens = request.pageTokens;
        search.searchText = request.searchText;
        search.channelFilters = request.channelFilters;
        search.dmFilters = request.dmFilters;
        auto searching = repository->searchMessages(std::move(search));
        co_return co_await searching;
    }
    // The sample workspace answers from the session's store, so what the user sent or
    // deleted there shows here too.
    const std::shared_ptr<ChatWorkspaceCache> cache = container.read(chatWorkspaceCacheProvider);
    MessageFetchResultEntity page;
    for (const MessageChannelEntity &conversation : request.conversations) {
        auto fetching = repository->fetchMessages(conversation);
        const Result<MessageFetchResultEntity> fetched = co_await fetching;
        if (fetched.isFailure())
            co_return fetched.failure();
        for (MessageEntity message : fetched.value().messages) {
            // A history page does not name the conversation its messages are in.
            if (conversation.slackChannel)
                message.slackMessage.channel = conversation.slackChannel->id;
            message.slackMessage.team = conversation.teamId;
            if (sampleMessageQualifies(message, conversation, *cache, request))
                page.messages.append(message);
        }
    }
    co_return page;
}

QCoro::Task<> loadInboxChatReferences(state::ProviderContainer &container, QList<MessageChannelEntity> conversations,
                                      QList<MessageEntity> messages, bool realUser)
{
    // Signed out the repository is the sample workspace, whose members it names the same way.
    const std::shared_ptr<MessageRepository> repository = container.read(messageRepositoryProvider);
    const std::shared_ptr<ChatWorkspaceCache> cache = container.read(chatWorkspaceCacheProvider);
    QHash<QString, QString> teamOfChannel;
    for (const MessageChannelEntity &conversation : conversations) {
        if (conversation.slackChannel && conversation.slackChannel->id)
            teamOfChannel.insert(*conversation.slackChannel->id, conversation.teamId);
    }
    // The ids per workspace: the conversations of one workspace share its members.
    QHash<QString, ChatReferences> byTeam;
    for (const MessageEntity &message : messages) {
        const auto team = teamOfChannel.constFind(message.slackMessage.channel.value_or(QString()));
        if (team == teamOfChannel.cend())
            continue;
        const ChatReferences ids = chatMessageReferences(message);
        ChatReferences &into = byTeam[*team];
        into.userIds.append(ids.userIds);
        into.groupIds.append(ids.groupIds);
        into.emojiNames.append(ids.emojiNames);
    }
    std::vector<QCoro::Task<>> loads;
    for (auto it = byTeam.cbegin(); it != byTeam.cend(); ++it) {
        loads.push_back([](std::shared_ptr<MessageRepository> repo, std::shared_ptr<ChatWorkspaceCache> known, QString teamId,
                           QStringList ids, bool real) -> QCoro::Task<> {
            auto loading = loadWorkspaceMembers(repo, known, teamId, ids, real);
            co_await loading;
        }(repository, cache, it.key(), cache->unknownMemberIds(it->userIds), realUser));
        loads.push_back(loadWorkspaceGroups(repository, cache, it.key(), cache->unknownGroupIds(it->groupIds), realUser));
        loads.push_back(loadWorkspaceEmojis(repository, cache, it.key(), cache->unknownEmojiNames(it->emojiNames), realUser));
    }
    try {
        auto waiting = awaitAll(std::move(loads));
        co_await waiting;
    } catch (...) {
        // A reference that stays unknown only means a message may show without its name.
    }
}

} // namespace quorin
