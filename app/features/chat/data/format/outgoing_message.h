#pragma once

#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// The composer's HTML as an outgoing Slack message, shown at once as a local temporary
// message: rich_text blocks with mentions resolved against the workspace lists, the
// document's text as fallback, and `ts` (the edited message's) or now.
MessageEntity buildOutgoingMessage(const QList<MessageChannelEntity> &channels, const MessageChannelEntity &conversation,
                                   const QList<MessageFileEntity> &files, const QList<MessageGroupEntity> &groups,
                                   const QString &html, const QString &senderId,
                                   const QList<MessageMemberEntity> &members,
                                   const std::optional<QString> &ts = std::nullopt);
SlackMessageEntity htmlToSlackMessage(const MessageChannelEntity &conversation,
                                      const QList<MessageChannelEntity> &channels,
                                      const QList<SlackMessageFileEntity> &files,
                                      const QList<MessageGroupEntity> &groups, const QString &html,
                                      const std::optional<QString> &ts, const QList<MessageMemberEntity> &members,
                                      const QString &teamId, const QString &senderId);

} // namespace quorin
