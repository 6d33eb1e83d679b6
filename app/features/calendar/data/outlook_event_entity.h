#pragma once

#include "app/core/graph/graph_records.h"
#include "app/features/calendar/data/calendar_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorin {

// A Microsoft Graph v1.0 event and the models nested in it, under Graph's property names.
// Date-times stay the texts Graph sent (the one exception is an attachment's
// lastModifiedDateTime). Readers ignore unknown keys and fail as a whole on a value of the
// wrong JSON type; writers keep the field order. Models marked "all keys" write JSON null
// for an unset field, the others write only set fields.

// An attendee's answer; all keys.
struct AttendeeStatus {
    std::optional<QString> response; // none, organizer, tentativelyAccepted, accepted, declined, notResponded
    std::optional<QString> time;
    bool operator==(const AttendeeStatus &) const = default;
    QString toString() const;
};

// Graph attendee; all keys. The e-mail address is required when reading.
struct OutlookAttendee {
    std::optional<QString> type;
    std::optional<AttendeeStatus> status;
    OutlookEmailAddress emailAddress;
    bool operator==(const OutlookAttendee &) const = default;
    QString toString() const;
};

// Graph physicalAddress; all keys.
struct PhysicalAddress {
    std::optional<QString> street;
    std::optional<QString> city;
    std::optional<QString> state;
    std::optional<QString> countryOrRegion;
    std::optional<QString> postalCode;
    bool operator==(const PhysicalAddress &) const = default;
    QString toString() const;
};

// Graph outlookGeoCoordinates; all keys. A JSON integer reads as a real number.
struct OutlookGeoCoordinates {
    std::optional<double> latitude;
    std::optional<double> longitude;
    bool operator==(const OutlookGeoCoordinates &) const = default;
    QString toString() const;
};

struct DateTimeTimeZone {
    std::optional<QString> dateTime;
    std::optional<QString> timeZone;
    bool operator==(const DateTimeTimeZone &) const = default;
    QString toString() const;
};

// The user's own answer.
struct ResponseStatus {
    std::optional<QString> response;
    std::optional<QString> time;
    bool operator==(const ResponseStatus &) const = default;
    QString toString() const;
};

struct RecurrencePattern {
    std::optional<QString> type; // daily, weekly, absoluteMonthly, relativeMonthly, absoluteYearly, relativeYearly
    std::optional<qint64> interval;
    std::optional<qint64> month;
    std::optional<qint64> dayOfMonth;
    std::optional<QStringList> daysOfWeek; // monday ... sunday
    std::optional<QString> firstDayOfWeek;
    std::optional<QString> index; // first, second, third, fourth, last
    bool operator==(const RecurrencePattern &) const = default;
    QString toString() const;
};

struct RecurrenceRange {
    std::optional<QString> endDate; // yyyy-MM-dd
    std::optional<qint64> numberOfOccurrences;
    std::optional<QString> recurrenceTimeZone;
    std::optional<QString> startDate; // yyyy-MM-dd
    std::optional<QString> type;      // endDate, noEnd, numbered
    bool operator==(const RecurrenceRange &) const = default;
    QString toString() const;
};

struct PatternedRecurrence {
    std::optional<RecurrencePattern> pattern;
    std::optional<RecurrenceRange> range;
    bool operator==(const PatternedRecurrence &) const = default;
    QString toString() const;
};

struct Location {
    std::optional<QString> displayName;
    std::optional<QString> locationEmailAddress;
    std::optional<PhysicalAddress> address;
    std::optional<OutlookGeoCoordinates> coordinates;
    bool operator==(const Location &) const = default;
    QString toString() const;
};

struct Phone {
    std::optional<QString> number;
    std::optional<QString> type;
    bool operator==(const Phone &) const = default;
    QString toString() const;
};

struct OnlineMeetingInfo {
    std::optional<QString> conferenceId;
    std::optional<QString> joinUrl;
    std::optional<QList<Phone>> phones;
    std::optional<QString> quickDial;
    std::optional<QStringList> tollFreeNumbers;
    std::optional<QString> tollNumber;
    bool operator==(const OnlineMeetingInfo &) const = default;
    QString toString() const;
};

