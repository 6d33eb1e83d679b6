#pragma once

// What the event popup reads of the rest of the program: the signed-in user's calendar
// settings, the device preferences it uses, the contacts for guest suggestions and the
// writes it makes to the preferences. The program fills the session of each container;
// a test fills its own. An unset member counts as "nothing there".

#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_enums.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorin {
struct EventEntity;
}

namespace quorin::event_popup {

// The user's settings the popup reads; unset is a setting the user never made.
struct EventPopupUser {
    QString id;
    std::optional<qint64> defaultDurationInMinutes;             // "default_duration_in_minutes"
    std::optional<qint64> homeCalendarDefaultDurationInMinutes; // "home_calendar_default_duration_in_minutes"
    std::optional<qint64> taskDefaultDurationInMinutes;         // "task_default_duration_in_minutes"
    std::optional<QString> defaultCalendarId;                   // "default_calendar_id"
    std::optional<QString> homeCalendarDefaultCalendarId;       // "home_calendar_default_calendar_id"
    std::optional<QString> taskColorHex;                        // "task_color_hex"
    std::optional<bool> includeConferenceLinkOnCalendarTab;
    std::optional<bool> includeConferenceLinkOnHomeTab;
};

// The device preferences the popup reads.
struct EventPopupPrefs {
    std::optional<QStringList> lastUsedCalendarIds;
    std::optional<QStringList> excludedCalendarIds;
    std::optional<QStringList> inboxExcludedCalendarIds;
};

// A connected calendar account of the device preferences: its address and the calendar
// type it serves (none for an account of another provider).
struct CalendarAccount {
    QString email;
    std::optional<CalendarEntityType> type;
    bool operator==(const CalendarAccount &) const = default;
};

// One stored contact, as the guest suggestions use it.
struct GuestContact {
    QString name;
    QString email;
    bool operator==(const GuestContact &) const = default;
};

// The task a new event made from a mail or chat message gets beside it. The linked mail
// and message travel as the opaque values the opener handed over.
struct LinkedTaskRequest {
    QString title;
    QString description;
    QDateTime start;
    QDateTime end; // exclusive for an all-day task
    bool isAllDay = false;
    std::optional<QString> recurrenceRule; // the RRULE text; none for a duplicate
    bool withExcludedDates = true;          // an empty list of excluded dates; none for a duplicate
    QList<std::pair<QString, qint64>> reminders; // method and minutes
    QVariant linkedMail;
    QVariant linkedMessage;
    std::shared_ptr<const EventEntity> linkedEvent;
    QString colorHex;
    QDateTime occurrenceStart;
    QDateTime occurrenceEnd;
    std::optional<int> sourceType; // CalendarTaskEditSourceType by index
    int tab = 0;                   // TabType by index
};

// The linked mails and chat messages a popup shows: the item it is made from and those its
// event's task carries, all as the opener's opaque values.
struct EventPopupLinks {
    QVariant sourceMail;
    QVariant sourceMessage;
    QVariantList linkedMails;
    QVariantList linkedMessages;
    int tab = 0; // TabType by index
};

struct EventPopupSession {
    std::function<std::optional<EventPopupUser>()> user;
    std::function<std::optional<EventPopupPrefs>()> prefs;
    // Writes "last_used_calendar_ids".
    std::function<QCoro::Task<>(QStringList keys)> storeLastUsedCalendarIds;
    // Writes "inbox_last_create_event_type" = calendar.
    std::function<QCoro::Task<>()> storeLastCreateEventTypeCalendar;
    // The connected calendar accounts; none while the preference record is not there.
    std::function<QList<CalendarAccount>()> calendarAccounts;
    // Contacts whose name or e-mail contains the text; empty on failure.
    std::function<QCoro::Task<QList<GuestContact>>(QString text)> searchContacts;
    std::function<QCoro::Task<>(LinkedTaskRequest request)> createLinkedTask;
    // The time-saved statistics' record of a calendar use.
    std::function<void()> recordCalendarUserAction;
    // The cards of the linked mails and chat messages, in the order they show; none when
    // unset.
    std::function<QList<QWidget *>(const EventPopupLinks &links)> linkedItemCards;
    // The device's IANA zone name; the system's when unset.
    std::function<QString()> localTimeZone;
    // Now; the system clock when unset.
    std::function<QDateTime()> now;
};

// "eventPopupSessionProvider": one holder per container, filled by the program.
extern const state::Provider<std::shared_ptr<EventPopupSession>> eventPopupSessionProvider;

} // namespace quorin::event_popup
