#pragma once

#include "app/core/graph/graph_records.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// A Graph recipient of a mail. Always writes "emailAddress", as null when unset.
struct Recipient {
    std::optional<OutlookEmailAddress> emailAddress;
    bool operator==(const Recipient &) const = default;
};

// Graph followupFlag. Always writes its four keys.
struct OutlookFollowupFlag {
    std::optional<QString> flagStatus;
    std::optional<QDateTime> completedDateTime;
    std::optional<QDateTime> dueDateTime;
    std::optional<QDateTime> startDateTime;
    bool operator==(const OutlookFollowupFlag &) const = default;
};

// A Graph mail message as the system keeps it, plus the label ids the system gives it
// (never sent by Graph). Date-times keep the zone their text gives. Writes set fields only.
struct OutlookMessageEntity {
    std::optional<QString> id;
    std::optional<QString> subject;
    std::optional<QString> bodyPreview;
    std::optional<bool> hasAttachments;
    std::optional<QString> conversationId;
    std::optional<QString> importance;
    std::optional<QDateTime> receivedDateTime;
    std::optional<QDateTime> sentDateTime;
    std::optional<QDateTime> createdDateTime;
    std::optional<QDateTime> lastModifiedDateTime;
    std::optional<Recipient> sender;
    std::optional<Recipient> from;
    std::optional<QList<Recipient>> toRecipients;
    std::optional<QList<Recipient>> ccRecipients;
    std::optional<QList<Recipient>> bccRecipients;
    std::optional<OutlookItemBody> body;
    std::optional<bool> isRead;
    std::optional<QString> parentFolderId;
    std::optional<OutlookFollowupFlag> flag;
    std::optional<QStringList> labelIds;
    std::optional<QList<OutlookEventAttachment>> attachments;
    bool operator==(const OutlookMessageEntity &) const = default;
};

// Readers throw TypeError on a value of the wrong JSON type (a date text that is not
// ISO 8601 included).
OutlookMessageEntity outlookMessageFromJson(const QJsonObject &json);
QJsonObject outlookMessageToJson(const OutlookMessageEntity &message);
Recipient recipientFromJson(const QJsonObject &json);
QJsonObject recipientToJson(const Recipient &recipient);
OutlookFollowupFlag followupFlagFromJson(const QJsonObject &json);
QJsonObject followupFlagToJson(const OutlookFollowupFlag &flag);

// Created and last changed at most five seconds apart, in either order.
bool isNewlyCreated(const OutlookMessageEntity &message);

// The message with new label ids (the one field the system replaces).
OutlookMessageEntity copyOutlookMessageWith(const OutlookMessageEntity &message, std::optional<QStringList> labelIds);

} // namespace quorin
