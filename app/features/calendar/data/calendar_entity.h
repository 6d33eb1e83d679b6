#pragma once

#include "app/features/calendar/data/calendar_enums.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace quorin {

// One reminder of a calendar, event or task: "popup" or "email" (Google), "app" (Outlook).
struct EventReminderEntity {
    std::optional<QString> method;
    std::optional<qint64> minutes;

    bool operator==(const EventReminderEntity &) const = default;
    QString toString() const;
};

size_t qHash(const EventReminderEntity &reminder, size_t seed = 0) noexcept;
// "minutes" is the integer part of any number; a key only for a set field.
EventReminderEntity eventReminderFromJson(const QJsonObject &json);
QJsonObject eventReminderToJson(const EventReminderEntity &reminder);

// One calendar of a connected account.
struct CalendarEntity {
    QString id;
    QString name;
    std::optional<QString> email; // the account it was read through
    QString backgroundColor;
    QString foregroundColor; // empty for Outlook calendars
    std::optional<QList<EventReminderEntity>> defaultReminders;
    std::optional<bool> owned;
    std::optional<bool> modifiable;
    std::optional<bool> shareable;
    std::optional<bool> removable;
    std::optional<CalendarEntityType> type;

    bool operator==(const CalendarEntity &) const = default;
    QString toString() const;

    // A copy with new colours; an absent colour keeps the old one.
    CalendarEntity withColors(const std::optional<QString> &background,
                              const std::optional<QString> &foreground) const;
};

size_t qHash(const CalendarEntity &calendar, size_t seed = 0) noexcept;

// Keys "id", "name", "email", "background_color", "foreground_color", "default_reminders",
// "owned", "modifiable", "shareable", "removable", "type" ("google" or "outlook"). Throws
// TypeError or FormatError: no partial calendar.
CalendarEntity calendarFromJson(const QJsonObject &json);
QJsonObject calendarToJson(const CalendarEntity &calendar);

// The id directly followed by the account e-mail ("null" when there is none).
QString calendarKey(const CalendarEntity &calendar);

} // namespace quorin
