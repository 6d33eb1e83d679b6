#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorin {

// Gmail API v1 resources under the API's own field names. Readers ignore unknown keys and
// throw TypeError on a value of the wrong JSON type; writers write the set fields only.
// 64-bit numbers the API sends as texts (historyId, internalDate) stay texts.

struct GmailMessagePartHeader {
    std::optional<QString> name;
    std::optional<QString> value;
    bool operator==(const GmailMessagePartHeader &) const = default;
};

struct GmailMessagePartBody {
    std::optional<QString> attachmentId;
    std::optional<qint64> size;
    std::optional<QString> data; // base64url
    bool operator==(const GmailMessagePartBody &) const = default;
};

struct GmailMessagePart {
    std::optional<QString> partId;
    std::optional<QString> mimeType;
    std::optional<QString> filename;
    std::optional<QList<GmailMessagePartHeader>> headers;
    std::optional<GmailMessagePartBody> body;
    std::optional<std::vector<GmailMessagePart>> parts;
    bool operator==(const GmailMessagePart &) const = default;
};

struct GmailMessage {
    std::optional<QString> id;
    std::optional<QString> threadId;
    std::optional<QStringList> labelIds;
    std::optional<GmailMessagePart> payload;
    std::optional<QString> raw; // base64url of the whole MIME text
    std::optional<QString> snippet;
    std::optional<QString> historyId;
    std::optional<QString> internalDate;
    std::optional<qint64> sizeEstimate;
    bool operator==(const GmailMessage &) const = default;
};

struct GmailLabelColor {
    std::optional<QString> backgroundColor;
    std::optional<QString> textColor;
    bool operator==(const GmailLabelColor &) const = default;
};

struct GmailLabel {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> type;
    std::optional<QString> messageListVisibility;
    std::optional<QString> labelListVisibility;
    std::optional<GmailLabelColor> color;
    std::optional<qint64> messagesTotal;
    std::optional<qint64> messagesUnread;
    std::optional<qint64> threadsTotal;
    std::optional<qint64> threadsUnread;
    bool operator==(const GmailLabel &) const = default;
};

GmailMessage gmailMessageFromJson(const QJsonObject &json);
QJsonObject gmailMessageToJson(const GmailMessage &message);
GmailMessagePart gmailPartFromJson(const QJsonObject &json);
QJsonObject gmailPartToJson(const GmailMessagePart &part);
GmailLabel gmailLabelFromJson(const QJsonObject &json);
QJsonObject gmailLabelToJson(const GmailLabel &label);

// The message with the given fields replaced; every other field copied.
GmailMessage copyGmailMessageWith(const GmailMessage &message, std::optional<QStringList> labelIds,
                                  std::optional<QString> snippet = std::nullopt,
                                  std::optional<GmailMessagePart> payload = std::nullopt);

// The value of the first payload header whose lower-cased name is `lowerName`.
std::optional<QString> gmailHeader(const GmailMessage &message, const QString &lowerName);

// Part data: base64 in either alphabet, padded or not.
QByteArray decodeGmailData(const QString &data);

} // namespace quorin
