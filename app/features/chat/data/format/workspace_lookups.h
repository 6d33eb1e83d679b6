#pragma once

#include "app/features/chat/data/format/composer_html.h"
#include "app/features/chat/data/format/slack_format_lookups.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>

namespace quorin {

// Lookups that scan the workspace lists in order. They refer to the lists, which must
// outlive every use of the lookups.
SlackFormatLookups workspaceFormatLookups(const QList<MessageChannelEntity> &channels,
                                          const QList<MessageEmojiEntity> &emojis,
                                          const QList<MessageGroupEntity> &groups,
                                          const QList<MessageMemberEntity> &members);
ComposerMentionLookups composerMentionLookups(const QList<MessageChannelEntity> &channels,
                                              const QList<MessageGroupEntity> &groups,
                                              const QList<MessageMemberEntity> &members);

} // namespace quorin
