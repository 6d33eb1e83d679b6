#include "app/core/graph/graph_records.h"

#include "app/core/record/field_table.h"

namespace quorin {

namespace {

using namespace record;
using NullText = Nullable<TextItem>;

const Field<OutlookEmailAddress> kEmailFields[] = {
    field<&OutlookEmailAddress::name, NullText>("name", "name"),
    field<&OutlookEmailAddress::address, NullText>("address", "address"),
};

const Field<OutlookItemBody> kBodyFields[] = {
    field<&OutlookItemBody::contentType, NullText>("contentType", "contentType"),
    field<&OutlookItemBody::content, NullText>("content", "content"),
};

const Field<OutlookEventAttachment> kAttachmentFields[] = {
    field<&OutlookEventAttachment::id, NullText>("id", "id"),
    field<&OutlookEventAttachment::name, NullText>("name", "name"),
    field<&OutlookEventAttachment::contentType, NullText>("contentType", "contentType"),
    field<&OutlookEventAttachment::size, Nullable<Integer>>("size", "size"),
    field<&OutlookEventAttachment::isInline, Nullable<FlagItem>>("isInline", "isInline"),
    field<&OutlookEventAttachment::lastModifiedDateTime, Nullable<Time>>("lastModifiedDateTime",
                                                                          "lastModifiedDateTime"),
    field<&OutlookEventAttachment::contentId, NullText>("contentId", "contentId"),
    field<&OutlookEventAttachment::contentBytes, NullText>("contentBytes", "contentBytes"),
};

template <typename R, std::size_t N>
R readAll(const Field<R> (&fields)[N], const QJsonObject &json)
{
    R record;
    readFields<R>(fields, json, record);
    return record;
}

} // namespace

OutlookEmailAddress outlookEmailAddressFromJson(const QJsonObject &json) { return readAll(kEmailFields, json); }
QJsonObject outlookEmailAddressToJson(const OutlookEmailAddress &a)
{
    return writeFields<OutlookEmailAddress>(kEmailFields, a);
}
OutlookItemBody outlookItemBodyFromJson(const QJsonObject &json) { return readAll(kBodyFields, json); }
QJsonObject outlookItemBodyToJson(const OutlookItemBody &b) { return writeFields<OutlookItemBody>(kBodyFields, b); }
OutlookEventAttachment outlookAttachmentFromJson(const QJsonObject &json) { return readAll(kAttachmentFields, json); }
QJsonObject outlookAttachmentToJson(const OutlookEventAttachment &a)
{
    return writeFields<OutlookEventAttachment>(kAttachmentFields, a);
}

QString OutlookEmailAddress::toString() const { return printFields<OutlookEmailAddress>("OutlookEmailAddress", kEmailFields, *this); }
QString OutlookItemBody::toString() const { return printFields<OutlookItemBody>("OutlookItemBody", kBodyFields, *this); }
QString OutlookEventAttachment::toString() const
{
    return printFields<OutlookEventAttachment>("OutlookEventAttachment", kAttachmentFields, *this);
}

} // namespace quorin
