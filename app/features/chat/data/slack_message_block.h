#pragma once

#include "app/features/chat/data/chat_enums.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace quorin {

// A Slack text object.
struct SlackMessageBlockTextObjectEntity {
    std::optional<SlackMessageBlockTextObjectEntityType> type;
    std::optional<QString> text;
    std::optional<bool> emoji;
    std::optional<bool> verbatim;

    bool operator==(const SlackMessageBlockTextObjectEntity &) const = default;
    QString toString() const;
};

// An inline element of rich text (a run, link, mention, emoji, date, colour) or a nested
// part; nested `elements` stay raw until they are walked.
struct SlackMessageBlockRichTextElementEntity {
    std::optional<SlackMessageBlockRichTextElementEntityType> type;
    std::optional<QMap<QString, bool>> style;
    std::optional<QString> name;
    std::optional<QString> unicode;
    std::optional<QString> url;
    std::optional<QString> text;
    std::optional<bool> unsafe;
    std::optional<QString> userId;
    std::optional<QString> usergroupId;
    std::optional<QString> channelId;
    std::optional<QString> range;
    std::optional<QString> fallback;
    std::optional<QString> value;
    std::optional<QList<QJsonObject>> elements;
    std::optional<qint64> indent;
    std::optional<qint64> offset;

    bool operator==(const SlackMessageBlockRichTextElementEntity &) const = default;
    QString toString() const;
};

// One part of a rich_text block: a section, a list, preformatted text or a quote.
struct SlackMessageBlockElementEntity {
    std::optional<SlackMessageBlockElementEntityType> type;
    std::optional<QList<SlackMessageBlockRichTextElementEntity>> elements;
    std::optional<QString> style;
    std::optional<QString> imageUrl;
    std::optional<QString> text;
    std::optional<qint64> indent;
    std::optional<qint64> offset;
    std::optional<qint64> border;

    bool operator==(const SlackMessageBlockElementEntity &) const = default;
    QString toString() const;
};

// One layout block. Everything below `text` is kept as Slack's raw objects.
struct SlackMessageBlockEntity {
    std::optional<SlackMessageBlockEntityType> type;
    std::optional<QString> blockId;
    std::optional<QString> externalId;
    std::optional<QString> altText;
    std::optional<QString> imageUrl;
    std::optional<QString> authorName;
    std::optional<QString> providerIconUrl;
    std::optional<QString> providerName;
    std::optional<QString> titleUrl;
    std::optional<QString> thumbnailUrl;
    std::optional<QString> videoUrl;
    std::optional<bool> dispatchAction;
    std::optional<bool> optional;
    std::optional<SlackMessageBlockTextObjectEntity> text;
    std::optional<QJsonObject> title;
    std::optional<QJsonObject> slackFile;
    std::optional<QJsonObject> label;
    std::optional<QJsonObject> element;
    std::optional<QJsonObject> hint;
    std::optional<QJsonObject> accessory;
    std::optional<QJsonObject> description;
    std::optional<QList<QJsonObject>> elements;
    std::optional<QList<QJsonObject>> fields;

    bool operator==(const SlackMessageBlockEntity &) const = default;
    QString toString() const;
};

size_t qHash(const SlackMessageBlockTextObjectEntity &object, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageBlockRichTextElementEntity &element, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageBlockElementEntity &element, size_t seed = 0) noexcept;
size_t qHash(const SlackMessageBlockEntity &block, size_t seed = 0) noexcept;

SlackMessageBlockTextObjectEntity slackMessageBlockTextObjectEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageBlockTextObjectEntityToJson(const SlackMessageBlockTextObjectEntity &object);
SlackMessageBlockRichTextElementEntity slackMessageBlockRichTextElementEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageBlockRichTextElementEntityToJson(const SlackMessageBlockRichTextElementEntity &element);
SlackMessageBlockElementEntity slackMessageBlockElementEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageBlockElementEntityToJson(const SlackMessageBlockElementEntity &element);
SlackMessageBlockEntity slackMessageBlockEntityFromJson(const QJsonObject &json);
QJsonObject slackMessageBlockEntityToJson(const SlackMessageBlockEntity &block);

// A raw element whose "style" is a text S comes back with "style": {S: true}, for walkers
// that read styles as flags; any other object comes back as it is.
QJsonObject normalizeElementStyle(const QJsonObject &element);

// ---- unions -------------------------------------------------------------------------

struct MessageRichTextElementEntity;

struct MessageObjectEntity {
    SlackMessageBlockTextObjectEntity slackObject;

    MessageBlockInegrationType type() const { return MessageBlockInegrationType::slack; }
    // "" when the object has no text.
    QString text() const { return slackObject.text.value_or(QString()); }
    bool operator==(const MessageObjectEntity &) const = default;
};

// A part of a rich_text block.
struct MessageRichTextEntity {
    SlackMessageBlockElementEntity slackRichText;

    MessageBlockInegrationType type() const { return MessageBlockInegrationType::slack; }
    // The part's elements, wrapped, in order (none when it has none).
    QList<MessageRichTextElementEntity> elements() const;
    QString text() const { return slackRichText.text.value_or(QString()); }
    bool operator==(const MessageRichTextEntity &) const = default;
};

struct MessageRichTextElementEntity {
    SlackMessageBlockRichTextElementEntity slackRichTextElement;

    MessageBlockInegrationType type() const { return MessageBlockInegrationType::slack; }
    // The nested raw elements, read and wrapped anew on every call; throws when one does
    // not read.
    QList<MessageRichTextElementEntity> elements() const;
    const std::optional<QString> &text() const { return slackRichTextElement.text; }
    const std::optional<QString> &userId() const { return slackRichTextElement.userId; }
    const std::optional<QString> &value() const { return slackRichTextElement.value; }
    bool operator==(const MessageRichTextElementEntity &) const = default;
};

struct MessageBlockEntity {
    SlackMessageBlockEntity slackMessageBlock;

    MessageBlockInegrationType type() const { return MessageBlockInegrationType::slack; }
    // The block's raw parts read as rich-text parts and wrapped; for rich_text blocks
    // (another block's parts may not read, which throws).
    QList<MessageRichTextEntity> elements() const;
    std::optional<MessageObjectEntity> text() const;
    bool operator==(const MessageBlockEntity &) const = default;
};

QJsonObject messageObjectEntityToJson(const MessageObjectEntity &object);
QJsonObject messageRichTextEntityToJson(const MessageRichTextEntity &part);
QJsonObject messageRichTextElementEntityToJson(const MessageRichTextElementEntity &element);
QJsonObject messageBlockEntityToJson(const MessageBlockEntity &block);

} // namespace quorin
