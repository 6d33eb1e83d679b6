/*
 * Gives each operation of the chat data source a default body that fails with StateError, so a
 * concrete source has to override just the operations it supports. A body calls notHere and then
 * holds a co_return that is not reached. That statement still matters: it makes the function a
 * coroutine, so the error is kept in the returned task and reaches the caller when the task is
 * awaited, not during the call. A caller that drops the task without awaiting it does not see the
 * error.
 */
#include "app/features/chat/data/message_datasource.h"

#include "app/core/errors.h"

namespace quorin {

namespace {
// The operation name goes into the text as it stands: "fetchMessages" gives "This chat data source
// does not fetchMessages". It must be a Latin-1, null-terminated string. Since control does not
// come back from here, the value after a call is never used as a result.
[[noreturn]] void notHere(const char *operation)
{
    throw StateError(QStringLiteral("This chat data source does not %1").arg(QLatin1String(operation)));
}
} // namespace

QCoro::Task<MessageFetchResultEntity> MessageDatasource::fetchMessages(MessageChannelEntity, std::optional<QString>, std::optional<QString>)
{
    notHere("fetchMessages");
    co_return {};
}

QCoro::Task<> MessageDatasource::cacheMessages(MessageChannelEntity, MessageFetchResultEntity)
{
    // The name is typed by hand and not tied to the method, so renaming a method means changing
    // this text too, or the error names the old operation.
    notHere("cacheMessages");
    co_return;
}

QCoro::Task<MessageFetchResultEntity> MessageDatasource::fetchReplies(MessageChannelEntity, std::optional<QString>, QString)
{
    notHere("fetchReplies");
    co_return {};
}

QCoro::Task<> MessageDatasource::cacheReplies(MessageChannelEntity, MessageFetchResultEntity, QString)
{
    notHere("cacheReplies");
    co_return;
}

QCoro::Task<MessageFetchResultEntity> MessageDatasource::searchMessages(InboxSearch)
{
    notHere("searchMessages");
    co_return {};
}

QCoro::Task<TeamDataLoad> MessageDatasource::loadTeamData(QString, QList<MessageChannelEntity>)
{
    notHere("loadTeamData");
    co_return {};
}

QCoro::Task<> MessageDatasource::cacheTeamData(TeamDataToCache)
{
    notHere("cacheTeamData");
    co_return;
}

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> MessageDatasource::fetchEmojis(QStringList, QString)
{
    notHere("fetchEmojis");
    // Not reached, so an unsupported lookup is not mistaken for the "none" that an override may
    // return.
    co_return {};
}

QCoro::Task<> MessageDatasource::saveEmojis(QList<MessageEmojiEntity>, QString)
{
    notHere("saveEmojis");
    co_return;
}

QCoro::Task<std::optional<QList<MessageGroupEntity>>> MessageDatasource::fetchGroups(QStringList, QString)
{
    notHere("fetchGroups");
    co_return {};
}

QCoro::Task<> MessageDatasource::saveGroups(QList<MessageGroupEntity>, QString)
{
    notHere("saveGroups");
    co_return;
}

QCoro::Task<std::optional<QList<MessageMemberEntity>>> MessageDatasource::fetchMembers(QString, QStringList)
{
    notHere("fetchMembers");
    co_return {};
}

QCoro::Task<> MessageDatasource::saveMembers(QList<MessageMemberEntity>, QString)
{
    notHere("saveMembers");
    co_return;
}

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> MessageDatasource::loadCachedEmojis(QString)
{
    notHere("loadCachedEmojis");
    co_return {};
}

QCoro::Task<std::optional<QList<MessageMemberEntity>>> MessageDatasource::loadCachedMembers(QString, QString)
{
    notHere("loadCachedMembers");
    co_return {};
}

QCoro::Task<std::optional<QList<MessageGroupEntity>>> MessageDatasource::loadCachedGroups(QString, QString)
{
    notHere("loadCachedGroups");
    co_return {};
}

QCoro::Task<> MessageDatasource::storeDraft(ChatDraftEntity)
{
    notHere("storeDraft");
    co_return;
}

QCoro::Task<std::optional<ChatDraftEntity>> MessageDatasource::loadDraft(QString, QString, std::optional<QString>)
{
    notHere("loadDraft");
    co_return {};
}

QCoro::Task<> MessageDatasource::connectRealtime(QString)
{
    notHere("connectRealtime");
    co_return;
}

QCoro::Task<QByteArray> MessageDatasource::downloadFile(QString, QString)
{
    notHere("downloadFile");
    co_return {};
}

QCoro::Task<std::optional<SlackUploadedFile>> MessageDatasource::uploadFile(QString, QByteArray, QString)
{
    notHere("uploadFile");
    co_return {};
}

QCoro::Task<std::optional<MessageEntity>> MessageDatasource::postMessage(MessageChannelEntity, bool, MessageEntity, std::optional<QString>)
{
    notHere("postMessage");
    co_return {};
}

QCoro::Task<QList<MessageFileEntity>> MessageDatasource::sendFiles(QString, QList<SlackUploadedFile>, MessageEntity, QString, std::optional<QString>)
{
    notHere("sendFiles");
    co_return {};
}

QCoro::Task<bool> MessageDatasource::deleteMessage(QString, QString, QString)
{
    notHere("deleteMessage");
    // The braces would mean false, but the throw comes first: a false result can come only from an
    // override, and an unsupported operation shows as an error.
    co_return {};
}

QCoro::Task<bool> MessageDatasource::addReaction(QString, QString, QString, QString)
{
    notHere("addReaction");
    co_return {};
}

QCoro::Task<bool> MessageDatasource::removeReaction(QString, QString, QString, QString)
{
    notHere("removeReaction");
    co_return {};
}

QCoro::Task<> MessageDatasource::markRead(QString, QString, QString, QString)
{
    notHere("markRead");
    co_return;
}

QCoro::Task<SlackAccount> MessageDatasource::connectAccount()
{
    notHere("connectAccount");
    // Needs SlackAccount to be default constructible, although the value is not delivered.
    co_return {};
}

} // namespace quorin
