#pragma once

#include "app/features/chat/data/format/slack_format_lookups.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>
#include <QString>

namespace quorin {

// Whether the message mentions the member myId: by a user mention, a user group the member
// belongs to, or a broadcast; in its blocks when it has any, else in its text.
bool isMentioningMe(const MessageEntity &message, const QList<MessageGroupEntity> &groups,
                    const QList<MessageMemberEntity> &members, const QString &myId);

// The message as plain text with light markdown: its text (or notice), blocks,
// attachments and file names, in that order; not trimmed. Entities stay as Slack wrote them.
QString messagePlainText(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                         const QList<MessageChannelEntity> &conversations, const QList<MessageGroupEntity> &groups,
                         const QList<MessageMemberEntity> &members);
// The same with the workspace's names found through `lookups` (which know no custom emoji).
QString messagePlainText(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                         const SlackFormatLookups &lookups);
// The same with every HTML character reference decoded ("&amp;" → "&").
QString messagePlainTextUnescaped(const MessageEntity &message, const MessageChannelEntity &conversation,
                                  const QList<MessageChannelEntity> &conversations,
                                  const QList<MessageGroupEntity> &groups, const QList<MessageMemberEntity> &members);
// Layout blocks as plain text, trimmed.
QString blocksToPlainText(const QList<SlackMessageBlockEntity> &blocks, const SlackFormatLookups &lookups);

// Decodes HTML character references: named ones ending in ";" and numeric ones.
QString decodeCharacterReferences(const QString &text);

} // namespace quorin
