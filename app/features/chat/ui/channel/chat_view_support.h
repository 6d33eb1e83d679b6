#pragma once

#include "app/features/chat/data/slack_workspace_entities.h"
#include "app/features/chat/ui/composer/message_composer.h"
#include "app/ui/network_image_view.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {
class ChatWorkspaceCache;
namespace state {
class ProviderContainer;
}
} // namespace quorin

namespace quorin::chat_ui {

// The credentials of the workspace's connected account for its own hosts; none without
// one (the sample workspace has none).
std::optional<ui::ImageCredentials> workspaceCredentials(state::ProviderContainer &providers, const QString &teamId);

// The mentions to offer for `query`: broadcasts in a channel, then members not deleted and
// user groups with members whose names begin with it, ignoring case.
QList<MentionCandidate> mentionCandidates(const ChatWorkspaceCache &cache, const MessageChannelEntity &conversation,
                                          const QString &query);

// Every conversation the container's list knows, for mentions of conversations.
QList<MessageChannelEntity> knownConversations(state::ProviderContainer &providers);

// Whether `userId` is among those who reacted `name` to the message.
bool reactedBy(const MessageEntity &message, const QString &name, const QString &userId);

} // namespace quorin::chat_ui
