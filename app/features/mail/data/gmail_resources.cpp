/*
 * Converts Gmail messages, message parts and labels between JSON and structs by walking field
 * tables, one per struct. A table row ties a member to the codec that reads and writes it. Nested
 * structs use codecs that call back into the table functions, so reading and writing recurse along
 * the tree of parts. The last functions work on converted messages: they copy one with changes,
 * look up a header and decode body data.
 */
#include "app/features/mail/data/gmail_resources.h"

#include "app/core/record/field_table.h"

namespace quorin {

namespace {

using namespace record;

// Declared ahead because the codec aliases below take these functions as template arguments, while
// their bodies need tables that in turn use those aliases.
GmailMessagePartHeader headerFromJson(const QJsonObject &json);
QJsonObject headerToJson(const GmailMessagePartHeader &header);
GmailMessagePartBody bodyFromJson(const QJsonObject &json);
QJsonObject bodyToJson(const GmailMessagePartBody &body);
GmailLabelColor colorFromJson(const QJsonObject &json);
QJsonObject colorToJson(const GmailLabelColor &color);

// Makes a field codec from a pair of conversion functions. They are template arguments, so the
// codec holds no state and its static members can be named in a table row by type alone.
template <typename T, T (*From)(const QJsonObject &), QJsonObject (*To)(const T &)>
struct Object {
    static T read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return From(objectFrom(value, where)); });
    }
    static QJsonValue write(const T &value) { return To(value); }
    // A fixed placeholder, so printing a record doesn't walk into nested contents.
    static QString print(const T &) { return QStringLiteral("{...}"); }
};

using HeaderItem = Object<GmailMessagePartHeader, headerFromJson, headerToJson>;
using BodyItem = Object<GmailMessagePartBody, bodyFromJson, bodyToJson>;
using PartItem = Object<GmailMessagePart, gmailPartFromJson, gmailPartToJson>;
using ColorItem = Object<GmailLabelColor, colorFromJson, colorToJson>;

// The parts of a part, held in a std::vector (a part nests parts).
struct PartList {
    using T = std::optional<std::vector<GmailMessagePart>>;
    // An absent list stays unset, while an empty array gives a present, empty vector; write keeps
    // the two apart. Each item goes through gmailPartFromJson and its table back to this function,
    // so the recursion is as deep as the parts are nested.
    static T read(const QJsonObject &json, const QString &key)
    {
        const QJsonValue value = json.value(key);
        if (isAbsent(value))
            return std::nullopt;
        const QJsonArray array = arrayFrom(value, key);
        std::vector<GmailMessagePart> parts;
        parts.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            parts.push_back(PartItem::read(array.at(i), itemPath(key, i)));
        return parts;
    }
    static void write(QJsonObject &json, const QString &key, const T &value)
    {
        // An unset list writes no key at all, whereas an empty one writes "[]".
        if (!value)
            return;
        QJsonArray array;
        for (const GmailMessagePart &part : *value)
            array.append(gmailPartToJson(part));
        json.insert(key, array);
    }
    static QString print(const T &) { return QStringLiteral("[...]"); }
};

using Number = Optional<Integer>;

// The member pointer and codec are fixed at compile time. A member with no row in its table is
// neither read nor written, so a new struct member needs a row here as well.
const Field<GmailMessagePartHeader> kHeaderFields[] = {
    field<&GmailMessagePartHeader::name, Text>("name", "name"),
    field<&GmailMessagePartHeader::value, Text>("value", "value"),
};

const Field<GmailMessagePartBody> kBodyFields[] = {
    field<&GmailMessagePartBody::attachmentId, Text>("attachmentId", "attachmentId"),
    field<&GmailMessagePartBody::size, Number>("size", "size"),
    field<&GmailMessagePartBody::data, Text>("data", "data"),
};

// The nested parts need PartList because they are held in a std::vector; the headers go through
// the general ListOf codec.
const Field<GmailMessagePart> kPartFields[] = {
    field<&GmailMessagePart::partId, Text>("partId", "partId"),
    field<&GmailMessagePart::mimeType, Text>("mimeType", "mimeType"),
    field<&GmailMessagePart::filename, Text>("filename", "filename"),
    field<&GmailMessagePart::headers, Optional<ListOf<HeaderItem>>>("headers", "headers"),
    field<&GmailMessagePart::body, Optional<BodyItem>>("body", "body"),
    field<&GmailMessagePart::parts, PartList>("parts", "parts"),
};

// Gmail sends historyId and internalDate as decimal text, and they are kept as text here; only
// sizeEstimate is read as a number. The payload is the root of the part tree.
const Field<GmailMessage> kMessageFields[] = {
    field<&GmailMessage::id, Text>("id", "id"),
    field<&GmailMessage::threadId, Text>("threadId", "threadId"),
    field<&GmailMessage::labelIds, Optional<TextListItem>>("labelIds", "labelIds"),
    field<&GmailMessage::payload, Optional<PartItem>>("payload", "payload"),
    field<&GmailMessage::raw, Text>("raw", "raw"),
    field<&GmailMessage::snippet, Text>("snippet", "snippet"),
    field<&GmailMessage::historyId, Text>("historyId", "historyId"),
    field<&GmailMessage::internalDate, Text>("internalDate", "internalDate"),
    field<&GmailMessage::sizeEstimate, Number>("sizeEstimate", "sizeEstimate"),
};

