/*
 * Maps each dialog choice to its display text and, for reminders, to a delivery method and a
 * length in minutes. The switches have no default branch, so a compiler can warn when an enum
 * gains a value; the return after each covers values outside the enum.
 */
#include "app/features/calendar/editor/editor_choices.h"

namespace quorin {

QString calendarEndLabel(CalendarEndType type)
{
    switch (type) {
    case CalendarEndType::never: return QStringLiteral("Never");
    case CalendarEndType::after: return QStringLiteral("Ends after");
    case CalendarEndType::date: return QStringLiteral("Ends on date");
    }
    return {};
}

QString calendarReminderIntervalLabel(CalendarReminderIntervalType type)
{
    switch (type) {
    case CalendarReminderIntervalType::minutes: return QStringLiteral("Minutes");
    case CalendarReminderIntervalType::hours: return QStringLiteral("Hours");
    case CalendarReminderIntervalType::days: return QStringLiteral("Days");
    case CalendarReminderIntervalType::weeks: return QStringLiteral("Weeks");
    }
    return {};
}

QString calendarReminderAllDayIntervalLabel(CalendarReminderAllDayIntervalType type)
{
    // Anything but days reads as weeks, so a third unit would need its own case here.
    return type == CalendarReminderAllDayIntervalType::days ? QStringLiteral("Days") : QStringLiteral("Weeks");
}

QString calendarReminderPushLabel(CalendarReminderPushType type)
{
    return type == CalendarReminderPushType::email ? QStringLiteral("Mail") : QStringLiteral("Push Notification");
}

QString calendarReminderPushMethod(CalendarReminderPushType type)
{
    // "popup" is the Google Calendar name for a reminder shown on the device.
    return type == CalendarReminderPushType::email ? QStringLiteral("email") : QStringLiteral("popup");
}

// Multiplying a count by this gives the offset: 2 weeks are 2 * 10080 = 20160 minutes.
int calendarReminderIntervalMinutes(CalendarReminderIntervalType type)
{
    switch (type) {
    case CalendarReminderIntervalType::minutes: return 1;
    case CalendarReminderIntervalType::hours: return 60;
    case CalendarReminderIntervalType::days: return 1440;
    case CalendarReminderIntervalType::weeks: return 10080;
    }
    return 1;
}

} // namespace quorin
