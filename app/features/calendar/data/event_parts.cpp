/*
 * Turns attendees, attachments and reminder rows into JSON, printable text and hashes. Each type
 * has one constant table that pairs its members with a field kind and two key spellings, and both
 * the JSON writer and toString walk that table. The hash functions list the members by hand
 * instead, so a new member has to be added in both places. Nothing here keeps state: each function
 * works only on the value it is given.
 */
#include "app/features/calendar/data/event_parts.h"

#include "app/core/record/field_table.h"

namespace quorin {

namespace {

using namespace record;

// A member added to the struct but not to its table still compiles, yet is missing from both the
// JSON and the printed text.
const Field<EventAttendeeEntity> kAttendeeFields[] = {
    field<&EventAttendeeEntity::comment, Text>("comment", "comment"),
    field<&EventAttendeeEntity::displayName, Text>("displayName", "display_name"),
    field<&EventAttendeeEntity::email, Text>("email", "email"),
    field<&EventAttendeeEntity::id, Text>("id", "id"),
    field<&EventAttendeeEntity::organizer, Flag>("organizer", "organizer"),
    field<&EventAttendeeEntity::responseStatus, Optional<EnumItem<EventAttendeeResponseStatus>>>("responseStatus",
                                                                                                "response_status"),
};

const Field<EventAttachmentEntity> kAttachmentFields[] = {
    field<&EventAttachmentEntity::fileId, Text>("fileId", "file_id"),
    field<&EventAttachmentEntity::fileUrl, Text>("fileUrl", "file_url"),
    field<&EventAttachmentEntity::iconLink, Text>("iconLink", "icon_link"),
    field<&EventAttachmentEntity::mimeType, Text>("mimeType", "mime_type"),
    field<&EventAttachmentEntity::title, Text>("title", "title"),
    field<&EventAttachmentEntity::size, Optional<Integer>>("size", "size"),
    field<&EventAttachmentEntity::isInline, Flag>("isInline", "is_inline"),
};

// Lets an item kind, which handles a single JSON value, serve as a field kind, which handles the
// whole object. It is meant for members that are not optional: write inserts the key without
// looking at the value, so 0, false and an empty string still reach the row.
template <typename Item>
struct Plain {
    using T = ItemType<Item>;
    // A missing key arrives at Item::read as an undefined JSON value, so the item decides what
    // absence means; the key is passed again to say where the value came from.
    static T read(const QJsonObject &json, const QString &key) { return Item::read(json.value(key), key); }
    static void write(QJsonObject &json, const QString &key, const T &value) { json.insert(key, Item::write(value)); }
    static QString print(const T &value) { return Item::print(value); }
};

// The row's instants: the due time in UTC, the occurrence's times as local readings.
struct UtcTime {
    static QDateTime read(const QJsonValue &value, const QString &where) { return dateTimeFrom(value, where); }
    // Only the reading changes, not the instant: a time held as 10:00 at +02:00 is written as
    // 08:00 UTC.
    static QJsonValue write(const QDateTime &value) { return isoDateTime(value.toUTC()); }
    static QString print(const QDateTime &value) { return printableTime(value.toUTC()); }
};
struct LocalTime {
    static QDateTime read(const QJsonValue &value, const QString &where) { return dateTimeFrom(value, where); }
    // The reading depends on the time zone of the machine that writes the row: 08:00 UTC becomes
    // 10:00 where local time is +02:00.
    static QJsonValue write(const QDateTime &value) { return isoDateTime(value.toLocalTime()); }
    static QString print(const QDateTime &value) { return printableTime(value.toLocalTime()); }
};

using R = CalendarReminderEntity;
// The wrapper decides whether a key can be left out. "email" is the one optional member and so
// uses the bare kind; a new member that is not optional needs Plain.
const Field<R> kRowFields[] = {
    field<&R::id, Plain<TextItem>>("id", "id"),
    field<&R::title, Plain<TextItem>>("title", "title"),
    field<&R::minutes, Plain<Integer>>("minutes", "minutes"),
    field<&R::userId, Plain<TextItem>>("userId", "user_id"),
    field<&R::email, Text>("email", "email"),
    field<&R::eventId, Plain<TextItem>>("eventId", "event_id"),
    field<&R::deviceId, Plain<TextItem>>("deviceId", "device_id"),
    field<&R::calendarId, Plain<TextItem>>("calendarId", "calendar_id"),
    field<&R::calendarName, Plain<TextItem>>("calendarName", "calendar_name"),
    field<&R::provider, Plain<TextItem>>("provider", "provider"),
    field<&R::targetDateTime, Plain<UtcTime>>("targetDateTime", "target_date_time"),
    field<&R::startDate, Plain<LocalTime>>("startDate", "start_date"),
    field<&R::endDate, Plain<LocalTime>>("endDate", "end_date"),
    field<&R::locale, Plain<TextItem>>("locale", "locale"),
    field<&R::isAllDay, Plain<FlagItem>>("isAllDay", "is_all_day"),
    field<&R::isEncrypted, Plain<FlagItem>>("isEncrypted", "is_encrypted"),
    field<&R::iv, Plain<TextItem>>("iv", "iv"),
};

} // namespace

QString EventAttendeeEntity::toString() const
{
    return printFields<EventAttendeeEntity>("EventAttendeeEntity", kAttendeeFields, *this);
}

EventAttendeeEntity EventAttendeeEntity::withResponseStatus(std::optional<EventAttendeeResponseStatus> status) const
{
    // The attendee itself stays as it was, so the caller has to use the returned copy.
    EventAttendeeEntity copy = *this;
    copy.responseStatus = status;
    return copy;
}

size_t qHash(const EventAttendeeEntity &a, size_t seed) noexcept
{
    // Equality compares all members, so a member left out here would only cause more collisions,
    // while hashing something equality ignores would break lookups.
    return hashFields(seed, a.comment, a.displayName, a.email, a.id, a.organizer, a.responseStatus);
}

QJsonObject eventAttendeeToJson(const EventAttendeeEntity &attendee)
{
    return writeFields<EventAttendeeEntity>(kAttendeeFields, attendee);
}

QString EventAttachmentEntity::toString() const
{
    return printFields<EventAttachmentEntity>("EventAttachmentEntity", kAttachmentFields, *this);
}

size_t qHash(const EventAttachmentEntity &a, size_t seed) noexcept
{
    return hashFields(seed, a.fileId, a.fileUrl, a.iconLink, a.mimeType, a.title, a.size, a.isInline);
}

QJsonObject eventAttachmentToJson(const EventAttachmentEntity &attachment)
{
    return writeFields<EventAttachmentEntity>(kAttachmentFields, attachment);
}

QString CalendarReminderEntity::toString() const
{
    return printFields<CalendarReminderEntity>("CalendarReminderEntity", kRowFields, *this);
}

size_t qHash(const CalendarReminderEntity &r, size_t seed) noexcept
{
    return hashFields(seed, r.id, r.title, r.minutes, r.userId, r.email, r.eventId, r.deviceId, r.calendarId,
                      r.calendarName, r.provider, r.targetDateTime, r.startDate, r.endDate, r.locale, r.isAllDay,
                      r.isEncrypted, r.iv);
}

QJsonObject calendarReminderToJson(const CalendarReminderEntity &row)
{
    return writeFields<CalendarReminderEntity>(kRowFields, row);
}

} // namespace quorin
