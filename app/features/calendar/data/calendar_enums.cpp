#include "app/features/calendar/data/calendar_enums.h"

namespace quorin {

QString recurringEventEditLabel(RecurringEventEditType type)
{
    switch (type) {
    case RecurringEventEditType::single: return {};
    case RecurringEventEditType::thisEventOnly: return QStringLiteral("This event only");
    case RecurringEventEditType::thisAndFutureEvents: return QStringLiteral("This and following events");
    case RecurringEventEditType::allEvents: return QStringLiteral("All events");
    }
    return {};
}

QString calendarTypeLabel(CalendarType type)
{
    if (type == CalendarType::month)
        return QStringLiteral("Month");
    return QString::number(static_cast<int>(type) + 1);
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

QString calendarReminderPushLabel(CalendarReminderPushType type)
{
    return type == CalendarReminderPushType::email ? QStringLiteral("Mail") : QStringLiteral("Push Notification");
}

QString calendarReminderPushMethod(CalendarReminderPushType type)
{
    return type == CalendarReminderPushType::email ? QStringLiteral("email") : QStringLiteral("popup");
}

QString calendarReminderAllDayIntervalLabel(CalendarReminderAllDayIntervalType type)
{
    return type == CalendarReminderAllDayIntervalType::days ? QStringLiteral("Days") : QStringLiteral("Weeks");
}

QString calendarEndLabel(CalendarEndType type)
{
    switch (type) {
    case CalendarEndType::never: return QStringLiteral("Never");
    case CalendarEndType::after: return QStringLiteral("Ends after");
    case CalendarEndType::date: return QStringLiteral("Ends on date");
    }
    return {};
}

} // namespace quorin
