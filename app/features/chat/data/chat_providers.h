#pragma once

#include "app/core/state/provider.h"
#include "app/features/chat/data/slack_workspace_loader.h"

#include <QPointer>

#include <memory>

namespace quorin {

namespace backend {
class BackendClient;
}

// The read state of conversations in the backend's "message_unread" and
// "message_channel_last" tables. Channel ids go in bounded chunks.
class BackendReadStateSource final : public ChatReadStateSource {
public:
    explicit BackendReadStateSource(QPointer<backend::BackendClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QList<MessageUnreadEntity>> unreadRows(QString userId, QString teamId, QStringList channelIds) override;
    QCoro::Task<QList<MessageChannelLastEntity>> lastMessageRows(QString teamId, QStringList channelIds) override;

private:
    QPointer<backend::BackendClient> m_client;
};

// "slackWorkspaceLoaderProvider": the Slack workspace loading of every container, over the
// container's Slack accounts and backend client.
extern const state::Provider<std::shared_ptr<SlackWorkspaceLoader>> slackWorkspaceLoaderProvider;

} // namespace quorin
