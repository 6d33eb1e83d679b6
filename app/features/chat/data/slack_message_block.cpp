/*
 * Translates Slack message blocks between JSON and typed records, and offers wrapper types for
 * walking them. One field table per record drives reading, writing and printing, so these three
 * stay in step, while the hash functions list their fields by hand. Some nested parts stay raw
 * JSON inside the records. The elements() methods of the wrappers decode them one level at a time,
 * when asked, and messageRichTextElementEntityToJson and its siblings write a wrapper back out
 * through the record's own writer.
 */
#include "app/features/chat/data/slack_message_block.h"

#include "app/features/chat/data/chat_record_codecs.h"

namespace quorin {

using namespace record;
using chat::JsonEnum;
using chat::JsonObjectItem;
using chat::RecordItem;

namespace {

using Txt = Optional<TextItem>;
using Int = Optional<Integer>;
using Bool = Optional<FlagItem>;
using RawObject = Optional<JsonObjectItem>;
using RawObjects = Optional<ListOf<JsonObjectItem>>;
using TextObject = RecordItem<SlackMessageBlockTextObjectEntity, slackMessageBlockTextObjectEntityFromJson,
                              slackMessageBlockTextObjectEntityToJson>;
using RichTextElement = RecordItem<SlackMessageBlockRichTextElementEntity,
                                   slackMessageBlockRichTextElementEntityFromJson,
                                   slackMessageBlockRichTextElementEntityToJson>;

// Builds one table row from a member pointer, the member's name as text and the JSON key. R is
// looked up where F is used, not here, so each table must define R as its record before its first
// row and undefine it afterwards.
#define F(member, Codec, key) field<&R::member, Codec>(#member, key)

#define R SlackMessageBlockTextObjectEntity
// Each row in this table and the three below uses an Optional codec, so the records can represent
// a field that has no value.
const Field<R> kTextObjectFields[] = {
    F(type, Optional<JsonEnum<SlackMessageBlockTextObjectEntityType>>, "type"),
    F(text, Txt, "text"),
    F(emoji, Bool, "emoji"),
    F(verbatim, Bool, "verbatim"),
};
#undef R

// Here style is a map of flags, whereas the table for SlackMessageBlockElementEntity below reads
// the same key as plain text. Nested elements stay raw objects, so an element can contain further
// elements without its table referring to itself.
#define R SlackMessageBlockRichTextElementEntity
const Field<R> kRichTextElementFields[] = {
    F(type, Optional<JsonEnum<SlackMessageBlockRichTextElementEntityType>>, "type"),
    F(style, Optional<MapOf<FlagItem>>, "style"),
    F(name, Txt, "name"),
    F(unicode, Txt, "unicode"),
    F(url, Txt, "url"),
    F(text, Txt, "text"),
    F(unsafe, Bool, "unsafe"),
    F(userId, Txt, "user_id"),
    F(usergroupId, Txt, "usergroup_id"),
    F(channelId, Txt, "channel_id"),
    F(range, Txt, "range"),
    F(fallback, Txt, "fallback"),
    F(value, Txt, "value"),
    F(elements, RawObjects, "elements"),
    F(indent, Int, "indent"),
    F(offset, Int, "offset"),
};
#undef R

// The child elements are decoded together with this record, so MessageRichTextEntity::elements()
// only has to wrap them. This is the one table here whose elements are typed and not raw.
#define R SlackMessageBlockElementEntity
const Field<R> kElementFields[] = {
    F(type, Optional<JsonEnum<SlackMessageBlockElementEntityType>>, "type"),
    F(elements, Optional<ListOf<RichTextElement>>, "elements"),
    F(style, Txt, "style"),
    F(imageUrl, Txt, "image_url"),
    F(text, Txt, "text"),
    F(indent, Int, "indent"),
    F(offset, Int, "offset"),
    F(border, Int, "border"),
};
#undef R

// Of the nested objects only text is decoded into a record; title, label, accessory and the others
// stay raw JSON. The elements are raw too and are decoded later by MessageBlockEntity::elements().
#define R SlackMessageBlockEntity
const Field<R> kBlockFields[] = {
    F(type, Optional<JsonEnum<SlackMessageBlockEntityType>>, "type"),
    F(blockId, Txt, "block_id"),
    F(externalId, Txt, "external_id"),
    F(altText, Txt, "alt_text"),
    F(imageUrl, Txt, "image_url"),
    F(authorName, Txt, "author_name"),
    F(providerIconUrl, Txt, "provider_icon_url"),
    F(providerName, Txt, "provider_name"),
    F(titleUrl, Txt, "title_url"),
    F(thumbnailUrl, Txt, "thumbnail_url"),
    F(videoUrl, Txt, "video_url"),
    F(dispatchAction, Bool, "dispatch_action"),
    F(optional, Bool, "optional"),
    F(text, Optional<TextObject>, "text"),
    F(title, RawObject, "title"),
    F(slackFile, RawObject, "slack_file"),
    F(label, RawObject, "label"),
    F(element, RawObject, "element"),
    F(hint, RawObject, "hint"),
    F(accessory, RawObject, "accessory"),
    F(description, RawObject, "description"),
    F(elements, RawObjects, "elements"),
    F(fields, RawObjects, "fields"),
};
#undef R
#undef F

const QString kType = QStringLiteral("type");

} // namespace

// Prints from the same table that reads and writes JSON, so a new row shows up here without
// further change. The same holds for the other toString methods.
QString SlackMessageBlockTextObjectEntity::toString() const
{
    return printFields<SlackMessageBlockTextObjectEntity>("SlackMessageBlockTextObjectEntity", kTextObjectFields,
                                                          *this);
}

QString SlackMessageBlockRichTextElementEntity::toString() const
{
    return printFields<SlackMessageBlockRichTextElementEntity>("SlackMessageBlockRichTextElementEntity",
                                                               kRichTextElementFields, *this);
}

QString SlackMessageBlockElementEntity::toString() const
{
    return printFields<SlackMessageBlockElementEntity>("SlackMessageBlockElementEntity", kElementFields, *this);
}

QString SlackMessageBlockEntity::toString() const
{
    return printFields<SlackMessageBlockEntity>("SlackMessageBlockEntity", kBlockFields, *this);
}

// The fields are named one by one and do not come from the table, so a field added to the record
// has to be added here as well to count in the hash. Values that compare equal must give equal
// hashes, or lookups in QHash and QSet miss them.
size_t qHash(const SlackMessageBlockTextObjectEntity &o, size_t seed) noexcept
{
    return hashFields(seed, o.type, o.text, o.emoji, o.verbatim);
}

// Covers the same sixteen fields as its table, including the raw nested elements.
size_t qHash(const SlackMessageBlockRichTextElementEntity &e, size_t seed) noexcept
{
    return hashFields(seed, e.type, e.style, e.name, e.unicode, e.url, e.text, e.unsafe, e.userId, e.usergroupId,
                      e.channelId, e.range, e.fallback, e.value, e.elements, e.indent, e.offset);
}

size_t qHash(const SlackMessageBlockElementEntity &e, size_t seed) noexcept
{
    return hashFields(seed, e.type, e.elements, e.style, e.imageUrl, e.text, e.indent, e.offset, e.border);
}

// Covers the same fields as the block table, the raw JSON parts included, so hashing a block also
// goes through its nested content.
size_t qHash(const SlackMessageBlockEntity &b, size_t seed) noexcept
{
    return hashFields(seed, b.type, b.blockId, b.externalId, b.altText, b.imageUrl, b.authorName, b.providerIconUrl,
                      b.providerName, b.titleUrl, b.thumbnailUrl, b.videoUrl, b.dispatchAction, b.optional, b.text,
                      b.title, b.slackFile, b.label, b.element, b.hint, b.accessory, b.description, b.elements,
                      b.fields);
}

// Starts from a default record and lets the table fill it. This function and its writer are also
// the codec behind TextObject, so a change here affects how a block's text is read.
SlackMessageBlockTextObjectEntity slackMessageBlockTextObjectEntityFromJson(const QJsonObject &json)
{
    SlackMessageBlockTextObjectEntity object;
    readFields<SlackMessageBlockTextObjectEntity>(kTextObjectFields, json, object);
    return object;
}

QJsonObject slackMessageBlockTextObjectEntityToJson(const SlackMessageBlockTextObjectEntity &object)
{
    return writeFields<SlackMessageBlockTextObjectEntity>(kTextObjectFields, object);
}

// Used in two places: through the RichTextElement codec for the children of a block element, and
// directly by MessageRichTextElementEntity::elements() for deeper levels.
SlackMessageBlockRichTextElementEntity slackMessageBlockRichTextElementEntityFromJson(const QJsonObject &json)
{
    SlackMessageBlockRichTextElementEntity element;
    readFields<SlackMessageBlockRichTextElementEntity>(kRichTextElementFields, json, element);
    return element;
}

QJsonObject slackMessageBlockRichTextElementEntityToJson(const SlackMessageBlockRichTextElementEntity &element)
{
    return writeFields<SlackMessageBlockRichTextElementEntity>(kRichTextElementFields, element);
}

// Also decodes the children of a block, one raw object at a time, from
// MessageBlockEntity::elements().
SlackMessageBlockElementEntity slackMessageBlockElementEntityFromJson(const QJsonObject &json)
{
    SlackMessageBlockElementEntity element;
    readFields<SlackMessageBlockElementEntity>(kElementFields, json, element);
    return element;
}

QJsonObject slackMessageBlockElementEntityToJson(const SlackMessageBlockElementEntity &element)
{
    return writeFields<SlackMessageBlockElementEntity>(kElementFields, element);
}

// Only the block, its text and its plain fields become typed here; the raw parts are carried along
// as they came.
SlackMessageBlockEntity slackMessageBlockEntityFromJson(const QJsonObject &json)
{
    SlackMessageBlockEntity block;
    readFields<SlackMessageBlockEntity>(kBlockFields, json, block);
    return block;
}

QJsonObject slackMessageBlockEntityToJson(const SlackMessageBlockEntity &block)
{
    return writeFields<SlackMessageBlockEntity>(kBlockFields, block);
}

// Turns a style given as text into the flag map that the rich text element table expects: "bold"
// becomes {"bold": true}. The readers in this code do not call it, so it has to be applied to the
// JSON before reading.
QJsonObject normalizeElementStyle(const QJsonObject &element)
{
    static const QString kStyle = QStringLiteral("style");
    const QJsonValue style = element.value(kStyle);
    // A style that is missing or already an object leaves the element as it is, so applying the
    // function twice gives the same result as once.
    if (!style.isString())
        return element;
    // Works on a copy, which leaves the caller's object unchanged.
    QJsonObject normalized = element;
    normalized.insert(kStyle, QJsonObject{{style.toString(), true}});
    return normalized;
}

QList<MessageRichTextElementEntity> MessageRichTextEntity::elements() const
{
    QList<MessageRichTextElementEntity> wrapped;
    // A missing list and an empty one both give an empty list; a caller that needs the difference
    // must look at the record itself.
    if (!slackRichText.elements)
        return wrapped;
    wrapped.reserve(slackRichText.elements->size());
    // The children are already typed, so each is only copied into a wrapper. The list is built
    // anew on each call, and changes to it do not reach the record.
    for (const SlackMessageBlockRichTextElementEntity &element : *slackRichText.elements)
        wrapped.append(MessageRichTextElementEntity{element});
    return wrapped;
}

QList<MessageRichTextElementEntity> MessageRichTextElementEntity::elements() const
{
    QList<MessageRichTextElementEntity> wrapped;
    if (!slackRichTextElement.elements)
        return wrapped;
    wrapped.reserve(slackRichTextElement.elements->size());
    // Decodes one level only: the children of these children stay raw until elements() is called
    // on them. Each call decodes again, so a caller that needs the list repeatedly does better to
    // keep it.
    for (const QJsonObject &raw : *slackRichTextElement.elements)
        wrapped.append(MessageRichTextElementEntity{slackMessageBlockRichTextElementEntityFromJson(raw)});
    return wrapped;
}

QList<MessageRichTextEntity> MessageBlockEntity::elements() const
{
    QList<MessageRichTextEntity> wrapped;
    if (!slackMessageBlock.elements)
        return wrapped;
    wrapped.reserve(slackMessageBlock.elements->size());
    // Each child is read as a SlackMessageBlockElementEntity whatever the block's type is, and
    // only the keys in that record's table are looked up.
    for (const QJsonObject &raw : *slackMessageBlock.elements)
        wrapped.append(MessageRichTextEntity{slackMessageBlockElementEntityFromJson(raw)});
    return wrapped;
}

std::optional<MessageObjectEntity> MessageBlockEntity::text() const
{
    // No text stays an empty optional, so it can be told apart from a text object whose own fields
    // are empty.
    if (!slackMessageBlock.text)
        return std::nullopt;
    return MessageObjectEntity{*slackMessageBlock.text};
}

// Hands unionJson the union's key, the name of the wrapped variant and the record's JSON. The
// record's table also has a field under the key "type", so the name and that field concern the
// same key. The three functions below do the same for their wrappers.
QJsonObject messageObjectEntityToJson(const MessageObjectEntity &object)
{
    return chat::unionJson(kType, QStringLiteral("_slackObject"),
                           slackMessageBlockTextObjectEntityToJson(object.slackObject));
}

QJsonObject messageRichTextEntityToJson(const MessageRichTextEntity &part)
{
    return chat::unionJson(kType, QStringLiteral("_slackRichText"),
                           slackMessageBlockElementEntityToJson(part.slackRichText));
}

QJsonObject messageRichTextElementEntityToJson(const MessageRichTextElementEntity &element)
{
    return chat::unionJson(kType, QStringLiteral("_slackRichTextElement"),
                           slackMessageBlockRichTextElementEntityToJson(element.slackRichTextElement));
}

// The block's raw parts are written from the record as held, so lists returned by elements() play
// no part in the output.
QJsonObject messageBlockEntityToJson(const MessageBlockEntity &block)
{
    return chat::unionJson(kType, QStringLiteral("_slackMessageBlock"),
                           slackMessageBlockEntityToJson(block.slackMessageBlock));
}

} // namespace quorin
