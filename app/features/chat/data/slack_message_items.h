#pragma once

// The nested records of a Slack message as field codecs, shared by the message and the
// realtime event records. Include from their .cpp files only.

#include "app/features/chat/data/chat_record_codecs.h"
#include "app/features/chat/data/slack_message_block.h"
#include "app/features/chat/data/slack_message_parts.h"

namespace quorin::chat {

using AttachmentItem = RecordItem<SlackMessageAttachmentEntity, slackMessageAttachmentEntityFromJson,
                                  slackMessageAttachmentEntityToJson>;
using ReactionItem = RecordItem<SlackMessageReactionEntity, slackMessageReactionEntityFromJson,
                                slackMessageReactionEntityToJson>;
using FileItem = RecordItem<SlackMessageFileEntity, slackMessageFileEntityFromJson, slackMessageFileEntityToJson>;
using BlockItem = RecordItem<SlackMessageBlockEntity, slackMessageBlockEntityFromJson, slackMessageBlockEntityToJson>;

} // namespace quorin::chat
