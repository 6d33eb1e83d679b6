#include "app/features/chat/data/format/referenced_ids.h"

#include "app/core/formatting.h"
#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_text_patterns_p.h"
#include "app/features/chat/data/slack_message_block.h"

#include <QJsonObject>

namespace quorin {

using namespace slack_markup;

namespace {

QString requiredText(const QJsonObject &element, const QString &key)
{
    const std::optional<QString> text = textField(element, key);
    if (!text)
        throw ReadError(QStringLiteral("\"%1\" is missing").arg(key).toStdString());
    return *text;
}

} // namespace

void ReferencedIds::append(const ReferencedIds &other)
{
    userIds += other.userIds;
    groupIds += other.groupIds;
    emojiIds += other.emojiIds;
}

void ReferencedIds::removeRepeats()
{
    distinctBy(userIds);
    distinctBy(groupIds);
    distinctBy(emojiIds);
}

ReferencedIds collectMrkdwnIds(const QString &text, const QList<ReactionIds> &reactions)
{
    ReferencedIds ids;
    QRegularExpressionMatchIterator matches = slack_text::tokenPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (slack_text::has(match, 1))
            ids.userIds.append(match.captured(1));
        else if (slack_text::has(match, 7))
            ids.emojiIds.append(match.captured(7));
    }
    for (const ReactionIds &reaction : reactions) {
        if (reaction.name)
            ids.emojiIds.append(*reaction.name);
        ids.userIds += reaction.users;
    }
    return ids;
}

ReferencedIds collectRichTextLeafIds(const QJsonValue &value, const QList<ReactionIds> &reactions)
{
    const QJsonObject element = objectOf(value);
    const std::optional<QString> type = textField(element, QStringLiteral("type"));
    ReferencedIds ids;
    if (type == QStringLiteral("emoji"))
        ids.emojiIds.append(requiredText(element, QStringLiteral("name")));
    else if (type == QStringLiteral("user"))
        ids.userIds.append(requiredText(element, QStringLiteral("user_id")));
    else if (type == QStringLiteral("usergroup"))
        ids.groupIds.append(requiredText(element, QStringLiteral("usergroup_id")));
    else if (type == QStringLiteral("date"))
        ids = collectMrkdwnIds(textField(element, QStringLiteral("fallback")).value_or(QString()), reactions);
    else
        ids = collectMrkdwnIds(QString(), reactions);
    return ids;
}

ReferencedIds collectBlockIds(const QJsonArray &elements, const QList<ReactionIds> &reactions)
{
    const QString kElements = QStringLiteral("elements");
    ReferencedIds ids;
    for (const QJsonValue &value : elements) {
        try {
            const QJsonObject element = objectOf(value);
            const std::optional<QString> type = textField(element, QStringLiteral("type"));
            if (type == QStringLiteral("rich_text_list")) {
                for (const QJsonValue &item : arrayField(element, kElements).value_or(QJsonArray())) {
                    for (const QJsonValue &inlineValue : arrayField(objectOf(item), kElements).value_or(QJsonArray())) {
                        // Inline elements of an item are leaves; one that nests is no element.
                        if (inlineValue.isObject() && arrayField(inlineValue.toObject(), kElements))
                            throw ReadError("an inline element of a list item holds \"elements\"");
                        ids.append(collectRichTextLeafIds(inlineValue, reactions));
                    }
                }
            } else if (type == QStringLiteral("rich_text_quote") || type == QStringLiteral("rich_text_preformatted")) {
                ids.append(collectBlockIds(arrayField(element, kElements).value_or(QJsonArray()), reactions));
            } else if (const std::optional<QJsonArray> nested = arrayField(element, kElements)) {
                ids.append(collectBlockIds(*nested, reactions));
            } else {
                ids.append(collectRichTextLeafIds(element, reactions));
            }
        } catch (const std::exception &error) {
            logElementError(error);
        }
    }
    return ids;
}

ReferencedIds collectLayoutBlockIds(const QList<SlackMessageBlockEntity> &blocks, const QList<ReactionIds> &reactions)
{
    ReferencedIds ids;
    for (const SlackMessageBlockEntity &block : blocks) {
        if (!block.type)
            continue;
        switch (*block.type) {
        case SlackMessageBlockEntityType::richText:
        case SlackMessageBlockEntityType::context: {
            QJsonArray parts;
            for (const QJsonObject &part : block.elements.value_or(QList<QJsonObject>()))
                parts.append(part);
            ids.append(collectBlockIds(parts, reactions));
            break;
        }
        case SlackMessageBlockEntityType::header:
        case SlackMessageBlockEntityType::section:
            ids.append(collectMrkdwnIds(block.text ? block.text->text.value_or(QString()) : QString(), reactions));
            break;
        default:
            break;
        }
    }
    return ids;
}

std::optional<ReferencedIds> collectReferencedIds(const SlackMessageEntity &message)
{
    if (!message.user)
        return std::nullopt;
    QList<ReactionIds> reactions;
    for (const SlackMessageReactionEntity &reaction : message.reactions.value_or(QList<SlackMessageReactionEntity>()))
        reactions.append(ReactionIds{reaction.name, reaction.users.value_or(QStringList())});

    ReferencedIds ids;
    ids.userIds.append(*message.user);
    if ((!message.blocks || message.blocks->isEmpty()) && message.text)
        ids.append(collectMrkdwnIds(*message.text, reactions));
    ids.append(collectLayoutBlockIds(message.blocks.value_or(QList<SlackMessageBlockEntity>()), reactions));
    for (const SlackMessageAttachmentEntity &attachment :
         message.attachments.value_or(QList<SlackMessageAttachmentEntity>())) {
        for (const std::optional<QString> &text : {attachment.pretext, attachment.title, attachment.text})
            ids.append(collectMrkdwnIds(text.value_or(QString()), reactions));
        QList<SlackMessageBlockEntity> blocks;
        for (const QJsonValue &block : attachment.blocks.value_or(QJsonArray())) {
            try {
                blocks.append(slackMessageBlockEntityFromJson(block.toObject()));
            } catch (const std::exception &error) {
                // One unreadable block of an attachment loses that block, not the page.
                logElementError(error);
            }
        }
        ids.append(collectLayoutBlockIds(blocks, reactions));
        for (const QJsonValue &field : attachment.fields.value_or(QJsonArray())) {
            ids.append(collectMrkdwnIds(field.toObject().value(QLatin1String("title")).toString(), reactions));
            ids.append(collectMrkdwnIds(field.toObject().value(QLatin1String("value")).toString(), reactions));
        }
    }
    for (const ReactionIds &reaction : reactions)
        if (reaction.name)
            ids.emojiIds.append(*reaction.name);
    ids.removeRepeats();
    return ids;
}

std::optional<ReferencedIds> collectMessageReferencedIds(const MessageEntity &message)
{
    return collectReferencedIds(message.slackMessage);
}

} // namespace quorin
