#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// Microsoft Graph models nested in both events and mail messages, under Graph's property
// names. Each writes every key (JSON null for an unset field). Readers ignore unknown keys
// and throw TypeError on a value of the wrong JSON type.

// Graph emailAddress; all keys.
struct OutlookEmailAddress {
    std::optional<QString> name;
    std::optional<QString> address;
    bool operator==(const OutlookEmailAddress &) const = default;
    QString toString() const;
};

// Graph itemBody; all keys.
struct OutlookItemBody {
    std::optional<QString> contentType;
    std::optional<QString> content;
    bool operator==(const OutlookItemBody &) const = default;
    QString toString() const;
};

// Graph attachment; all keys.
struct OutlookEventAttachment {
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> contentType;
    std::optional<qint64> size;
    std::optional<bool> isInline;
    std::optional<QDateTime> lastModifiedDateTime;
    std::optional<QString> contentId;
    std::optional<QString> contentBytes; // base64, when Graph sends it
    bool operator==(const OutlookEventAttachment &) const = default;
    QString toString() const;
};

OutlookEmailAddress outlookEmailAddressFromJson(const QJsonObject &json);
QJsonObject outlookEmailAddressToJson(const OutlookEmailAddress &address);
OutlookItemBody outlookItemBodyFromJson(const QJsonObject &json);
QJsonObject outlookItemBodyToJson(const OutlookItemBody &body);
OutlookEventAttachment outlookAttachmentFromJson(const QJsonObject &json);
QJsonObject outlookAttachmentToJson(const OutlookEventAttachment &attachment);

} // namespace quorin
