#pragma once

#include "app/core/datasource_type.h"
#include "app/core/result.h"
#include "app/features/chat/data/message_datasource.h"

#include <map>
#include <memory>

namespace quorin {

// The one door of the chat controllers to chat data: each call goes to the local store
// (kind drift) or to the chat services, and its answer comes back as a Result whose
// failure is a bad request filed through leftFromError. The cache writes differ:
// cacheMessages, cacheTeamData and connectRealtime throw as their source does,
// cacheReplies drops a failure silently, and the three saves file it and go on.
class MessageRepository {
public:
    using Sources = std::map<DatasourceType, std::shared_ptr<MessageDatasource>>;
    explicit MessageRepository(Sources sources) : m_sources(std::move(sources)) {}

    // `local`: the stored copy (the anchor and cursor are then not used); else Slack.
    QCoro::Task<Result<MessageFetchResultEntity>> fetchMessages(MessageChannelEntity channel,
                                                                std::optional<QString> anchorTs = std::nullopt,
                                                                bool local = false,
                                                                std::optional<QString> cursor = std::nullopt);
    QCoro::Task<> cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page);
    QCoro::Task<Result<MessageFetchResultEntity>> fetchReplies(MessageChannelEntity channel, QString threadTs,
                                                               bool local = false,
                                                               std::optional<QString> cursor = std::nullopt);
    QCoro::Task<> cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page, QString threadTs);
    // Every remote source at once: their messages joined in kind order, their next page
    // tokens merged (a later source's key wins), hasMore false.
    QCoro::Task<Result<MessageFetchResultEntity>> searchMessages(InboxSearch search);
    // Locally the stored workspaces; else every remote source at once, merged by
    // workspace id with a later source winning. A workspace that failed is in the
    // answer's failures; a source that failed as a whole fails the call.
    QCoro::Task<Result<TeamDataLoad>> loadTeamData(QString userId, bool local = false,
                                                   QList<MessageChannelEntity> knownConversations = {});
    QCoro::Task<> cacheTeamData(TeamDataToCache data);

    QCoro::Task<Result<std::optional<QList<MessageEmojiEntity>>>> fetchEmojis(QStringList names, bool local, QString teamId);
    QCoro::Task<> saveEmojis(QList<MessageEmojiEntity> emojis, QString teamId);
    QCoro::Task<Result<std::optional<QList<MessageGroupEntity>>>> fetchGroups(bool local, QStringList ids, QString teamId);
    QCoro::Task<> saveGroups(QList<MessageGroupEntity> groups, QString teamId);
    QCoro::Task<Result<std::optional<QList<MessageMemberEntity>>>> fetchMembers(bool local, QString teamId, QStringList ids);
    QCoro::Task<> saveMembers(QList<MessageMemberEntity> members, QString teamId);
    QCoro::Task<Result<std::optional<QList<MessageEmojiEntity>>>> loadCachedEmojis(QString teamId);
    QCoro::Task<Result<std::optional<QList<MessageMemberEntity>>>> loadCachedMembers(QString query, QString teamId);
    QCoro::Task<Result<std::optional<QList<MessageGroupEntity>>>> loadCachedGroups(QString query, QString teamId);
    QCoro::Task<UnitResult> storeDraft(ChatDraftEntity draft);
    QCoro::Task<Result<std::optional<ChatDraftEntity>>> loadDraft(QString channelId, QString teamId,
                                                                  std::optional<QString> threadId);

    // Asks every remote source at once; throws the first failure once all have ended.
    QCoro::Task<> connectRealtime(QString userId);
    // A workspace file's bytes; a refused or failed download is a failure.
    QCoro::Task<Result<QByteArray>> downloadFile(QString url, QString teamId);
    // A refused upload is a failure.
    QCoro::Task<Result<SlackUploadedFile>> uploadFile(QString fileName, QByteArray content, QString teamId);
    QCoro::Task<Result<std::optional<MessageEntity>>> postMessage(MessageChannelEntity channel, bool edit,
                                                                  MessageEntity message,
                                                                  std::optional<QString> threadTs = std::nullopt);
    QCoro::Task<Result<QList<MessageFileEntity>>> sendFiles(QString channelId, QList<SlackUploadedFile> files,
                                                            MessageEntity message, QString teamId,
                                                            std::optional<QString> threadTs = std::nullopt);
    QCoro::Task<Result<bool>> deleteMessage(QString channelId, QString ts, QString teamId);
    QCoro::Task<Result<bool>> addReactionRemote(QString channelId, QString name, QString ts, QString teamId);
    QCoro::Task<Result<bool>> removeReactionRemote(QString channelId, QString name, QString ts, QString teamId);
    // Up to the message of `readTs` (its exact text), in the backend and on Slack.
    QCoro::Task<UnitResult> markRead(QString channelId, QString readTs, QString teamId, QString userId);
    // The account kind's source connects a new account (only Slack has one).
    QCoro::Task<Result<SlackAccount>> connectAccount(DatasourceType kind);

private:
    std::shared_ptr<MessageDatasource> source(DatasourceType kind) const;
    std::shared_ptr<MessageDatasource> routed(bool local) const;
    std::vector<std::shared_ptr<MessageDatasource>> remotes() const;

    Sources m_sources;
};

} // namespace quorin