// Graph recipient; prints as "Recipient(emailAddress: ...)".
struct OutlookEventRecipient {
    std::optional<OutlookEmailAddress> emailAddress;
    bool operator==(const OutlookEventRecipient &) const = default;
    QString toString() const;
};

// Graph event.
struct OutlookEventEntity {
    std::optional<bool> allowNewTimeProposals;
    std::optional<QList<OutlookAttendee>> attendees;
    std::optional<OutlookItemBody> body;
    std::optional<QString> bodyPreview;
    std::optional<QStringList> cancelledOccurrences;
    std::optional<QList<OutlookEventEntity>> exceptionOccurrences;
    std::optional<QString> occurrenceId;
    std::optional<QStringList> categories;
    std::optional<QString> changeKey;
    std::optional<QString> createdDateTime;
    std::optional<DateTimeTimeZone> end;
    std::optional<bool> hasAttachments;
    std::optional<bool> hideAttendees;
    std::optional<QString> iCalUId;
    std::optional<QString> id;
    std::optional<QString> importance;
    std::optional<bool> isAllDay;
    std::optional<bool> isCancelled;
    std::optional<bool> isDraft;
    std::optional<bool> isOnlineMeeting;
    std::optional<bool> isOrganizer;
    std::optional<bool> isReminderOn;
    std::optional<QString> lastModifiedDateTime;
    std::optional<Location> location;
    std::optional<QList<Location>> locations;
    std::optional<OnlineMeetingInfo> onlineMeeting;
    std::optional<OnlineMeetingProviderType> onlineMeetingProvider;
    std::optional<QString> onlineMeetingUrl;
    std::optional<OutlookEventRecipient> organizer;
    std::optional<QString> originalEndTimeZone;
    std::optional<QString> originalStart;
    std::optional<QString> originalStartTimeZone;
    std::optional<PatternedRecurrence> recurrence;
    std::optional<qint64> reminderMinutesBeforeStart;
    std::optional<bool> responseRequested;
    std::optional<ResponseStatus> responseStatus;
    std::optional<QString> sensitivity;
    std::optional<QString> seriesMasterId;
    std::optional<QString> showAs;
    std::optional<DateTimeTimeZone> start;
    std::optional<QString> subject;
    std::optional<QString> transactionId;
    std::optional<QString> type;
    std::optional<QString> webLink;
    std::optional<QList<OutlookEventAttachment>> attachments;

    bool operator==(const OutlookEventEntity &) const = default;
    QString toString() const;
};

// Hashes consistent with the equalities above.
size_t qHash(const OutlookEventEntity &event, size_t seed = 0) noexcept;
size_t qHash(const Location &location, size_t seed = 0) noexcept;
size_t qHash(const RecurrencePattern &pattern, size_t seed = 0) noexcept;
size_t qHash(const RecurrenceRange &range, size_t seed = 0) noexcept;
size_t qHash(const PatternedRecurrence &recurrence, size_t seed = 0) noexcept;
size_t qHash(const DateTimeTimeZone &value, size_t seed = 0) noexcept;
size_t qHash(const ResponseStatus &status, size_t seed = 0) noexcept;
size_t qHash(const OutlookEventRecipient &recipient, size_t seed = 0) noexcept;
size_t qHash(const OnlineMeetingInfo &info, size_t seed = 0) noexcept;
size_t qHash(const Phone &phone, size_t seed = 0) noexcept;

// Readers throw TypeError (wrong JSON type, an attendee without "emailAddress") or
// FormatError (an unknown "onlineMeetingProvider").
OutlookEventEntity outlookEventFromJson(const QJsonObject &json);
QJsonObject outlookEventToJson(const OutlookEventEntity &event);
OutlookAttendee outlookAttendeeFromJson(const QJsonObject &json);
QJsonObject outlookAttendeeToJson(const OutlookAttendee &attendee);
DateTimeTimeZone dateTimeTimeZoneFromJson(const QJsonObject &json);
QJsonObject dateTimeTimeZoneToJson(const DateTimeTimeZone &value);
PatternedRecurrence patternedRecurrenceFromJson(const QJsonObject &json);
QJsonObject patternedRecurrenceToJson(const PatternedRecurrence &recurrence);
Location locationFromJson(const QJsonObject &json);
QJsonObject locationToJson(const Location &location);

} // namespace quorin
