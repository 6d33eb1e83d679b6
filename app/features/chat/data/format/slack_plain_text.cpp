#include "app/features/chat/data/format/slack_plain_text.h"

#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_mrkdwn.h"
#include "app/features/chat/data/format/slack_rich_text.h"
#include "app/features/chat/data/format/system_lines_p.h"
#include "app/features/chat/data/format/workspace_lookups.h"
#include "app/features/chat/data/message_accessors.h"
#include "app/features/chat/data/slack_message_block.h"

#include "app/core/html/bounded_html.h"

#include <QJsonArray>

#include <cctype>

namespace quorin {

namespace {

const MessageGroupEntity *groupWithId(const QList<MessageGroupEntity> &groups, const std::optional<QString> &id)
{
    for (const MessageGroupEntity &group : groups)
        if (group.slackGroup.id == id)
            return &group;
    return nullptr;
}

bool groupHasMember(const MessageGroupEntity &group, const QString &myId)
{
    return group.slackGroup.users && group.slackGroup.users->contains(myId);
}

bool blocksMentionMe(const QList<MessageBlockEntity> &blocks, const QList<MessageGroupEntity> &groups,
                     const QList<MessageMemberEntity> &members, const QString &myId)
{
    for (const MessageBlockEntity &block : blocks) {
        if (blockType(block) != MessageBlockEntityType::richText)
            continue;
        try {
            for (const MessageRichTextEntity &part : block.elements()) {
                for (const MessageRichTextElementEntity &element : part.elements()) {
                    const SlackMessageBlockRichTextElementEntity &slack = element.slackRichTextElement;
                    switch (elementType(element).value_or(MessageBlockRichTextElementEntityType::text)) {
                    case MessageBlockRichTextElementEntityType::user:
                        for (const MessageMemberEntity &member : members)
                            if (member.slackMember.id == slack.userId) {
                                if (member.slackMember.id == myId)
                                    return true;
                                break;
                            }
                        break;
                    case MessageBlockRichTextElementEntityType::usergroup:
                        if (const MessageGroupEntity *group = groupWithId(groups, slack.usergroupId);
                            group && groupHasMember(*group, myId))
                            return true;
                        break;
                    case MessageBlockRichTextElementEntityType::broadcast:
                        return true;
                    default:
                        break;
                    }
                }
            }
        } catch (const std::exception &error) {
            slack_markup::logElementError(error);
        }
    }
    return false;
}

QString namedReference(const QString &name)
{
    static const QHash<QString, QString> kCommon{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    if (const auto common = kCommon.constFind(name); common != kCommon.cend())
        return *common;
    // Any other of HTML's named references, as the HTML parser reads it inside a text area
    // (where references are decoded and nothing else is markup).
    const QByteArray html = "<textarea>&" + name.toLatin1() + ";</textarea>";
    const html::BoundedHtml parsed(html);
    QString decoded;
    const GumboNode *body = parsed.body();
    if (body->v.element.children.length == 1) {
        const auto *area = static_cast<const GumboNode *>(body->v.element.children.data[0]);
        if (area->v.element.children.length == 1) {
            const auto *text = static_cast<const GumboNode *>(area->v.element.children.data[0]);
            decoded = QString::fromUtf8(text->v.text.text);
        }
    }
    return decoded;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

bool isMentioningMe(const MessageEntity &message, const QList<MessageGroupEntity> &groups,
                    const QList<MessageMemberEntity> &members, const QString &myId)
{
    const QList<MessageBlockEntity> blocks = messageBlocks(message);
    if (!blocks.isEmpty())
        return blocksMentionMe(blocks, groups, members, myId);
    const QString text = message.slackMessage.text.value_or(QString());
    if (text.contains(QStringLiteral("<@") + myId + QLatin1Char('>')) || text.contains(QLatin1String("<!channel>"))
        || text.contains(QLatin1String("<!here>")))
        return true;
    for (const MessageGroupEntity &group : groups)
        if (group.slackGroup.id && groupHasMember(group, myId) && text.contains(*group.slackGroup.id))
            return true;
    return false;
}

QString blocksToPlainText(const QList<SlackMessageBlockEntity> &blocks, const SlackFormatLookups &lookups)
{
    QString text;
    for (const SlackMessageBlockEntity &block : blocks) {
        if (!block.type)
            continue;
        const QString blockText = block.text ? block.text->text.value_or(QString()) : QString();
        switch (*block.type) {
        case SlackMessageBlockEntityType::divider:
            text += QStringLiteral("---");
            break;
        case SlackMessageBlockEntityType::richText:
        case SlackMessageBlockEntityType::context:
            text += richTextBlockToMrkdwn(slack_markup::normalizedParts(block.elements), lookups);
            break;
        case SlackMessageBlockEntityType::header:
            text += QStringLiteral("# ") + mrkdwnToMarkdown(blockText, lookups) + QLatin1Char('\n');
            break;
        case SlackMessageBlockEntityType::section:
            text += mrkdwnToMarkdown(blockText, lookups) + QLatin1Char('\n');
            break;
        case SlackMessageBlockEntityType::image:
            text += QStringLiteral("(Image)\n");
            break;
        case SlackMessageBlockEntityType::video:
            text += QStringLiteral("(Video)\n");
            break;
        default:
            break;
        }
    }
    return text.trimmed();
}

QString messagePlainText(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                         const QList<MessageChannelEntity> &conversations, const QList<MessageGroupEntity> &groups,
                         const QList<MessageMemberEntity> &members)
{
    static const QList<MessageEmojiEntity> kNoEmojis;
    return messagePlainText(message, conversation, workspaceFormatLookups(conversations, kNoEmojis, groups, members));
}

QString messagePlainText(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                         const SlackFormatLookups &lookups)
{
    QString text;
    if ((!message.blocks || message.blocks->isEmpty()) && message.text)
        text += mrkdwnToMarkdown(*message.text, lookups);
    if (message.blocks && message.blocks->isEmpty())
        if (const std::optional<QString> notice
            = system_lines::noticeFor(message.subtype, channelName(conversation).value_or(QString())))
            text += mrkdwnToMarkdown(*notice, lookups);
    text += blocksToPlainText(message.blocks.value_or(QList<SlackMessageBlockEntity>()), lookups);
    for (const SlackMessageAttachmentEntity &attachment :
         message.attachments.value_or(QList<SlackMessageAttachmentEntity>())) {
        for (const std::optional<QString> &part : {attachment.pretext, attachment.title, attachment.text})
            if (part)
                text += mrkdwnToMarkdown(*part, lookups) + QLatin1Char('\n');
        if (attachment.blocks && !attachment.blocks->isEmpty()) {
            QList<SlackMessageBlockEntity> blocks;
            for (const QJsonValue &block : *attachment.blocks) {
                try {
                    blocks.append(slackMessageBlockEntityFromJson(block.toObject()));
                } catch (const std::exception &error) {
                    slack_markup::logElementError(error);
                }
            }
            text += blocksToPlainText(blocks, lookups);
        }
        // A field without a text title or value shows an empty one.
        for (const QJsonValue &field : attachment.fields.value_or(QJsonArray()))
            text += mrkdwnToMarkdown(field.toObject().value(QLatin1String("title")).toString(), lookups)
                + QStringLiteral(": ")
                + mrkdwnToMarkdown(field.toObject().value(QLatin1String("value")).toString(), lookups)
                + QLatin1Char('\n');
    }
    for (const SlackMessageFileEntity &file : message.files.value_or(QList<SlackMessageFileEntity>()))
        if (file.name)
            text += *file.name + QLatin1Char('\n');
    return text;
}

QString messagePlainTextUnescaped(const MessageEntity &message, const MessageChannelEntity &conversation,
                                  const QList<MessageChannelEntity> &conversations,
                                  const QList<MessageGroupEntity> &groups, const QList<MessageMemberEntity> &members)
{
    return decodeCharacterReferences(messagePlainText(message.slackMessage, conversation, conversations, groups, members));
}

QString decodeCharacterReferences(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('&')) {
            out += c;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (end < text.size() && text.at(end) == QLatin1Char('#')) {
            ++end;
            const bool hex = end < text.size() && (text.at(end) == QLatin1Char('x') || text.at(end) == QLatin1Char('X'));
            if (hex)
                ++end;
            const qsizetype digitsStart = end;
            while (end < text.size() && end - digitsStart < 16
                   && (hex ? isxdigit(text.at(end).unicode()) != 0 : text.at(end).isDigit() && text.at(end).unicode() < 128))
                ++end;
            if (end > digitsStart) {
                bool ok = false;
                const uint code = text.mid(digitsStart, end - digitsStart).toUInt(&ok, hex ? 16 : 10);
                const bool valid = ok && code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
                const char32_t codePoint = valid ? char32_t(code) : char32_t(0xFFFD);
                out += QString::fromUcs4(&codePoint, 1);
                i = end + (end < text.size() && text.at(end) == QLatin1Char(';') ? 1 : 0);
                continue;
            }
        } else {
            while (end < text.size() && end - i <= 32 && isAsciiAlnum(text.at(end)))
                ++end;
            if (end > i + 1 && end < text.size() && text.at(end) == QLatin1Char(';')) {
                const QString name = text.mid(i + 1, end - i - 1);
                const QString decoded = namedReference(name);
                if (!decoded.isEmpty() && decoded != QLatin1Char('&') + name + QLatin1Char(';')) {
                    out += decoded;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace quorin
