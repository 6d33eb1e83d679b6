#include "app/features/chat/data/format/slack_rich_text.h"

#include "app/core/emoji/emoji_table.h"
#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_mrkdwn.h"

#include <QJsonObject>

#include <algorithm>

namespace quorin {

using namespace slack_markup;

namespace {

const QString kType = QStringLiteral("type");
const QString kElements = QStringLiteral("elements");
const QString kStyle = QStringLiteral("style");
const QString kIndent = QStringLiteral("indent");
const QString kText = QStringLiteral("text");

QString nullIfAbsent(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

QString mentionHtml(bool forEditing, QLatin1String cssClass, QLatin1String attribute, const QString &id,
                    const QString &content)
{
    const QString tag = forEditing ? QStringLiteral("p") : QStringLiteral("span");
    return QLatin1Char('<') + tag + QStringLiteral(" class=\"") + cssClass + QStringLiteral("\" ") + attribute
        + QStringLiteral("=\"") + escapeAttribute(id) + QStringLiteral("\">") + escapeText(content) + QStringLiteral("</")
        + tag + QLatin1Char('>');
}

// The style flags, innermost first, with their HTML elements and their mrkdwn markers.
struct StyleWrap {
    const char *flag;
    const char *element;
    char marker;
};
constexpr StyleWrap kStyleWraps[] = {{"bold", "strong", '*'}, {"italic", "em", '_'}, {"strike", "del", '~'}, {"code", "code", '`'}};

QString withStyleWrappers(QString html, const std::optional<QJsonObject> &style)
{
    for (const StyleWrap &wrap : kStyleWraps)
        if (styleFlag(style, QLatin1String(wrap.flag)))
            html = QLatin1Char('<') + QLatin1String(wrap.element) + QLatin1Char('>') + html + QStringLiteral("</")
                + QLatin1String(wrap.element) + QLatin1Char('>');
    return html;
}

QString withMarkers(QString text, const std::optional<QJsonObject> &style)
{
    for (const StyleWrap &wrap : kStyleWraps)
        if (styleFlag(style, QLatin1String(wrap.flag)))
            text = QLatin1Char(wrap.marker) + text + QLatin1Char(wrap.marker);
    return text;
}

bool isList(const QJsonValue &value)
{
    return typeOf(value) == QStringLiteral("rich_text_list");
}

// The neighbour's "indent" for the run rules: -1 when there is no neighbour or no indent.
qint64 neighbourIndent(const QJsonArray &elements, qsizetype index)
{
    if (index < 0 || index >= elements.size() || !elements.at(index).isObject())
        return -1;
    return intField(elements.at(index).toObject(), kIndent).value_or(-1);
}

// A neighbouring list at the same depth or deeper continues this list's run.
bool continuesRun(const QJsonArray &elements, qsizetype index, qint64 indent)
{
    if (index < 0 || index >= elements.size() || !isList(elements.at(index)))
        return false;
    return intField(elements.at(index).toObject(), kIndent).value_or(0) >= indent;
}

QString listStyle(bool bullet, qint64 depth)
{
    static const char *const kBullets[] = {"disc", "circle", "square"};
    static const char *const kNumbers[] = {"decimal", "lower-alpha", "lower-roman"};
    return QStringLiteral("list-style-type:") + QLatin1String((bullet ? kBullets : kNumbers)[depth % 3]);
}

void appendListHtml(QString &out, const QJsonArray &elements, qsizetype index, const SlackFormatLookups &lookups,
                    bool forEditing)
{
    const QJsonObject list = elements.at(index).toObject();
    const qint64 indent = intField(list, kIndent).value_or(0);
    const std::optional<QJsonObject> style = objectField(list, kStyle);
    const bool bullet = style ? boolField(*style, QStringLiteral("bullet")).value_or(false) : true;
    const QLatin1String tag(bullet ? "ul" : "ol");

    if (!continuesRun(elements, index - 1, indent)) {
        const qint64 opening = indent - neighbourIndent(elements, index - 1);
        for (qint64 level = 0; level < opening; ++level)
            out += QLatin1Char('<') + tag + QStringLiteral(" style=\"") + listStyle(bullet, indent + level)
                + QStringLiteral("\">");
    }
    for (const QJsonValue &itemValue : arrayField(list, kElements).value_or(QJsonArray())) {
        const QJsonObject item = objectOf(itemValue);
        out += QStringLiteral("<li>");
        const QJsonArray parts = arrayField(item, kElements).value_or(QJsonArray());
        const bool single = isSingleEmojiSection(parts, lookups);
        for (const QJsonValue &part : parts) {
            const QString html = richTextElementsToHtml(part, lookups, forEditing, single).trimmed();
            if (!html.isEmpty())
                out += html;
        }
        if (!forEditing)
            out += QStringLiteral("</li>");
    }
    if (!continuesRun(elements, index + 1, indent)) {
        const qint64 closing = indent - neighbourIndent(elements, index + 1);
        for (qint64 level = 0; level < closing; ++level)
            out += QStringLiteral("</") + tag + QLatin1Char('>');
        if (forEditing)
            out += QStringLiteral("</li>");
    }
}

QJsonArray requiredElements(const QJsonObject &part)
{
    const std::optional<QJsonArray> elements = arrayField(part, kElements);
    if (!elements)
        throw ReadError("the part has no \"elements\"");
    return *elements;
}

} // namespace

QString richTextBlockToHtml(const QJsonArray &elements, const SlackFormatLookups &lookups, bool forEditing)
{
    QString out;
    // Whether the section is one emoji alone, worked out once for all its elements.
    std::optional<bool> single;
    for (qsizetype index = 0; index < elements.size(); ++index) {
        try {
            const QJsonObject element = objectOf(elements.at(index));
            const std::optional<QString> type = textField(element, kType);
            if (type == QStringLiteral("rich_text_list")) {
                appendListHtml(out, elements, index, lookups, forEditing);
            } else if (type == QStringLiteral("rich_text_quote")) {
                out += QStringLiteral("<blockquote>");
                out += richTextBlockToHtml(requiredElements(element), lookups, forEditing);
                out += QStringLiteral("</blockquote>");
            } else if (type == QStringLiteral("rich_text_preformatted")) {
                out += QStringLiteral("<pre>");
                out += richTextBlockToHtml(requiredElements(element), lookups, forEditing);
                out += QStringLiteral("</pre>");
            } else if (const std::optional<QJsonArray> nested = arrayField(element, kElements)) {
                out += richTextBlockToHtml(*nested, lookups, forEditing);
            } else {
                if (!single)
                    single = isSingleEmojiSection(elements, lookups);
                out += richTextElementsToHtml(element, lookups, forEditing, *single);
            }
        } catch (const std::exception &error) {
            logElementError(error);
        }
    }
    return out;
}

QString richTextElementsToHtml(const QJsonValue &value, const SlackFormatLookups &lookups, bool forEditing,
                               bool single)
{
    const QJsonObject element = objectOf(value);
    const std::optional<QString> type = textField(element, kType);
    if (!type)
        return {};
    const auto text = [&](const QString &key) {
        return textField(element, key);
    };
    const auto style = [&] {
        return objectField(element, kStyle);
    };
    const bool unpadded = boolField(element, QStringLiteral("verbatim")) != false;

    if (*type == QLatin1String("channel")) {
        const QString id = nullIfAbsent(text(QStringLiteral("channel_id")));
        const std::optional<SlackFormatLookups::Channel> channel = lookups.channel ? lookups.channel(id) : std::nullopt;
        return mentionHtml(forEditing, QLatin1String("channel-mention"), QLatin1String("data-channel-id"),
                           channel ? channel->id : id,
                           QLatin1Char('#') + (channel ? nullIfAbsent(channel->name) : id));
    }
    if (*type == QLatin1String("emoji")) {
        const std::optional<QString> name = text(QStringLiteral("name"));
        const std::optional<SlackFormatLookups::CustomEmoji> custom
            = name && lookups.customEmoji ? lookups.customEmoji(*name) : std::nullopt;
        const std::optional<QString> src = custom ? custom->url : text(QStringLiteral("url"));
        return QStringLiteral("<emoji class=\"emoji\" src=\"")
            + (src && isAllowedSrc(*src) ? escapeAttribute(*src) : QStringLiteral("null")) + QStringLiteral("\" name=\"")
            + escapeAttribute(nullIfAbsent(name)) + QStringLiteral("\" unicode=\"")
            + escapeAttribute(nullIfAbsent(text(QStringLiteral("unicode")))) + QStringLiteral("\" single=\"")
            + (single ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("\"></emoji>");
    }
    if (*type == QLatin1String("image")) {
        const QString src = nullIfAbsent(text(QStringLiteral("image_url")));
        return QStringLiteral("<icon src=\"") + (isAllowedSrc(src) ? escapeAttribute(src) : QStringLiteral("null"))
            + QStringLiteral("\" alt=\"") + escapeAttribute(nullIfAbsent(text(QStringLiteral("alt_text"))))
            + QStringLiteral("\"></icon>");
    }
    if (*type == QLatin1String("link")) {
        const std::optional<QString> url = text(QStringLiteral("url"));
        const std::optional<QString> label = text(kText);
        const QString href = nullIfAbsent(url ? url : label);
        const QString content = escapeText(nullIfAbsent(label ? label : url));
        if (!isAllowedHref(href))
            return content;
        return QStringLiteral("<a href=\"") + escapeAttribute(href) + QStringLiteral("\">") + content
            + QStringLiteral("</a>");
    }
    if (*type == QLatin1String("text")) {
        QString html = escapeText(text(kText).value_or(QString()));
        html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        return withStyleWrappers(html, style());
    }
    if (*type == QLatin1String("user")) {
        const QString id = nullIfAbsent(text(QStringLiteral("user_id")));
        const std::optional<QString> name = lookups.memberName ? lookups.memberName(id) : std::nullopt;
        return mentionHtml(forEditing, QLatin1String("user-mention"), QLatin1String("data-user-id"), id,
                           QLatin1Char('@') + (name ? *name : id));
    }
    if (*type == QLatin1String("usergroup")) {
        const QString id = nullIfAbsent(text(QStringLiteral("usergroup_id")));
        const std::optional<QString> handle = lookups.groupHandle ? lookups.groupHandle(id) : std::nullopt;
        return mentionHtml(forEditing, QLatin1String("usergroup-mention"), QLatin1String("data-group-id"), id,
                           QLatin1Char('@') + (handle ? *handle : id));
    }
    if (*type == QLatin1String("broadcast")) {
        const QString range = nullIfAbsent(text(QStringLiteral("range")));
        return mentionHtml(forEditing, QLatin1String("broadcast-mention"), QLatin1String("data-range"), range,
                           QLatin1Char('@') + range);
    }
    if (*type == QLatin1String("rich_text_section"))
        return withStyleWrappers(mrkdwnToHtml(text(kText).value_or(QString()), lookups, forEditing, unpadded), style());
    if (*type == QLatin1String("date"))
        return withStyleWrappers(
            mrkdwnToHtml(text(QStringLiteral("fallback")).value_or(QString()), lookups, forEditing, unpadded), style());
    if (*type == QLatin1String("color")) {
        // Colours come only as hexadecimal; anything else is shown as the text it is.
        const QString colour = nullIfAbsent(text(QStringLiteral("value")));
        if (!isHexColour(colour))
            return escapeText(colour);
        return QStringLiteral("<color>") + colour + QStringLiteral("</color>");
    }
    return mrkdwnToHtml(text(kText).value_or(QString()), lookups, forEditing, unpadded);
}

QString richTextBlockToMrkdwn(const QJsonArray &elements, const SlackFormatLookups &lookups)
{
    QString out;
    for (const QJsonValue &value : elements) {
        try {
            const QJsonObject element = objectOf(value);
            const std::optional<QString> type = textField(element, kType);
            if (type == QStringLiteral("rich_text_list")) {
                const qint64 indent = intField(element, kIndent).value_or(0);
                const std::optional<QJsonObject> style = objectField(element, kStyle);
                const bool bullet = style ? boolField(*style, QStringLiteral("bullet")).value_or(false) : true;
                int number = 0;
                for (const QJsonValue &itemValue : arrayField(element, kElements).value_or(QJsonArray())) {
                    const QJsonObject item = objectOf(itemValue);
                    ++number;
                    out += QString(qsizetype(std::clamp<qint64>(indent, 0, 64)) * 2, QLatin1Char(' '));
                    out += bullet ? QStringLiteral("• ") : QString::number(number) + QStringLiteral(". ");
                    for (const QJsonValue &part : arrayField(item, kElements).value_or(QJsonArray()))
                        out += richTextElementsToMrkdwn(part, lookups);
                    out += QLatin1Char('\n');
                }
            } else if (type == QStringLiteral("rich_text_quote")) {
                out += QStringLiteral("> ");
                out += richTextBlockToMrkdwn(requiredElements(element), lookups);
                out += QLatin1Char('\n');
            } else if (type == QStringLiteral("rich_text_preformatted")) {
                out += QStringLiteral("```\n");
                out += richTextBlockToMrkdwn(requiredElements(element), lookups);
                out += QStringLiteral("\n```\n");
            } else if (const std::optional<QJsonArray> nested = arrayField(element, kElements)) {
                out += richTextBlockToMrkdwn(*nested, lookups);
            } else {
                out += richTextElementsToMrkdwn(element, lookups);
            }
        } catch (const std::exception &error) {
            logElementError(error);
        }
    }
    return out;
}

QString richTextElementsToMrkdwn(const QJsonValue &value, const SlackFormatLookups &lookups)
{
    const QJsonObject element = objectOf(value);
    const std::optional<QString> type = textField(element, kType);
    if (!type)
        return {};
    const auto text = [&](const QString &key) {
        return textField(element, key);
    };
    if (*type == QLatin1String("channel")) {
        const QString id = text(QStringLiteral("channel_id")).value_or(QString());
        const std::optional<SlackFormatLookups::Channel> channel = lookups.channel ? lookups.channel(id) : std::nullopt;
        return QLatin1Char('#') + (channel && channel->name ? *channel->name : id);
    }
    if (*type == QLatin1String("emoji")) {
        const QString unicode = text(QStringLiteral("unicode")).value_or(QString()).toUpper();
        if (const std::optional<emoji::EmojiEntry> entry = emoji::findEmoji(unicode))
            return entry->character();
        return QLatin1Char(':') + text(QStringLiteral("name")).value_or(QString()) + QLatin1Char(':');
    }
    if (*type == QLatin1String("link")) {
        if (const std::optional<QString> label = text(kText))
            return *label;
        return text(QStringLiteral("url")).value_or(QString());
    }
    if (*type == QLatin1String("text"))
        return withMarkers(text(kText).value_or(QString()), objectField(element, kStyle));
    if (*type == QLatin1String("user")) {
        const QString id = text(QStringLiteral("user_id")).value_or(QString());
        const std::optional<QString> name = lookups.memberName ? lookups.memberName(id) : std::nullopt;
        return QLatin1Char('@') + (name ? *name : id);
    }
    if (*type == QLatin1String("usergroup")) {
        const QString id = text(QStringLiteral("usergroup_id")).value_or(QString());
        const std::optional<QString> handle = lookups.groupHandle ? lookups.groupHandle(id) : std::nullopt;
        return QLatin1Char('@') + (handle ? *handle : id);
    }
    if (*type == QLatin1String("broadcast"))
        return QLatin1Char('@') + text(QStringLiteral("range")).value_or(QString());
    return text(kText).value_or(QString());
}

bool isSingleEmojiSection(const QJsonArray &elements, const SlackFormatLookups &lookups)
{
    // One pass that stops at the second emoji or the first other element with text.
    int emojiCount = 0;
    for (const QJsonValue &element : elements) {
        if (typeOf(element) == QStringLiteral("emoji")) {
            if (++emojiCount > 1)
                return false;
            continue;
        }
        if (!richTextBlockToMrkdwn(QJsonArray{element}, lookups).trimmed().isEmpty())
            return false;
    }
    return emojiCount == 1;
}

} // namespace quorin
