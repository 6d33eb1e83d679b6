/*
 * Converts Outlook calendar events and the records nested in them between JSON and C++ values, and
 * also prints and hashes them. A constant field table per record drives the work: readAll fills a
 * fresh record from it, writeFields builds the JSON, and printFields builds the text for toString.
 * Nested records are reached through item types that carry a pair of conversion functions, so
 * reading an event works down through attendees, locations, recurrence and meeting data. Hashing
 * goes through the written JSON, which means a table row affects reading, writing, printing and,
 * directly or through an enclosing record, the hash. The tables are the only state shared here,
 * and they are constant.
 */
#include "app/features/calendar/data/outlook_event_entity.h"

#include "app/core/record/field_table.h"

#include <QJsonDocument>

namespace quorin {

namespace {

using namespace record;

// The item for floating-point values, used for latitude and longitude. It offers the same read,
// write and print trio that Required calls on the item it wraps, so a new item type for these
// tables needs all three.
struct RealItem {
    static double read(const QJsonValue &value, const QString &where) { return doubleFrom(value, where); }
    static QJsonValue write(double value) { return value; }
    // FloatingPointShortest asks for the fewest digits that still read back as the same double.
    // 47.6 prints as 47.6, not as 47.600000000000001, and no digits are lost as they would be with
    // the default precision of six.
    static QString print(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }
};

// A key that must hold a value.
template <typename Item>
struct Required {
    using T = ItemType<Item>;
    // Reads a key whose absence is an error rather than an empty value. Only emailAddress of an
    // attendee uses it, so an attendee without an address is reported instead of becoming a record
    // with a blank one.
    static T read(const QJsonObject &json, const QString &key)
    {
        // For a missing key QJsonObject::value gives an Undefined value, not an error, so the
        // check below has to come before the item sees it.
        const QJsonValue value = json.value(key);
        // The expected kind is fixed as "object", which fits the one use with EmailItem. Wrapping
        // a text or number item would need another word here. Item::read follows directly, so this
        // branch relies on wrongType not returning; otherwise the absent value would reach the
        // item.
        if (isAbsent(value))
            wrongType(key, QStringLiteral("object"), value);
        return Item::read(value, key);
    }
    // Inserts without any test for emptiness, so the key is present in each object written, in
    // line with read, which insists on it.
    static void write(QJsonObject &json, const QString &key, const T &value) { json.insert(key, Item::write(value)); }
    static QString print(const T &value) { return Item::print(value); }
};

using NullText = Nullable<TextItem>;
using Number = Optional<Integer>;
using Texts = Optional<TextListItem>;

using EmailItem = Nested<OutlookEmailAddress, outlookEmailAddressFromJson, outlookEmailAddressToJson>;
using BodyItem = Nested<OutlookItemBody, outlookItemBodyFromJson, outlookItemBodyToJson>;
using AttendeeItem = Nested<OutlookAttendee, outlookAttendeeFromJson, outlookAttendeeToJson>;
using AttachmentItem = Nested<OutlookEventAttachment, outlookAttachmentFromJson, outlookAttachmentToJson>;
using DateTimeItem = Nested<DateTimeTimeZone, dateTimeTimeZoneFromJson, dateTimeTimeZoneToJson>;
using RecurrenceItem = Nested<PatternedRecurrence, patternedRecurrenceFromJson, patternedRecurrenceToJson>;
using LocationItem = Nested<Location, locationFromJson, locationToJson>;
using EventItem = Nested<OutlookEventEntity, outlookEventFromJson, outlookEventToJson>;

// These declarations break a cycle. A table names an item, the item takes the conversion functions
// as template arguments, and those functions use a table again. The functions must therefore be
// declared before the aliases below and can be defined only after the tables. A new nested record
// needs the same order: declarations, alias, table, definitions.
AttendeeStatus attendeeStatusFromJson(const QJsonObject &json);
QJsonObject attendeeStatusToJson(const AttendeeStatus &status);
PhysicalAddress physicalAddressFromJson(const QJsonObject &json);
QJsonObject physicalAddressToJson(const PhysicalAddress &address);
OutlookGeoCoordinates coordinatesFromJson(const QJsonObject &json);
QJsonObject coordinatesToJson(const OutlookGeoCoordinates &coordinates);
ResponseStatus responseStatusFromJson(const QJsonObject &json);
QJsonObject responseStatusToJson(const ResponseStatus &status);
RecurrencePattern patternFromJson(const QJsonObject &json);
QJsonObject patternToJson(const RecurrencePattern &pattern);
RecurrenceRange rangeFromJson(const QJsonObject &json);
QJsonObject rangeToJson(const RecurrenceRange &range);
Phone phoneFromJson(const QJsonObject &json);
QJsonObject phoneToJson(const Phone &phone);
OnlineMeetingInfo meetingFromJson(const QJsonObject &json);
QJsonObject meetingToJson(const OnlineMeetingInfo &info);
OutlookEventRecipient recipientFromJson(const QJsonObject &json);
QJsonObject recipientToJson(const OutlookEventRecipient &recipient);

using StatusItem = Nested<AttendeeStatus, attendeeStatusFromJson, attendeeStatusToJson>;
using AddressItem = Nested<PhysicalAddress, physicalAddressFromJson, physicalAddressToJson>;
using CoordinatesItem = Nested<OutlookGeoCoordinates, coordinatesFromJson, coordinatesToJson>;
using ResponseItem = Nested<ResponseStatus, responseStatusFromJson, responseStatusToJson>;
using PatternItem = Nested<RecurrencePattern, patternFromJson, patternToJson>;
using RangeItem = Nested<RecurrenceRange, rangeFromJson, rangeToJson>;
using PhoneItem = Nested<Phone, phoneFromJson, phoneToJson>;
using MeetingItem = Nested<OnlineMeetingInfo, meetingFromJson, meetingToJson>;
using RecipientItem = Nested<OutlookEventRecipient, recipientFromJson, recipientToJson>;

// In this and the following tables a row binds a member to the item that converts it and gives the
// field's name twice, the same both times. Adding a member to a record without adding a row leaves
// it out of the JSON, the printed text and the hash, with no compile error to point it out.
const Field<AttendeeStatus> kStatusFields[] = {
    field<&AttendeeStatus::response, NullText>("response", "response"),
    field<&AttendeeStatus::time, NullText>("time", "time"),
};

// The address is the one Required row in this code; type and status are nullable. Nothing here
// catches what wrongType raises, so a single attendee without an address can affect the reading of
// the whole event around it.
const Field<OutlookAttendee> kAttendeeFields[] = {
    field<&OutlookAttendee::type, NullText>("type", "type"),
    field<&OutlookAttendee::status, Nullable<StatusItem>>("status", "status"),
    field<&OutlookAttendee::emailAddress, Required<EmailItem>>("emailAddress", "emailAddress"),
};

// These rows use the nullable text item, whereas the location that holds the address uses plain
// Text for its own fields. The two are separate items, so exchanging one for the other can change
// the JSON written and with it the hash of a Location.
const Field<PhysicalAddress> kAddressFields[] = {
    field<&PhysicalAddress::street, NullText>("street", "street"),
    field<&PhysicalAddress::city, NullText>("city", "city"),
    field<&PhysicalAddress::state, NullText>("state", "state"),
    field<&PhysicalAddress::countryOrRegion, NullText>("countryOrRegion", "countryOrRegion"),
    field<&PhysicalAddress::postalCode, NullText>("postalCode", "postalCode"),
};

// The only rows with real numbers. Each coordinate is nullable by itself, and nothing checks that
// both are present or that they lie within the range of a latitude or longitude.
const Field<OutlookGeoCoordinates> kCoordinateFields[] = {
    field<&OutlookGeoCoordinates::latitude, Nullable<RealItem>>("latitude", "latitude"),
    field<&OutlookGeoCoordinates::longitude, Nullable<RealItem>>("longitude", "longitude"),
};

// Used for both start and end of an event. Clock time and zone name stay two separate texts and no
// conversion is made between zones, so 09:00 in UTC and 10:00 in a zone one hour ahead remain
// different values although they are the same instant.
const Field<DateTimeTimeZone> kDateTimeFields[] = {
    field<&DateTimeTimeZone::dateTime, Text>("dateTime", "dateTime"),
    field<&DateTimeTimeZone::timeZone, Text>("timeZone", "timeZone"),
};

// Plain Text here, but nullable text in the similar table for an attendee's status. The two
// records look alike yet are converted by different items, so they can't simply share one table.
const Field<ResponseStatus> kResponseFields[] = {
    field<&ResponseStatus::response, Text>("response", "response"),
    field<&ResponseStatus::time, Text>("time", "time"),
};

// Which fields matter depends on type, and the table doesn't check that they fit together. Every
// second Tuesday, for example, is type "weekly", interval 2 and daysOfWeek with "tuesday", while
// month, dayOfMonth and index have no part in it. Code that builds a pattern has to keep the
// combination consistent.
const Field<RecurrencePattern> kPatternFields[] = {
    field<&RecurrencePattern::type, Text>("type", "type"),
    field<&RecurrencePattern::interval, Number>("interval", "interval"),
    field<&RecurrencePattern::month, Number>("month", "month"),
    field<&RecurrencePattern::dayOfMonth, Number>("dayOfMonth", "dayOfMonth"),
    field<&RecurrencePattern::daysOfWeek, Texts>("daysOfWeek", "daysOfWeek"),
    field<&RecurrencePattern::firstDayOfWeek, Text>("firstDayOfWeek", "firstDayOfWeek"),
    field<&RecurrencePattern::index, Text>("index", "index"),
};

// The type decides whether endDate or numberOfOccurrences limits the series: ten meetings are type
// "numbered" with a count of 10. Both have rows and neither is checked against the type. The dates
// are kept as text and are not parsed here.
const Field<RecurrenceRange> kRangeFields[] = {
    field<&RecurrenceRange::endDate, Text>("endDate", "endDate"),
    field<&RecurrenceRange::numberOfOccurrences, Number>("numberOfOccurrences", "numberOfOccurrences"),
    field<&RecurrenceRange::recurrenceTimeZone, Text>("recurrenceTimeZone", "recurrenceTimeZone"),
    field<&RecurrenceRange::startDate, Text>("startDate", "startDate"),
    field<&RecurrenceRange::type, Text>("type", "type"),
};

// Pattern and range are each optional at this level, so code using a recurrence has to allow for
// one being there without the other.
const Field<PatternedRecurrence> kRecurrenceFields[] = {
    field<&PatternedRecurrence::pattern, Optional<PatternItem>>("pattern", "pattern"),
    field<&PatternedRecurrence::range, Optional<RangeItem>>("range", "range"),
};

// One table serves both the single location of an event and each entry of its locations list, so a
// change to a row affects both.
const Field<Location> kLocationFields[] = {
    field<&Location::displayName, Text>("displayName", "displayName"),
    field<&Location::locationEmailAddress, Text>("locationEmailAddress", "locationEmailAddress"),
    field<&Location::address, Optional<AddressItem>>("address", "address"),
    field<&Location::coordinates, Optional<CoordinatesItem>>("coordinates", "coordinates"),
};

const Field<Phone> kPhoneFields[] = {
    field<&Phone::number, Text>("number", "number"),
    field<&Phone::type, Text>("type", "type"),
};

// The phones are full records with number and type, read one by one through PhoneItem, while
// tollFreeNumbers is a plain list of texts.
const Field<OnlineMeetingInfo> kMeetingFields[] = {
    field<&OnlineMeetingInfo::conferenceId, Text>("conferenceId", "conferenceId"),
    field<&OnlineMeetingInfo::joinUrl, Text>("joinUrl", "joinUrl"),
    field<&OnlineMeetingInfo::phones, Optional<ListOf<PhoneItem>>>("phones", "phones"),
    field<&OnlineMeetingInfo::quickDial, Text>("quickDial", "quickDial"),
    field<&OnlineMeetingInfo::tollFreeNumbers, Texts>("tollFreeNumbers", "tollFreeNumbers"),
    field<&OnlineMeetingInfo::tollNumber, Text>("tollNumber", "tollNumber"),
};

// Unlike an attendee, a recipient may lack its emailAddress, since the row is Optional and not
// Required. Code that shows the organizer has to expect that.
const Field<OutlookEventRecipient> kRecipientFields[] = {
    field<&OutlookEventRecipient::emailAddress, Optional<EmailItem>>("emailAddress", "emailAddress"),
};

using E = OutlookEventEntity;
// The table refers to itself: exceptionOccurrences is a list of EventItem, whose functions use
// these same rows. Reading, writing and printing therefore recurse as deep as the events are
// nested and end where an event has no such list. Of the fields with a fixed vocabulary, only
// onlineMeetingProvider is converted to an enum; type, importance, sensitivity and showAs stay
// Text, so a value new to the application needs no change here.
const Field<E> kEventFields[] = {
    field<&E::allowNewTimeProposals, Flag>("allowNewTimeProposals", "allowNewTimeProposals"),
    field<&E::attendees, Optional<ListOf<AttendeeItem>>>("attendees", "attendees"),
    field<&E::body, Optional<BodyItem>>("body", "body"),
    field<&E::bodyPreview, Text>("bodyPreview", "bodyPreview"),
    field<&E::cancelledOccurrences, Texts>("cancelledOccurrences", "cancelledOccurrences"),
    field<&E::exceptionOccurrences, Optional<ListOf<EventItem>>>("exceptionOccurrences", "exceptionOccurrences"),
    field<&E::occurrenceId, Text>("occurrenceId", "occurrenceId"),
    field<&E::categories, Texts>("categories", "categories"),
    field<&E::changeKey, Text>("changeKey", "changeKey"),
    field<&E::createdDateTime, Text>("createdDateTime", "createdDateTime"),
    field<&E::end, Optional<DateTimeItem>>("end", "end"),
    field<&E::hasAttachments, Flag>("hasAttachments", "hasAttachments"),
    field<&E::hideAttendees, Flag>("hideAttendees", "hideAttendees"),
    field<&E::iCalUId, Text>("iCalUId", "iCalUId"),
    field<&E::id, Text>("id", "id"),
    field<&E::importance, Text>("importance", "importance"),
    field<&E::isAllDay, Flag>("isAllDay", "isAllDay"),
    field<&E::isCancelled, Flag>("isCancelled", "isCancelled"),
    field<&E::isDraft, Flag>("isDraft", "isDraft"),
    field<&E::isOnlineMeeting, Flag>("isOnlineMeeting", "isOnlineMeeting"),
    field<&E::isOrganizer, Flag>("isOrganizer", "isOrganizer"),
    field<&E::isReminderOn, Flag>("isReminderOn", "isReminderOn"),
    field<&E::lastModifiedDateTime, Text>("lastModifiedDateTime", "lastModifiedDateTime"),
    field<&E::location, Optional<LocationItem>>("location", "location"),
    field<&E::locations, Optional<ListOf<LocationItem>>>("locations", "locations"),
    field<&E::onlineMeeting, Optional<MeetingItem>>("onlineMeeting", "onlineMeeting"),
    field<&E::onlineMeetingProvider, Optional<EnumItem<OnlineMeetingProviderType>>>("onlineMeetingProvider",
                                                                                    "onlineMeetingProvider"),
    field<&E::onlineMeetingUrl, Text>("onlineMeetingUrl", "onlineMeetingUrl"),
    field<&E::organizer, Optional<RecipientItem>>("organizer", "organizer"),
    field<&E::originalEndTimeZone, Text>("originalEndTimeZone", "originalEndTimeZone"),
    field<&E::originalStart, Text>("originalStart", "originalStart"),
    field<&E::originalStartTimeZone, Text>("originalStartTimeZone", "originalStartTimeZone"),
    field<&E::recurrence, Optional<RecurrenceItem>>("recurrence", "recurrence"),
    field<&E::reminderMinutesBeforeStart, Number>("reminderMinutesBeforeStart", "reminderMinutesBeforeStart"),
    field<&E::responseRequested, Flag>("responseRequested", "responseRequested"),
    field<&E::responseStatus, Optional<ResponseItem>>("responseStatus", "responseStatus"),
    field<&E::sensitivity, Text>("sensitivity", "sensitivity"),
    field<&E::seriesMasterId, Text>("seriesMasterId", "seriesMasterId"),
    field<&E::showAs, Text>("showAs", "showAs"),
    field<&E::start, Optional<DateTimeItem>>("start", "start"),
    field<&E::subject, Text>("subject", "subject"),
    field<&E::transactionId, Text>("transactionId", "transactionId"),
    field<&E::type, Text>("type", "type"),
    field<&E::webLink, Text>("webLink", "webLink"),
    field<&E::attachments, Optional<ListOf<AttachmentItem>>>("attachments", "attachments"),
};

// The record type and the row count are both deduced from the table, so a table can grow without a
// size to maintain, and the table passed in decides which record comes back.
template <typename R, std::size_t N>
R readAll(const Field<R> (&fields)[N], const QJsonObject &json)
{
    // R must be default-constructible. A member that has no row, or that readFields leaves alone,
    // keeps the value it gets here.
    R record;
    readFields<R>(fields, json, record);
    return record;
}

// Equal records write equal JSON, so its bytes hash consistently with the equality.
size_t hashJson(const QJsonObject &json, size_t seed)
{
    // QJsonObject keeps its keys sorted, so the order of the table rows doesn't influence the
    // bytes. Compact form leaves out whitespace. The seed goes into the result, and QHash picks
    // its seed per process by default, so a hash must not be stored or compared between runs.
    return qHash(QJsonDocument(json).toJson(QJsonDocument::Compact), seed);
}

// Each pair from here on uses one table for both directions, so a field can't be read under one
// set of rows and written under another.
AttendeeStatus attendeeStatusFromJson(const QJsonObject &json) { return readAll(kStatusFields, json); }
QJsonObject attendeeStatusToJson(const AttendeeStatus &s) { return writeFields<AttendeeStatus>(kStatusFields, s); }
PhysicalAddress physicalAddressFromJson(const QJsonObject &json) { return readAll(kAddressFields, json); }
QJsonObject physicalAddressToJson(const PhysicalAddress &a) { return writeFields<PhysicalAddress>(kAddressFields, a); }
OutlookGeoCoordinates coordinatesFromJson(const QJsonObject &json) { return readAll(kCoordinateFields, json); }
QJsonObject coordinatesToJson(const OutlookGeoCoordinates &c)
{
    return writeFields<OutlookGeoCoordinates>(kCoordinateFields, c);
}
ResponseStatus responseStatusFromJson(const QJsonObject &json) { return readAll(kResponseFields, json); }
QJsonObject responseStatusToJson(const ResponseStatus &s) { return writeFields<ResponseStatus>(kResponseFields, s); }
RecurrencePattern patternFromJson(const QJsonObject &json) { return readAll(kPatternFields, json); }
QJsonObject patternToJson(const RecurrencePattern &p) { return writeFields<RecurrencePattern>(kPatternFields, p); }
RecurrenceRange rangeFromJson(const QJsonObject &json) { return readAll(kRangeFields, json); }
QJsonObject rangeToJson(const RecurrenceRange &r) { return writeFields<RecurrenceRange>(kRangeFields, r); }
Phone phoneFromJson(const QJsonObject &json) { return readAll(kPhoneFields, json); }
QJsonObject phoneToJson(const Phone &p) { return writeFields<Phone>(kPhoneFields, p); }
OnlineMeetingInfo meetingFromJson(const QJsonObject &json) { return readAll(kMeetingFields, json); }
QJsonObject meetingToJson(const OnlineMeetingInfo &m) { return writeFields<OnlineMeetingInfo>(kMeetingFields, m); }
OutlookEventRecipient recipientFromJson(const QJsonObject &json) { return readAll(kRecipientFields, json); }
QJsonObject recipientToJson(const OutlookEventRecipient &r)
{
    return writeFields<OutlookEventRecipient>(kRecipientFields, r);
}

} // namespace

// From here the functions have external linkage. The item aliases near the top already name them
// as template arguments, so their declarations have to come in through an included header, and
// their signatures must match what Nested takes.
OutlookAttendee outlookAttendeeFromJson(const QJsonObject &json) { return readAll(kAttendeeFields, json); }
QJsonObject outlookAttendeeToJson(const OutlookAttendee &a) { return writeFields<OutlookAttendee>(kAttendeeFields, a); }
DateTimeTimeZone dateTimeTimeZoneFromJson(const QJsonObject &json) { return readAll(kDateTimeFields, json); }
QJsonObject dateTimeTimeZoneToJson(const DateTimeTimeZone &v) { return writeFields<DateTimeTimeZone>(kDateTimeFields, v); }
PatternedRecurrence patternedRecurrenceFromJson(const QJsonObject &json) { return readAll(kRecurrenceFields, json); }
QJsonObject patternedRecurrenceToJson(const PatternedRecurrence &r)
{
    return writeFields<PatternedRecurrence>(kRecurrenceFields, r);
}
Location locationFromJson(const QJsonObject &json) { return readAll(kLocationFields, json); }
QJsonObject locationToJson(const Location &l) { return writeFields<Location>(kLocationFields, l); }
OutlookEventEntity outlookEventFromJson(const QJsonObject &json) { return readAll(kEventFields, json); }
// Writes from the full table, including fields such as id, changeKey and webLink. Request bodies
// for creating or changing an event are built by outlookEventCreateJson and outlookEventPatchJson,
// which limit themselves to the fields the service accepts.
QJsonObject outlookEventToJson(const OutlookEventEntity &e) { return writeFields<OutlookEventEntity>(kEventFields, e); }

// The printed forms use the same tables as the JSON, so a new row shows up in both. The first
// argument is only a label and is not tied to the type by the compiler; renaming a struct means
// changing it by hand.
QString AttendeeStatus::toString() const { return printFields<AttendeeStatus>("AttendeeStatus", kStatusFields, *this); }
QString OutlookAttendee::toString() const { return printFields<OutlookAttendee>("OutlookAttendee", kAttendeeFields, *this); }
QString PhysicalAddress::toString() const { return printFields<PhysicalAddress>("PhysicalAddress", kAddressFields, *this); }
QString OutlookGeoCoordinates::toString() const
{
    return printFields<OutlookGeoCoordinates>("OutlookGeoCoordinates", kCoordinateFields, *this);
}
QString DateTimeTimeZone::toString() const { return printFields<DateTimeTimeZone>("DateTimeTimeZone", kDateTimeFields, *this); }
QString ResponseStatus::toString() const { return printFields<ResponseStatus>("ResponseStatus", kResponseFields, *this); }
QString RecurrencePattern::toString() const { return printFields<RecurrencePattern>("RecurrencePattern", kPatternFields, *this); }
QString RecurrenceRange::toString() const { return printFields<RecurrenceRange>("RecurrenceRange", kRangeFields, *this); }
QString PatternedRecurrence::toString() const
{
    return printFields<PatternedRecurrence>("PatternedRecurrence", kRecurrenceFields, *this);
}
QString Location::toString() const { return printFields<Location>("Location", kLocationFields, *this); }
QString Phone::toString() const { return printFields<Phone>("Phone", kPhoneFields, *this); }
QString OnlineMeetingInfo::toString() const { return printFields<OnlineMeetingInfo>("OnlineMeetingInfo", kMeetingFields, *this); }
// The label is the short "Recipient", the one here that differs from the name of its type.
QString OutlookEventRecipient::toString() const { return printFields<OutlookEventRecipient>("Recipient", kRecipientFields, *this); }
// The rows include body, attendees, attachments and nested exceptions, so the text of one event
// can be long and can hold personal details; keep that in mind before logging it.
QString OutlookEventEntity::toString() const { return printFields<OutlookEventEntity>("OutlookEventEntity", kEventFields, *this); }

// Covers the content, not just the id: two states of one event with different subjects normally
// hash apart, so an event used as a key must not be changed while it is in the container. Each
// call writes the complete event to JSON first, which costs more the larger the event is. As the
// function is noexcept, an exception raised while writing would end the program.
size_t qHash(const OutlookEventEntity &v, size_t seed) noexcept { return hashJson(outlookEventToJson(v), seed); }
// Address and coordinates count through the JSON nested in the location, so they need no hash
// functions of their own for this.
size_t qHash(const Location &v, size_t seed) noexcept { return hashJson(locationToJson(v), seed); }
size_t qHash(const RecurrencePattern &v, size_t seed) noexcept { return hashJson(patternToJson(v), seed); }
size_t qHash(const RecurrenceRange &v, size_t seed) noexcept { return hashJson(rangeToJson(v), seed); }
size_t qHash(const PatternedRecurrence &v, size_t seed) noexcept { return hashJson(patternedRecurrenceToJson(v), seed); }
size_t qHash(const DateTimeTimeZone &v, size_t seed) noexcept { return hashJson(dateTimeTimeZoneToJson(v), seed); }
size_t qHash(const ResponseStatus &v, size_t seed) noexcept { return hashJson(responseStatusToJson(v), seed); }
size_t qHash(const OutlookEventRecipient &v, size_t seed) noexcept { return hashJson(recipientToJson(v), seed); }
size_t qHash(const OnlineMeetingInfo &v, size_t seed) noexcept { return hashJson(meetingToJson(v), seed); }
// A record that gets a hash function here needs its ToJson function to cover each member its
// equality compares. A member left out still gives valid hashes, but records differing only in it
// collide.
size_t qHash(const Phone &v, size_t seed) noexcept { return hashJson(phoneToJson(v), seed); }

} // namespace quorin
