#pragma once

#include "app/core/state/provider.h"
#include "app/features/chat/data/demo_message_datasource.h"
#include "app/features/chat/data/drift_message_datasource.h"
#include "app/features/chat/data/message_repository.h"
#include "app/features/chat/data/slack_message_datasource.h"
#include "app/features/chat/data/slack_message_pages.h"
#include "app/features/chat/data/slack_message_writes.h"
#include "app/features/chat/data/slack_workspace_loader.h"

#include <QPointer>

#include <memory>

namespace quorin {

namespace backend {
class BackendClient;
}

// The read state of conversations in the backend's "message_unread" and
// "message_channel_last" tables. Channel ids go in bounded chunks.
class BackendReadStateSource final : public ChatReadStateSource, public ChatReadStateWriter {
public:
    explicit BackendReadStateSource(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QList<MessageUnreadEntity>> unreadRows(QString userId, QString teamId, QStringList channelIds) override;
    QCoro::Task<QList<MessageChannelLastEntity>> lastMessageRows(QString teamId, QStringList channelIds) override;
    QCoro::Task<> upsertUnread(MessageUnreadEntity row) override;

private:
    QPointer<backend::BackendClient> m_client;
};

// Where the backend's membership rows ("message_member_info") go.
class ChatMemberInfoWriter {
public:
    virtual ~ChatMemberInfoWriter() = default;
    // Inserts the rows of `encodedRows` (one JSON array of rows, every row with the same
    // keys) or merges each into the row with its id, in one request. Throws what the
    // request throws.
    virtual QCoro::Task<> upsertMemberInfo(QByteArray encodedRows) = 0;
};

class BackendMemberInfoTable final : public ChatMemberInfoWriter {
public:
    explicit BackendMemberInfoTable(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}
    QCoro::Task<> upsertMemberInfo(QByteArray encodedRows) override;

private:
    QPointer<backend::BackendClient> m_client;
};

// "chatMemberInfoWriterProvider": the membership rows of the container's backend client.
extern const state::Provider<std::shared_ptr<ChatMemberInfoWriter>> chatMemberInfoWriterProvider;

// "slackWorkspaceLoaderProvider": the Slack workspace loading of every container, over the
// container's Slack accounts and backend client.
extern const state::Provider<std::shared_ptr<SlackWorkspaceLoader>> slackWorkspaceLoaderProvider;
// "slackMessagePageReaderProvider" and "slackMessageWriterProvider": history and reply
// pages, and the writes, over the same accounts.
extern const state::Provider<std::shared_ptr<SlackMessagePageReader>> slackMessagePageReaderProvider;
extern const state::Provider<std::shared_ptr<SlackMessageWriter>> slackMessageWriterProvider;
// "slackMessageDatasourceProvider" and "driftMessageDatasourceProvider": Slack over the
// three above, and the local store on the application's database.
extern const state::Provider<std::shared_ptr<SlackMessageDatasource>> slackMessageDatasourceProvider;
extern const state::Provider<std::shared_ptr<DriftMessageDatasource>> driftMessageDatasourceProvider;
// "demoMessageDatasourceProvider": the signed-out sample workspace of the container.
extern const state::Provider<std::shared_ptr<DemoMessageDatasource>> demoMessageDatasourceProvider;
// "messageRepositoryProvider": the repository over Slack and the local store (signed out:
// over the sample workspace).
extern const state::Provider<std::shared_ptr<MessageRepository>> messageRepositoryProvider;

// The signed-in user's id as the backend knows it; empty when nobody is signed in.
QString chatSignedInUserId(state::ProviderContainer &container);

} // namespace quorin
