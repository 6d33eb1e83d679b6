#include "app/features/mail/data/outlook_message_entity.h"

#include "app/core/record/field_table.h"

#include <cstdlib>

namespace quorin {

namespace {

using namespace record;

using EmailItem = Nested<OutlookEmailAddress, outlookEmailAddressFromJson, outlookEmailAddressToJson>;
using BodyItem = Nested<OutlookItemBody, outlookItemBodyFromJson, outlookItemBodyToJson>;
using AttachmentItem = Nested<OutlookEventAttachment, outlookAttachmentFromJson, outlookAttachmentToJson>;

struct RecipientItem {
    static Recipient read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return recipientFromJson(objectFrom(value, where)); });
    }
    static QJsonValue write(const Recipient &value) { return recipientToJson(value); }
    static QString print(const Recipient &) { return QStringLiteral("Recipient"); }
};

struct FlagObject {
    static OutlookFollowupFlag read(const QJsonValue &value, const QString &where)
    {
        return inContext(where, [&] { return followupFlagFromJson(objectFrom(value, where)); });
    }
    static QJsonValue write(const OutlookFollowupFlag &value) { return followupFlagToJson(value); }
    static QString print(const OutlookFollowupFlag &) { return QStringLiteral("OutlookFollowupFlag"); }
};

using Stamp = Optional<Time>;
using Recipients = Optional<ListOf<RecipientItem>>;

const Field<Recipient> kRecipientFields[] = {
    field<&Recipient::emailAddress, Nullable<EmailItem>>("emailAddress", "emailAddress"),
};

const Field<OutlookFollowupFlag> kFlagFields[] = {
    field<&OutlookFollowupFlag::flagStatus, Nullable<TextItem>>("flagStatus", "flagStatus"),
    field<&OutlookFollowupFlag::completedDateTime, Nullable<Time>>("completedDateTime", "completedDateTime"),
    field<&OutlookFollowupFlag::dueDateTime, Nullable<Time>>("dueDateTime", "dueDateTime"),
    field<&OutlookFollowupFlag::startDateTime, Nullable<Time>>("startDateTime", "startDateTime"),
};

using M = OutlookMessageEntity;
const Field<M> kMessageFields[] = {
    field<&M::id, Text>("id", "id"),
    field<&M::subject, Text>("subject", "subject"),
    field<&M::bodyPreview, Text>("bodyPreview", "bodyPreview"),
    field<&M::hasAttachments, Flag>("hasAttachments", "hasAttachments"),
    field<&M::conversationId, Text>("conversationId", "conversationId"),
    field<&M::importance, Text>("importance", "importance"),
    field<&M::receivedDateTime, Stamp>("receivedDateTime", "receivedDateTime"),
    field<&M::sentDateTime, Stamp>("sentDateTime", "sentDateTime"),
    field<&M::createdDateTime, Stamp>("createdDateTime", "createdDateTime"),
    field<&M::lastModifiedDateTime, Stamp>("lastModifiedDateTime", "lastModifiedDateTime"),
    field<&M::sender, Optional<RecipientItem>>("sender", "sender"),
    field<&M::from, Optional<RecipientItem>>("from", "from"),
    field<&M::toRecipients, Recipients>("toRecipients", "toRecipients"),
    field<&M::ccRecipients, Recipients>("ccRecipients", "ccRecipients"),
    field<&M::bccRecipients, Recipients>("bccRecipients", "bccRecipients"),
    field<&M::body, Optional<BodyItem>>("body", "body"),
    field<&M::isRead, Flag>("isRead", "isRead"),
    field<&M::parentFolderId, Text>("parentFolderId", "parentFolderId"),
    field<&M::flag, Optional<FlagObject>>("flag", "flag"),
    field<&M::labelIds, Optional<TextListItem>>("labelIds", "labelIds"),
    field<&M::attachments, Optional<ListOf<AttachmentItem>>>("attachments", "attachments"),
};

template <typename R, std::size_t N>
R readAll(const Field<R> (&fields)[N], const QJsonObject &json)
{
    R record;
    readFields<R>(fields, json, record);
    return record;
}

} // namespace

OutlookMessageEntity outlookMessageFromJson(const QJsonObject &json) { return readAll(kMessageFields, json); }
QJsonObject outlookMessageToJson(const OutlookMessageEntity &m) { return writeFields<M>(kMessageFields, m); }
Recipient recipientFromJson(const QJsonObject &json) { return readAll(kRecipientFields, json); }
QJsonObject recipientToJson(const Recipient &r) { return writeFields<Recipient>(kRecipientFields, r); }
OutlookFollowupFlag followupFlagFromJson(const QJsonObject &json) { return readAll(kFlagFields, json); }
QJsonObject followupFlagToJson(const OutlookFollowupFlag &f) { return writeFields<OutlookFollowupFlag>(kFlagFields, f); }

bool isNewlyCreated(const OutlookMessageEntity &message)
{
    if (!message.createdDateTime || !message.lastModifiedDateTime)
        return false;
    const qint64 apartMs = std::llabs(message.createdDateTime->msecsTo(*message.lastModifiedDateTime));
    return apartMs <= 5000;
}

OutlookMessageEntity copyOutlookMessageWith(const OutlookMessageEntity &message, std::optional<QStringList> labelIds)
{
    OutlookMessageEntity copy = message;
    if (labelIds)
        copy.labelIds = std::move(labelIds);
    return copy;
}

} // namespace quorin
