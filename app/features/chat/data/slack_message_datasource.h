#pragma once

#include "app/features/chat/data/message_datasource.h"
#include "app/features/chat/data/slack_message_pages.h"

#include <memory>

namespace quorin {

// Slack as a chat data source: workspace loading, pages, writes and the relay, over the
// connected Slack accounts.
class SlackMessageDatasource final : public MessageDatasource {
public:
    SlackMessageDatasource(std::shared_ptr<SlackRequestFrame> frame, std::shared_ptr<SlackWorkspaceLoader> loader,
                           std::shared_ptr<SlackMessagePageReader> pages, std::shared_ptr<SlackMessageWriter> writer);

    QCoro::Task<MessageFetchResultEntity> fetchMessages(MessageChannelEntity channel, std::optional<QString> cursor,
                                                        std::optional<QString> anchorTs) override;
    QCoro::Task<MessageFetchResultEntity> fetchReplies(MessageChannelEntity channel, std::optional<QString> cursor,
                                                       QString threadTs) override;
    QCoro::Task<MessageFetchResultEntity> searchMessages(InboxSearch search) override;
    // Every connected workspace; one that fails is reported in the answer's failures.
    QCoro::Task<TeamDataLoad> loadTeamData(QString userId, QList<MessageChannelEntity> knownConversations) override;
    // The workspace's whole custom emoji list and user groups; the names and ids are not
    // used to narrow them.
    QCoro::Task<std::optional<QList<MessageEmojiEntity>>> fetchEmojis(QStringList names, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageGroupEntity>>> fetchGroups(QStringList ids, QString teamId) override;
    QCoro::Task<std::optional<QList<MessageMemberEntity>>> fetchMembers(QString teamId, QStringList ids) override;
    QCoro::Task<> connectRealtime(QString userId) override;
    QCoro::Task<std::optional<SlackUploadedFile>> uploadFile(QString fileName, QByteArray content, QString teamId) override;
    // With the workspace account's credentials only where they may go (Slack's own https
    // hosts); any other host gets the request without them. Throws FormatError for an
    // address that is not http or https.
    QCoro::Task<QByteArray> downloadFile(QString url, QString teamId) override;
    QCoro::Task<std::optional<MessageEntity>> postMessage(MessageChannelEntity channel, bool edit, MessageEntity message,
                                                          std::optional<QString> threadTs) override;
    QCoro::Task<QList<MessageFileEntity>> sendFiles(QString channelId, QList<SlackUploadedFile> files, MessageEntity message,
                                                    QString teamId, std::optional<QString> threadTs) override;
    QCoro::Task<bool> deleteMessage(QString channelId, QString ts, QString teamId) override;
    QCoro::Task<bool> addReaction(QString channelId, QString name, QString ts, QString teamId) override;
    QCoro::Task<bool> removeReaction(QString channelId, QString name, QString ts, QString teamId) override;
    QCoro::Task<> markRead(QString channelId, QString readTs, QString teamId, QString userId) override;
    // The accounts feature's Slack sign-in. Throws when it fails, cannot run here or ends
    // without an account.
    QCoro::Task<SlackAccount> connectAccount() override;

private:
    std::shared_ptr<SlackRequestFrame> m_frame;
    std::shared_ptr<SlackWorkspaceLoader> m_loader;
    std::shared_ptr<SlackMessagePageReader> m_pages;
    std::shared_ptr<SlackMessageWriter> m_writer;
};

} // namespace quorin
