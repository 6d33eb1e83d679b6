#pragma once

#include "app/features/chat/data/format/slack_format_lookups.h"
#include "app/features/chat/data/slack_message_entity.h"
#include "app/features/chat/data/slack_workspace_entities.h"

#include <QList>
#include <QString>

namespace quorin {

// The border of an attachment that brings no colour of its own; the screens pass their
// theme's surface-variant colour.
// 0xAARRGGBB.
inline constexpr quint32 kDefaultAttachmentBorder = 0xFFE1E1E6;

// A Slack message as the HTML of the message view (mentions, emoji, links, quotes, lists,
// blocks, attachment boxes, system notices), or with `forEditing` the HTML the composer
// edits: no notices, headers, sections, images, videos or attachments, mentions as
// paragraphs. `conversation` needs its Slack record.
QString messageToHtml(const MessageEntity &message, const MessageChannelEntity &conversation,
                      const QList<MessageChannelEntity> &channels, const QList<MessageEmojiEntity> &emojis,
                      bool forEditing, const QList<MessageGroupEntity> &groups,
                      const QList<MessageMemberEntity> &members, quint32 attachmentBorder = kDefaultAttachmentBorder);
QString slackMessageToHtml(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                           const QList<MessageChannelEntity> &channels, const QList<MessageEmojiEntity> &emojis,
                           bool forEditing, const QList<MessageGroupEntity> &groups,
                           const QList<MessageMemberEntity> &members, quint32 attachmentBorder = kDefaultAttachmentBorder);
QString blocksToHtml(const QList<SlackMessageBlockEntity> &blocks, const SlackFormatLookups &lookups, bool forEditing);
// Without leading and trailing "<br/>", however many.
QString stripOuterLineBreaks(QString html);

} // namespace quorin
