#include "app/features/chat/data/slack_message_datasource.h"

#include "app/core/errors.h"
#include "app/features/chat/data/chat_relay.h"

namespace quorin {

SlackMessageDatasource::SlackMessageDatasource(std::shared_ptr<SlackRequestFrame> frame,
                                               std::shared_ptr<SlackWorkspaceLoader> loader,
                                               std::shared_ptr<SlackMessagePageReader> pages,
                                               std::shared_ptr<SlackMessageWriter> writer)
    : m_frame(std::move(frame)), m_loader(std::move(loader)), m_pages(std::move(pages)), m_writer(std::move(writer))
{
}

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::fetchMessages(MessageChannelEntity channel,
                                                                           std::optional<QString> cursor,
                                                                           std::optional<QString> anchorTs)
{
    auto reading = m_pages->fetchHistory(std::move(channel), std::move(cursor), std::move(anchorTs));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::fetchReplies(MessageChannelEntity channel,
                                                                          std::optional<QString> cursor, QString threadTs)
{
    auto reading = m_pages->fetchSlackReplies(std::move(channel), std::move(cursor), std::move(threadTs));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<MessageFetchResultEntity> SlackMessageDatasource::searchMessages(InboxSearch search)
{
    auto reading = m_pages->searchInboxMessages(std::move(search.conversations), search.before, std::move(search.pageTokens),
                                                std::move(search.searchText), search.after,
                                                std::move(search.channelFilters), std::move(search.dmFilters));
    MessageFetchResultEntity page = co_await reading;
    co_return page;
}

QCoro::Task<TeamDataLoad> SlackMessageDatasource::loadTeamData(QString userId, QList<MessageChannelEntity>)
{
    auto loading = m_loader->fetchTeamData(std::move(userId));
    TeamDataLoad load = co_await loading;
    co_return load;
}

QCoro::Task<std::optional<QList<MessageEmojiEntity>>> SlackMessageDatasource::fetchEmojis(QStringList, QString teamId)
{
    auto reading = m_loader->fetchSlackEmojis(std::move(teamId));
    std::optional<QList<MessageEmojiEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<std::optional<QList<MessageGroupEntity>>> SlackMessageDatasource::fetchGroups(QStringList, QString teamId)
{
    auto reading = m_loader->fetchSlackUserGroups(std::move(teamId));
    std::optional<QList<MessageGroupEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<std::optional<QList<MessageMemberEntity>>> SlackMessageDatasource::fetchMembers(QString teamId, QStringList ids)
{
    auto reading = m_loader->fetchUsersInfo(std::move(teamId), std::move(ids));
    std::optional<QList<MessageMemberEntity>> found = co_await reading;
    co_return found;
}

QCoro::Task<> SlackMessageDatasource::connectRealtime(QString userId)
{
    auto requesting = requestRtmConnection(m_frame->slackAccounts(), std::move(userId));
    co_await requesting;
}

QCoro::Task<QByteArray> SlackMessageDatasource::downloadFile(QString url, QString teamId)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http"))
        || address.host().isEmpty())
        throw FormatError(QStringLiteral("not a file address: ") + url.left(200));
    const SlackAccount account = m_frame->findSlackAccount(teamId);
    // The frame drops the credentials for a host that may not have them.
    auto downloading = m_frame->download(address, slackAuthHeaders(account));
    QByteArray bytes = co_await downloading;
    co_return bytes;
}

QCoro::Task<std::optional<SlackUploadedFile>> SlackMessageDatasource::uploadFile(QString fileName, QByteArray content,
                                                                                QString teamId)
{
    auto uploading = m_writer->uploadFileToSlack(fileName, std::move(content), std::move(teamId));
    const std::optional<QString> fileId = co_await uploading;
    if (!fileId)
        co_return std::nullopt;
    co_return SlackUploadedFile{*fileId, fileName};
}

QCoro::Task<std::optional<MessageEntity>> SlackMessageDatasource::postMessage(MessageChannelEntity channel, bool edit,
                                                                             MessageEntity message,
                                                                             std::optional<QString> threadTs)
{
    auto posting = m_writer->postOrUpdateMessage(std::move(channel), edit, std::move(message), std::move(threadTs));
    std::optional<MessageEntity> posted = co_await posting;
    co_return posted;
}

QCoro::Task<QList<MessageFileEntity>> SlackMessageDatasource::sendFiles(QString channelId, QList<SlackUploadedFile> files,
                                                                        MessageEntity message, QString teamId,
                                                                        std::optional<QString> threadTs)
{
    auto sharing = m_writer->completeFileUpload(std::move(channelId), std::move(files), std::move(message), std::move(teamId),
                                                std::move(threadTs));
    QList<MessageFileEntity> shared = co_await sharing;
    co_return shared;
}

QCoro::Task<bool> SlackMessageDatasource::deleteMessage(QString channelId, QString ts, QString teamId)
{
    auto deleting = m_writer->deleteSlackMessage(std::move(channelId), std::move(ts), std::move(teamId));
    const bool ok = co_await deleting;
    co_return ok;
}

QCoro::Task<bool> SlackMessageDatasource::addReaction(QString channelId, QString name, QString ts, QString teamId)
{
    auto adding = m_writer->addSlackReaction(std::move(channelId), std::move(name), std::move(ts), std::move(teamId));
    const bool ok = co_await adding;
    co_return ok;
}

QCoro::Task<bool> SlackMessageDatasource::removeReaction(QString channelId, QString name, QString ts, QString teamId)
{
    auto removing = m_writer->removeSlackReaction(std::move(channelId), std::move(name), std::move(ts), std::move(teamId));
    const bool ok = co_await removing;
    co_return ok;
}

QCoro::Task<> SlackMessageDatasource::markRead(QString channelId, QString readTs, QString teamId, QString userId)
{
    auto marking = m_writer->markConversationRead(std::move(channelId), std::move(readTs), std::move(teamId),
                                                  std::move(userId));
    co_await marking;
}

QCoro::Task<SlackAccount> SlackMessageDatasource::connectAccount()
{
    auto connecting = m_frame->connectAccount();
    std::optional<SlackAccount> account = co_await connecting;
    if (!account)
        throw StateError(QStringLiteral("No Slack account was connected"));
    co_return std::move(*account);
}

} // namespace quorin
