#pragma once

#include "app/features/chat/data/message_datasource.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

namespace db {
class AppDatabase;
}

// The local copy of chat data in the application's database: one row per workspace,
// conversation, member, user group and custom emoji; one row per composer draft; the
// newest page of each conversation and thread in the key-value cache ("message_list_"
// + conversation id, "message_list_reply_" + conversation id + "_" + thread ts).
//
// Rows of members, groups and emoji are keyed "<workspace>-<id>", conversations
// "<workspace>-<conversation>" (a shared conversation is one row per workspace), drafts
// "<workspace>-<conversation>-<thread ts or null>". Nothing is caught here.
class DriftMessageDatasource final : public MessageDatasource {
public:
    explicit DriftMessageDatasource(db::AppDatabase &database) : m_database(database) {}

    // ---- the repository's operations on the local kind ----------------------------
    // The newest stored page; the cursor and anchor are not used.
    QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity channel, std::optional<QString> cursor,
                                                        std::optional<QString> anchorTs) override;
    QCoro::Task<> cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page) override;
    QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity channel, std::optional<QString> cursor,
                                                       QString threadTs) override;
    QCoro::Task<> cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page, QString threadTs) override;
    QCoro::Task<TeamDataLoad> loadTeamData(QString userId, QList<MessageChannelEntity> knownConversations) override;
    QCoro::Task<> cacheTeamData(TeamDataToCache data) override;
    QCoro::Task<std::optional<QList<MessageEmojiEntity>>> fetchEmojis(QStringList names, QString teamId) override;
    QCoro::Task<> saveEmojis(QList<MessageEmojiEntity> emojis, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageGroupEntity>>> fetchGroups(QStringList ids, QString teamId) override;
    QCoro::Task<> saveGroups(QList<MessageGroupEntity> groups, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageMemberEntity>>> fetchMembers(QString teamId, QStringList ids) override;
    QCoro::Task<> saveMembers(QList<MessageMemberEntity> members, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageEmojiEntity>>> loadCachedEmojis(QString teamId) override;
    QCoro::Task<std::optional<QList<MessageMemberEntity>>> loadCachedMembers(QString query, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageGroupEntity>>> loadCachedGroups(QString query, QString teamId) override;
    QCoro::Task<> storeDraft(ChatDraftEntity draft) override;
    QCoro::Task<std::optional<ChatDraftEntity>> loadDraft(QString teamId, QString channelId,
                                                          std::optional<QString> threadId) override;

    // ---- the store itself ---------------------------------------------------------

    // An empty page (hasMore false) for a conversation never stored.
    QCoro::Task<MessageFetchResultEntity> readCachedMessages(MessageChannelEntity channel);
    QCoro::Task<> writeCachedMessages(MessageChannelEntity channel, MessageFetchResultEntity page);
    QCoro::Task<MessageFetchResultEntity> readCachedReplies(MessageChannelEntity channel, QString threadTs);
    QCoro::Task<> writeCachedReplies(MessageChannelEntity channel, MessageFetchResultEntity page, QString threadTs);

    // The stored workspaces that have conversations, each with its conversations, its
    // workspace and a signed-in member holding only its id.
    QCoro::Task<QMap<QString, MessageTeamDataEntity>> readTeamData();
    // All rows are built before anything is written; then one batch per table at once.
    QCoro::Task<> saveTeamData(QMap<QString, QList<MessageChannelEntity>> conversations,
                               std::optional<QMap<QString, QList<MessageEmojiEntity>>> emojis,
                               std::optional<QMap<QString, QList<MessageGroupEntity>>> groups,
                               std::optional<QMap<QString, QList<MessageMemberEntity>>> members,
                               QMap<QString, MessageTeamEntity> teams);

    // Rows of the ids that are stored, in the table's order; unknown ids are skipped.
    QCoro::Task<QList<MessageEmojiEntity>> readEmojisByIds(QStringList names, QString teamId);
    QCoro::Task<QList<MessageGroupEntity>> readGroupsByIds(QStringList ids, QString teamId);
    QCoro::Task<QList<MessageMemberEntity>> readMembersByIds(QString teamId, QStringList ids);
    QCoro::Task<> writeEmojis(QList<MessageEmojiEntity> emojis, QString teamId);
    QCoro::Task<> writeGroups(QList<MessageGroupEntity> groups, QString teamId);
    QCoro::Task<> writeMembers(QList<MessageMemberEntity> members, QString teamId);

    QCoro::Task<QList<MessageEmojiEntity>> readTeamEmojis(QString teamId);
    // Members whose display name (groups whose handle) starts with `query`, ASCII letters
    // compared without case; "%" and "_" in the query are plain characters.
    QCoro::Task<QList<MessageMemberEntity>> searchCachedMembers(QString query, QString teamId);
    QCoro::Task<QList<MessageGroupEntity>> searchCachedGroups(QString query, QString teamId);

    // Writes every column, so a draft without a thread or an edited message clears the
    // ones stored before.
    QCoro::Task<> saveDraft(ChatDraftEntity draft);
    QCoro::Task<std::optional<ChatDraftEntity>> readDraft(QString teamId, QString channelId,
                                                          std::optional<QString> threadId);


private:
    db::AppDatabase &m_database;
};

// The row key of a member, group or emoji ("T1-U1"; an absent id is written "null").
QString chatRowKey(const QString &teamId, const std::optional<QString> &id);
// `query` as a LIKE pattern of its prefix with "\" as the escape character.
QString likePrefixPattern(const QString &query);

} // namespace quorin
