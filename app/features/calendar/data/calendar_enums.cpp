/*
 * Maps the scope of a recurring-event change and the span of a calendar view to short English
 * captions.
 */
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
    // Relies on the enum's order: day is 0 and gives "1", week is 6 and gives "7". Month has to be
    // handled before this, or it would give "8".
    return QString::number(static_cast<int>(type) + 1);
}

} // namespace quorin
