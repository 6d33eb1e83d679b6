/*
 * Builds the local message for text written in the composer. buildOutgoingMessage unwraps the
 * attached files, takes the workspace id from the conversation and passes everything to
 * htmlToSlackMessage. That function converts the HTML to rich text and fills in the sender, time,
 * conversation, files and blocks.
 */
#include "app/features/chat/data/format/outgoing_message.h"

#include "app/features/chat/data/format/composer_html.h"
#include "app/features/chat/data/format/workspace_lookups.h"
#include "app/features/chat/data/message_accessors.h"

#include <QJsonObject>
#include <QRandomGenerator>

namespace quorin {

namespace {

// Three capital letters; ids may repeat.
QString randomBlockId()
{
    QString id;
    // bounded(26) yields 0 to 25, so the letters run from A to Z; draws of 0, 25 and 2 give "AZC".
    for (int i = 0; i < 3; ++i)
        id += QChar(u'A' + QRandomGenerator::global()->bounded(26));
    return id;
}

} // namespace

MessageEntity buildOutgoingMessage(const QList<MessageChannelEntity> &channels, const MessageChannelEntity &conversation,
                                   const QList<MessageFileEntity> &files, const QList<MessageGroupEntity> &groups,
                                   const QString &html, const QString &senderId,
                                   const QList<MessageMemberEntity> &members, const std::optional<QString> &ts)
{
    QList<SlackMessageFileEntity> slackFiles;
    for (const MessageFileEntity &file : files)
        slackFiles.append(file.slackMessageFile);
    MessageEntity message;
    message.slackMessage
        = htmlToSlackMessage(conversation, channels, slackFiles, groups, html, ts, members, conversation.teamId, senderId);
    return message;
}

SlackMessageEntity htmlToSlackMessage(const MessageChannelEntity &conversation,
                                      const QList<MessageChannelEntity> &channels,
                                      const QList<SlackMessageFileEntity> &files,
                                      const QList<MessageGroupEntity> &groups, const QString &html,
                                      const std::optional<QString> &ts, const QList<MessageMemberEntity> &members,
                                      const QString &teamId, const QString &senderId)
{
    // The channels, groups and members serve only to resolve mentions typed as text; mention
    // elements in the HTML carry their own ids.
    const ComposerRichText content = composerHtmlToRichText(html, composerMentionLookups(channels, groups, members));
    SlackMessageEntity message;
    message.type = QStringLiteral("message");
    message.user = senderId;
    message.text = content.fallbackText;
    message.team = teamId;
    // A given ts is kept as it is; only a message without one gets the current time.
    message.ts = ts ? *ts : currentMessageTs();
    // A conversation without Slack channel data leaves the message's channel unset.
    message.channel = conversation.slackChannel ? conversation.slackChannel->id : std::nullopt;
    message.files = files;
    // With no rich-text parts, as for the editor's empty document, blocks stays unset instead of
    // becoming an empty list.
    if (!content.blocks.isEmpty()) {
        QList<SlackMessageBlockEntity> blocks;
        // Each group of parts becomes one block with its own id. A paragraph followed by a
        // two-item list gives two blocks, the first with one element and the second with two.
        for (const QJsonArray &parts : content.blocks) {
            SlackMessageBlockEntity block;
            block.type = SlackMessageBlockEntityType::richText;
            block.blockId = randomBlockId();
            QList<QJsonObject> elements;
            for (const QJsonValue &part : parts)
                elements.append(part.toObject());
            block.elements = elements;
            blocks.append(block);
        }
        message.blocks = blocks;
    }
    // Set on every message built here, whether or not the caller supplied a ts.
    message.isLocalTempMessage = true;
    return message;
}

} // namespace quorin
