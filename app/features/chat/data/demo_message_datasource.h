#pragma once

#include "app/features/chat/data/message_datasource.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorin {

// The signed-out workspace: the sample files under "assets/mock/chat/" read once, then
// held in memory for the session, so what the user sends, deletes or reacts to stays
// while the program runs and nothing reaches Slack or the local store. It stands for both
// the local and the Slack source of the repository.
class DemoMessageDatasource final : public MessageDatasource {
public:
    static constexpr char kTeamId[] = "T0DEMO";
    // Messages of a page: the size Slack's pages have.
    static constexpr int kPageSize = 40;
    // The longest message text Slack takes.
    static constexpr int kMaxTextLength = 40000;

    // `accounts` connects a real account when asked (the sample workspace has none).
    explicit DemoMessageDatasource(std::shared_ptr<MessageDatasource> accounts = nullptr) : m_accounts(std::move(accounts)) {}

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
    QCoro::Task<> connectRealtime(QString userId) override;
    QCoro::Task<QByteArray> downloadFile(QString url, QString teamId) override;
    QCoro::Task<std::optional<MessageEntity>> postMessage(MessageChannelEntity channel, bool edit, MessageEntity message,
                                                          std::optional<QString> threadTs) override;
    // Uploads are kept for the session; an empty file is refused, as Slack refuses one.
    QCoro::Task<std::optional<SlackUploadedFile>> uploadFile(QString fileName, QByteArray content, QString teamId) override;
    QCoro::Task<QList<MessageFileEntity>> sendFiles(QString channelId, QList<SlackUploadedFile> files, MessageEntity message,
                                                    QString teamId, std::optional<QString> threadTs) override;
    QCoro::Task<bool> deleteMessage(QString channelId, QString ts, QString teamId) override;
    QCoro::Task<bool> addReaction(QString channelId, QString name, QString ts, QString teamId) override;
    QCoro::Task<bool> removeReaction(QString channelId, QString name, QString ts, QString teamId) override;
    QCoro::Task<> markRead(QString channelId, QString readTs, QString teamId, QString userId) override;
    QCoro::Task<SlackAccount> connectAccount() override;

    // A message of someone else arriving in a conversation (what a realtime event would
    // carry), kept like the others.
    void addIncoming(const QString &channelId, const MessageEntity &message);

private:
    struct Conversation {
        MessageChannelEntity channel;
        // Newest first, as a history page lists them.
        QList<MessageEntity> messages;
        bool loaded = false;
    };
    QCoro::Task<> ensureWorkspace();
    QCoro::Task<bool> changeReaction(QString channelId, QString name, QString ts, bool add);
    QCoro::Task<Conversation *> conversation(QString channelId);
    QCoro::Task<QList<MessageEntity> *> thread(QString channelId, QString threadTs);
    MessageEntity *findMessage(const QString &channelId, const QString &ts);

    std::shared_ptr<MessageDatasource> m_accounts;
    bool m_loaded = false;
    MessageTeamDataEntity m_team;
    QHash<QString, Conversation> m_conversations;
    // Oldest first, the parent at the head, as Slack lists a thread.
    QHash<QString, QList<MessageEntity>> m_threads;
    QHash<QString, ChatDraftEntity> m_drafts;
    struct Upload {
        QString name;
        qint64 size = 0;
        QString contentType;
    };
    QHash<QString, Upload> m_uploads;
    int m_uploadCount = 0;
};

// The demo messages' ts for a moment of the present: their times are written against a
// past reference that the screens move to now, so a message sent now gets the ts that
// shows as now.
QString demoTsForNow();

} // namespace quorin