const Field<GmailLabelColor> kColorFields[] = {
    field<&GmailLabelColor::backgroundColor, Text>("backgroundColor", "backgroundColor"),
    field<&GmailLabelColor::textColor, Text>("textColor", "textColor"),
};

// The counts are optional, so a label that came without them can be told from one that has zero
// messages.
const Field<GmailLabel> kLabelFields[] = {
    field<&GmailLabel::id, Text>("id", "id"),
    field<&GmailLabel::name, Text>("name", "name"),
    field<&GmailLabel::type, Text>("type", "type"),
    field<&GmailLabel::messageListVisibility, Text>("messageListVisibility", "messageListVisibility"),
    field<&GmailLabel::labelListVisibility, Text>("labelListVisibility", "labelListVisibility"),
    field<&GmailLabel::color, Optional<ColorItem>>("color", "color"),
    field<&GmailLabel::messagesTotal, Number>("messagesTotal", "messagesTotal"),
    field<&GmailLabel::messagesUnread, Number>("messagesUnread", "messagesUnread"),
    field<&GmailLabel::threadsTotal, Number>("threadsTotal", "threadsTotal"),
    field<&GmailLabel::threadsUnread, Number>("threadsUnread", "threadsUnread"),
};

// Starts from a default-constructed record and lets the table fill it. The array length is
// deduced, so adding a row needs no change here.
template <typename R, std::size_t N>
R readAll(const Field<R> (&fields)[N], const QJsonObject &json)
{
    R record;
    readFields<R>(fields, json, record);
    return record;
}

GmailMessagePartHeader headerFromJson(const QJsonObject &json) { return readAll(kHeaderFields, json); }
QJsonObject headerToJson(const GmailMessagePartHeader &h) { return writeFields<GmailMessagePartHeader>(kHeaderFields, h); }
GmailMessagePartBody bodyFromJson(const QJsonObject &json) { return readAll(kBodyFields, json); }
QJsonObject bodyToJson(const GmailMessagePartBody &b) { return writeFields<GmailMessagePartBody>(kBodyFields, b); }
GmailLabelColor colorFromJson(const QJsonObject &json) { return readAll(kColorFields, json); }
QJsonObject colorToJson(const GmailLabelColor &c) { return writeFields<GmailLabelColor>(kColorFields, c); }

} // namespace

GmailMessage gmailMessageFromJson(const QJsonObject &json) { return readAll(kMessageFields, json); }
QJsonObject gmailMessageToJson(const GmailMessage &m) { return writeFields<GmailMessage>(kMessageFields, m); }
GmailMessagePart gmailPartFromJson(const QJsonObject &json) { return readAll(kPartFields, json); }
QJsonObject gmailPartToJson(const GmailMessagePart &p) { return writeFields<GmailMessagePart>(kPartFields, p); }
GmailLabel gmailLabelFromJson(const QJsonObject &json) { return readAll(kLabelFields, json); }
QJsonObject gmailLabelToJson(const GmailLabel &l) { return writeFields<GmailLabel>(kLabelFields, l); }

// An unset argument keeps the message's own value, so this can't clear a field back to unset. To
// drop all labels, pass an empty list, which is present and so replaces the old one. The source
// message is left as it was.
GmailMessage copyGmailMessageWith(const GmailMessage &message, std::optional<QStringList> labelIds,
                                  std::optional<QString> snippet, std::optional<GmailMessagePart> payload)
{
    GmailMessage copy = message;
    if (labelIds)
        copy.labelIds = std::move(labelIds);
    if (snippet)
        copy.snippet = std::move(snippet);
    if (payload)
        copy.payload = std::move(payload);
    return copy;
}

// Searches only the headers of the top-level payload, not those of nested parts. The first header
// with the name wins; if it has no value the result is unset, just as when no header matches.
std::optional<QString> gmailHeader(const GmailMessage &message, const QString &lowerName)
{
    if (!message.payload || !message.payload->headers)
        return std::nullopt;
    // The length test turns away most headers before the costlier case-insensitive comparison;
    // "Subject" passes both for "subject".
    for (const GmailMessagePartHeader &header : *message.payload->headers) {
        if (header.name && header.name->size() == lowerName.size()
            && header.name->compare(lowerName, Qt::CaseInsensitive) == 0)
            return header.value;
    }
    return std::nullopt;
}

// Gmail encodes body data in the URL-safe base64 alphabet, so "-" and "_" are mapped to "+" and
// "/" before the standard decoder runs. Missing padding is accepted: "_-8" becomes "/+8" and
// decodes to the two bytes FF EF. The result is raw bytes, and turning them into text by the
// part's charset is left to the caller.
QByteArray decodeGmailData(const QString &data)
{
    QByteArray bytes = data.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    return QByteArray::fromBase64(bytes);
}

} // namespace quorin
