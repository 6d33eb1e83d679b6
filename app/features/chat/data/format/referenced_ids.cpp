#include "app/features/chat/data/format/referenced_ids.h"

#include "app/core/formatting.h"
#include "app/features/chat/data/format/slack_markup_p.h"
#include "app/features/chat/data/format/slack_text_patterns_p.h"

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

} // namespace quorin
