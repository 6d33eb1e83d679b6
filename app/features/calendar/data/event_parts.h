#pragma once

#include "app/features/calendar/data/calendar_enums.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorin {

// A provider-neutral attendee, as the editor and the invitation answers see it.
struct EventAttendeeEntity {
    std::optional<QString> comment;
    std::optional<QString> displayName;
    std::optional<QString> email;
    std::optional<QString> id;
    std::optional<bool> organizer;
    std::optional<EventAttendeeResponseStatus> responseStatus;

    bool operator==(const EventAttendeeEntity &) const = default;
    QString toString() const;
    // A copy with another answer; none clears it.
    EventAttendeeEntity withResponseStatus(std::optional<EventAttendeeResponseStatus> status) const;
};

size_t qHash(const EventAttendeeEntity &attendee, size_t seed = 0) noexcept;
// Snake-case keys, set fields only; there is no reader.
QJsonObject eventAttendeeToJson(const EventAttendeeEntity &attendee);

// A provider-neutral attachment.
struct EventAttachmentEntity {
    std::optional<QString> fileId;
    std::optional<QString> fileUrl;
    std::optional<QString> iconLink;
    std::optional<QString> mimeType;
    std::optional<QString> title;
    std::optional<qint64> size; // bytes
    std::optional<bool> isInline;

    bool operator==(const EventAttachmentEntity &) const = default;
    QString toString() const;
};

size_t qHash(const EventAttachmentEntity &attachment, size_t seed = 0) noexcept;
QJsonObject eventAttachmentToJson(const EventAttachmentEntity &attachment);

// One row of the backend table "calendar_reminder": one reminder of one occurrence.
struct CalendarReminderEntity {
    QString id;
    QString title; // encrypted
    qint64 minutes = 0;
    QString userId;
    std::optional<QString> email;
    QString eventId;
    QString deviceId;
    QString calendarId;
    QString calendarName;
    QString provider;
    QDateTime targetDateTime; // written in UTC
    QDateTime startDate;      // written in local time
    QDateTime endDate;        // written in local time
    QString locale;
    bool isAllDay = false;
    bool isEncrypted = true;
    QString iv;

    bool operator==(const CalendarReminderEntity &) const = default;
    QString toString() const;
};

size_t qHash(const CalendarReminderEntity &row, size_t seed = 0) noexcept;
// Every key always, but "email" only when set; rows are never read back.
QJsonObject calendarReminderToJson(const CalendarReminderEntity &row);

} // namespace quorin
