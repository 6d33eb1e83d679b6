/*
 * Declares the asynchronous interface that chat data sources share, together with the two argument
 * bundles for searching and for caching workspace data. The operations are virtual but not pure,
 * so a source may leave some out and still be instantiated. An override must repeat the signature
 * exactly; marking it `override` lets the compiler catch a mismatch that would otherwise leave the
 * throwing default in place. Arguments are taken by value because a coroutine keeps its parameters
 * in its own frame, where they outlive a suspension even when the caller's objects are gone.
 */
#pragma once

#include "app/features/chat/data/message_pages.h"
#include "app/features/chat/data/slack_workspace_loader.h"
#include "app/features/chat/data/slack_message_writes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace quorin {

// What the inbox search asks of every remote source.
struct InboxSearch {
    QList<MessageChannelEntity> conversations;
    std::optional<QDate> before;
    // The values here are plain strings, while nextPageTokens in a result page may hold none for a
    // key. Such entries have to be dropped or converted before a page's tokens can be passed on to
    // the next search.
    std::optional<QMap<QString, QString>> pageTokens;
    QString searchText;
    std::optional<QDate> after;
    QMap<QString, QString> channelFilters;
    QMap<QString, QString> dmFilters;
};

// Workspace data to keep, by workspace id.
struct TeamDataToCache {
    QMap<QString, QList<MessageChannelEntity>> conversations;
    // For emojis, groups and members, an unset map is distinct from an empty one, so a caller can
    // leave a kind out. Conversations and teams have no unset state and can only be empty.
    std::optional<QMap<QString, QList<MessageEmojiEntity>>> emojis;
    std::optional<QMap<QString, QList<MessageGroupEntity>>> groups;
    std::optional<QMap<QString, QList<MessageMemberEntity>>> members;
    QMap<QString, MessageTeamEntity> teams;
};

// One chat data source: the local store or a chat service. Each answers the operations
// the repository routes to its kind; the others throw.
class MessageDatasource {
public:
    // Virtual so that deleting a concrete source through a MessageDatasource pointer also runs the
    // derived destructor.
    virtual ~MessageDatasource() = default;

    // `cursor` corresponds to the nextCursor of an earlier page of the same conversation.
    virtual QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity channel, std::optional<QString> cursor,
                                                                std::optional<QString> anchorTs);
    virtual QCoro::Task<> cacheMessages(MessageChannelEntity channel, MessageFetchResultEntity page);
    virtual QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity channel, std::optional<QString> cursor,
                                                               QString threadTs);
    virtual QCoro::Task<> cacheReplies(MessageChannelEntity channel, MessageFetchResultEntity page, QString threadTs);
    virtual QCoro::Task<MessageFetchResultEntity> searchMessages(InboxSearch search);
    virtual QCoro::Task<TeamDataLoad> loadTeamData(QString userId, QList<MessageChannelEntity> knownConversations);
    virtual QCoro::Task<> cacheTeamData(TeamDataToCache data);
    virtual QCoro::Task<std::optional<QList<MessageEmojiEntity>>> fetchEmojis(QStringList names, QString teamId);
    virtual QCoro::Task<> saveEmojis(QList<MessageEmojiEntity> emojis, QString teamId);
    virtual QCoro::Task<std::optional<QList<MessageGroupEntity>>> fetchGroups(QStringList ids, QString teamId);
    virtual QCoro::Task<> saveGroups(QList<MessageGroupEntity> groups, QString teamId);
    virtual QCoro::Task<std::optional<QList<MessageMemberEntity>>> fetchMembers(QString teamId, QStringList ids);
    virtual QCoro::Task<> saveMembers(QList<MessageMemberEntity> members, QString teamId);
    virtual QCoro::Task<std::optional<QList<MessageEmojiEntity>>> loadCachedEmojis(QString teamId);
    // Both arguments are QString, with the query first, so swapping them still compiles.
    // fetchMembers, in contrast, takes the workspace id first.
    virtual QCoro::Task<std::optional<QList<MessageMemberEntity>>> loadCachedMembers(QString query, QString teamId);
    virtual QCoro::Task<std::optional<QList<MessageGroupEntity>>> loadCachedGroups(QString query, QString teamId);
    virtual QCoro::Task<> storeDraft(ChatDraftEntity draft);
    // Takes the same three keys from which chatDraftId builds a draft's id; no threadId means the
    // draft of the conversation itself.
    virtual QCoro::Task<std::optional<ChatDraftEntity>> loadDraft(QString teamId, QString channelId,
                                                                  std::optional<QString> threadId);
    virtual QCoro::Task<> connectRealtime(QString userId);
    // The uploaded file; none when the service did not accept the upload.
    virtual QCoro::Task<std::optional<SlackUploadedFile>> uploadFile(QString fileName, QByteArray content, QString teamId);
    // The bytes of a workspace's file at `url` (an http or https address).
    virtual QCoro::Task<QByteArray> downloadFile(QString url, QString teamId);
    virtual QCoro::Task<std::optional<MessageEntity>> postMessage(MessageChannelEntity channel, bool edit,
                                                                  MessageEntity message, std::optional<QString> threadTs);
    // Takes files that uploadFile has already returned, so uploads come first. The list holds
    // plain values, so an upload that gave none must be left out.
    virtual QCoro::Task<QList<MessageFileEntity>> sendFiles(QString channelId, QList<SlackUploadedFile> files,
                                                            MessageEntity message, QString teamId,
                                                            std::optional<QString> threadTs);
    virtual QCoro::Task<bool> deleteMessage(QString channelId, QString ts, QString teamId);
    virtual QCoro::Task<bool> addReaction(QString channelId, QString name, QString ts, QString teamId);
    virtual QCoro::Task<bool> removeReaction(QString channelId, QString name, QString ts, QString teamId);
    // `readTs`: the exact Slack ts of the newest message the user has seen.
    virtual QCoro::Task<> markRead(QString channelId, QString readTs, QString teamId, QString userId);
    // The result is not optional, so a source has no empty account to return and reports failure
    // by throwing.
    virtual QCoro::Task<SlackAccount> connectAccount();
};

} // namespace quorin
