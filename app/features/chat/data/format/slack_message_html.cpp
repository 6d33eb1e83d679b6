#include "app/features/chat/data/format/slack_message_html.h"

#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_mrkdwn.h"
#include "app/features/chat/data/format/slack_rich_text.h"
#include "app/features/chat/data/format/system_lines_p.h"
#include "app/features/chat/data/format/workspace_lookups.h"
#include "app/features/chat/data/slack_message_block.h"

#include <QJsonArray>

namespace quorin {

using namespace slack_markup;

namespace {

QString nullIfAbsent(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString srcAttribute(const std::optional<QString> &url)
{
    return url && isAllowedSrc(*url) ? escapeAttribute(*url) : QStringLiteral("null");
}

// A text under "text" of a raw text object, "" when absent or not a text.
QString objectText(const std::optional<QJsonObject> &object)
{
    return object ? object->value(QLatin1String("text")).toString() : QString();
}

// "#rrggbb", or "#rrggbbaa" when the colour is not opaque.
QString cssColour(quint32 argb)
{
    const quint32 alpha = argb >> 24;
    const QString rgb = QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
    return alpha == 0xFF ? rgb : rgb + QStringLiteral("%1").arg(alpha, 2, 16, QLatin1Char('0'));
}

QString borderColour(const std::optional<QString> &colour, quint32 fallback)
{
    // Only hexadecimal colours reach the style; anything else takes the theme's border.
    if (!colour || !isHexColour(*colour))
        return cssColour(fallback);
    return colour->startsWith(QLatin1Char('#')) ? *colour : QLatin1Char('#') + *colour;
}

QString fieldHtml(const QJsonValue &fieldValue, const SlackFormatLookups &lookups, bool forEditing)
{
    const QJsonObject field = fieldValue.toObject();
    const bool unpadded = field.value(QLatin1String("verbatim")) != QJsonValue(false);
    return QStringLiteral("<div class=\"attachment-field\"><p>")
        + mrkdwnToHtml(field.value(QLatin1String("title")).toString(), lookups, forEditing, unpadded)
        + QStringLiteral("</p><p>")
        + mrkdwnToHtml(field.value(QLatin1String("value")).toString(), lookups, forEditing, unpadded)
        + QStringLiteral("</p></div>");
}

QString attachmentHtml(const SlackMessageAttachmentEntity &attachment, const SlackFormatLookups &lookups,
                       quint32 border)
{
    const bool forEditing = false;
    QString html = QStringLiteral("<div class=\"attachment\">");
    if (attachment.pretext)
        html += QStringLiteral("<p>") + mrkdwnToHtml(*attachment.pretext, lookups, forEditing) + QStringLiteral("</p>");
    html += QStringLiteral("<div class=\"attachment-content\" style=\"border-left: 3px solid ")
        + borderColour(attachment.color, border)
        + QStringLiteral("; border-radius: 4px; padding-left: 8px; margin-top: 8px;\">"
                         "<div class=\"attachment-content-wrapper\">");
    if (attachment.serviceIcon)
        html += QStringLiteral("<div class=\"service-info\"><serviceicon src=\"") + srcAttribute(attachment.serviceIcon)
            + QStringLiteral("\" class=\"service-icon\" text=\"") + escapeAttribute(nullIfAbsent(attachment.serviceName))
            + QStringLiteral("\"></div>");
    if (attachment.authorName)
        html += QStringLiteral("<div class=\"author-info\"><img src=\"") + srcAttribute(attachment.authorIcon)
            + QStringLiteral("\" class=\"author-icon\"><span>") + escapeText(*attachment.authorName)
            + QStringLiteral("</span></div>");
    if (attachment.title) {
        const QString title = mrkdwnToHtml(*attachment.title, lookups, forEditing);
        const QString link = nullIfAbsent(attachment.titleLink);
        html += QStringLiteral("<div class=\"title-section\">")
            + (isAllowedHref(link) ? QStringLiteral("<a href=\"") + escapeAttribute(link) + QStringLiteral("\" class=\"link\">")
                       + title + QStringLiteral("</a>")
                                   : title)
            + QStringLiteral("</div>");
    }
    if (attachment.text)
        html += QStringLiteral("<div class=\"text-section\"><p>") + mrkdwnToHtml(*attachment.text, lookups, forEditing)
            + QStringLiteral("</p></div>");
    if (attachment.blocks && !attachment.blocks->isEmpty()) {
        QList<SlackMessageBlockEntity> blocks;
        for (const QJsonValue &block : *attachment.blocks) {
            try {
                blocks.append(slackMessageBlockEntityFromJson(block.toObject()));
            } catch (const std::exception &error) {
                // A block that does not read is left out, not the whole message.
                logElementError(error);
            }
        }
        html += QStringLiteral("<div class=\"blocks-section\">") + blocksToHtml(blocks, lookups, forEditing)
            + QStringLiteral("</div>");
    }
    if (attachment.fields && !attachment.fields->isEmpty()) {
        html += QStringLiteral("<div class=\"attachment-fields\">");
        for (const QJsonValue &field : *attachment.fields)
            html += fieldHtml(field, lookups, forEditing);
        html += QStringLiteral("</div>");
    }
    if (attachment.footer)
        html += QStringLiteral("<div class=\"attachment-footer\"><footericon src=\"") + srcAttribute(attachment.footerIcon)
            + QStringLiteral("\" class=\"footer-icon\" text=\"") + escapeAttribute(*attachment.footer)
            + QStringLiteral("\"/></div>");
    if (attachment.fromUrl) {
        const QStringList parts = attachment.fromUrl->split(QLatin1Char('/'));
        const std::optional<SlackFormatLookups::Channel> channel
            = parts.size() >= 2 && lookups.channel ? lookups.channel(parts.at(parts.size() - 2)) : std::nullopt;
        if (channel)
            html += QStringLiteral("<div class=\"forwarded-message-footer\"><span> | ")
                + (channel->isDirect ? QStringLiteral("View Conversation") : QStringLiteral("View Message"))
                + QStringLiteral("</span></div>");
    }
    html += QStringLiteral("</div></div></div>");
    return html;
}

QString slackMessageHtml(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                         const SlackFormatLookups &lookups, bool forEditing, quint32 border)
{
    QString html;
    const bool noBlocks = !message.blocks || message.blocks->isEmpty();
    if (noBlocks && message.text)
        html += mrkdwnToHtml(*message.text, lookups, forEditing);
    if (message.blocks && message.blocks->isEmpty() && !forEditing) {
        const QString name = conversation.slackChannel ? conversation.slackChannel->name.value_or(QString()) : QString();
        if (const std::optional<QString> notice = system_lines::noticeFor(message.subtype, name))
            html += QStringLiteral("<p>") + escapeText(*notice) + QStringLiteral("</p>");
    }
    const QString blocksHtml = blocksToHtml(message.blocks.value_or(QList<SlackMessageBlockEntity>()), lookups, forEditing);
    // Blocks that give nothing to show (none of them could be read) leave the text.
    if (!noBlocks && blocksHtml.isEmpty() && message.text)
        html += mrkdwnToHtml(*message.text, lookups, forEditing);
    html += blocksHtml;
    if (!forEditing && message.attachments) {
        for (const SlackMessageAttachmentEntity &attachment : *message.attachments) {
            const QString box = attachmentHtml(attachment, lookups, border).trimmed();
            if (!box.isEmpty())
                html += box;
        }
    }
    return stripOuterLineBreaks(html);
}

} // namespace

QString messageToHtml(const MessageEntity &message, const MessageChannelEntity &conversation,
                      const QList<MessageChannelEntity> &channels, const QList<MessageEmojiEntity> &emojis,
                      bool forEditing, const QList<MessageGroupEntity> &groups,
                      const QList<MessageMemberEntity> &members, quint32 attachmentBorder)
{
    return slackMessageToHtml(message.slackMessage, conversation, channels, emojis, forEditing, groups, members,
                              attachmentBorder);
}

QString slackMessageToHtml(const SlackMessageEntity &message, const MessageChannelEntity &conversation,
                           const QList<MessageChannelEntity> &channels, const QList<MessageEmojiEntity> &emojis,
                           bool forEditing, const QList<MessageGroupEntity> &groups,
                           const QList<MessageMemberEntity> &members, quint32 attachmentBorder)
{
    return slackMessageHtml(message, conversation, workspaceFormatLookups(channels, emojis, groups, members), forEditing,
                            attachmentBorder);
}

QString blocksToHtml(const QList<SlackMessageBlockEntity> &blocks, const SlackFormatLookups &lookups, bool forEditing)
{
    QString html;
    for (const SlackMessageBlockEntity &block : blocks) {
        if (!block.type)
            continue;
        QString part;
        switch (*block.type) {
        case SlackMessageBlockEntityType::divider:
            html += QStringLiteral("<hr>");
            continue;
        case SlackMessageBlockEntityType::richText:
            part = richTextBlockToHtml(normalizedParts(block.elements), lookups, forEditing);
            break;
        case SlackMessageBlockEntityType::context:
            part = QStringLiteral("<div class=\"context-container\">")
                + richTextBlockToHtml(normalizedParts(block.elements), lookups, forEditing) + QStringLiteral("</div>");
            break;
        case SlackMessageBlockEntityType::header:
            if (forEditing)
                continue;
            part = QStringLiteral("<h3>")
                + mrkdwnToHtml(block.text ? block.text->text.value_or(QString()) : QString(), lookups, forEditing)
                + QStringLiteral("</h3>");
            break;
        case SlackMessageBlockEntityType::section:
            if (forEditing)
                continue;
            part = QStringLiteral("<p>")
                + mrkdwnToHtml(block.text ? block.text->text.value_or(QString()) : QString(), lookups, forEditing)
                + QStringLiteral("</p>");
            break;
        case SlackMessageBlockEntityType::image:
            if (forEditing)
                continue;
            part = QStringLiteral("<div class=\"image-container\"><img src=\"") + srcAttribute(block.imageUrl)
                + QStringLiteral("\" alt=\"") + escapeAttribute(block.altText.value_or(QString()))
                + QStringLiteral("\"></div>");
            break;
        case SlackMessageBlockEntityType::video: {
            if (forEditing)
                continue;
            const QString href = nullIfAbsent(block.videoUrl);
            const QString title = mrkdwnToHtml(objectText(block.title), lookups, forEditing);
            part = QStringLiteral("<div class=\"video-container\"><p>") + escapeText(objectText(block.description))
                + QStringLiteral("</p>")
                + (isAllowedHref(href)
                       ? QStringLiteral("<a href=\"") + escapeAttribute(href) + QStringLiteral("\" class=\"link\">") + title
                           + QStringLiteral("</a>")
                       : title)
                + QStringLiteral("</div>");
            break;
        }
        default:
            continue;
        }
        part = part.trimmed();
        if (!part.isEmpty())
            html += part;
    }
    return html;
}

QString stripOuterLineBreaks(QString html)
{
    const QLatin1String lineBreak("<br/>");
    for (;;) {
        if (html.startsWith(lineBreak))
            html.remove(0, lineBreak.size());
        else if (html.endsWith(lineBreak))
            html.chop(lineBreak.size());
        else
            return html;
    }
}

} // namespace quorin
