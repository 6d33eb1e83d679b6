/*
 * Maps between the stored view index, the calendar data's view type and the engine's view, and
 * derives labels, icons and day steps from the type. The enum's integer value is itself the stored
 * index, so reordering the enumerators would change what stored settings mean. The day arithmetic
 * also relies on day to six days sitting at 0 to 5, one below their number of days.
 */
#include "app/features/calendar/view/calendar_type.h"

#include <algorithm>

namespace quorin::calendar_view {

using calendar_engine::CalendarView;

CalendarType calendarTypeAt(std::optional<qint64> index)
{
    if (!index)
        return CalendarType::week;
    // Bounding happens in 64 bits before the cast, so a stored 12 becomes 7 and -3 becomes 0, and
    // neither leaves the enum's range.
    return static_cast<CalendarType>(std::clamp<qint64>(*index, 0, kCalendarTypeCount - 1));
}

int calendarTypeIndex(CalendarType type) { return static_cast<int>(type); }

CalendarView calendarViewOf(CalendarType type)
{
    switch (type) {
    case CalendarType::day: return CalendarView::day;
    case CalendarType::twoDays: return CalendarView::twoDays;
    case CalendarType::threeDays: return CalendarView::threeDays;
    case CalendarType::fourDays: return CalendarView::fourDays;
    case CalendarType::fiveDays: return CalendarView::fiveDays;
    case CalendarType::sixDays: return CalendarView::sixDays;
    case CalendarType::week: return CalendarView::week;
    case CalendarType::month: return CalendarView::month;
    }
    return CalendarView::week;
}

QString viewTypeLabel(CalendarType type)
{
    switch (type) {
    case CalendarType::day: return QStringLiteral("Day");
    case CalendarType::week: return QStringLiteral("Week");
    case CalendarType::month: return QStringLiteral("Month");
    default: return QString::number(calendarTypeStepDays(type)) + QStringLiteral(" Days");
    }
}

char32_t calendarTypeGlyph(CalendarType type)
{
    switch (type) {
    case CalendarType::day: return 59529;
    case CalendarType::twoDays: return 59601;
    case CalendarType::threeDays: return 59588;
    case CalendarType::fourDays: return 59451;
    case CalendarType::fiveDays: return 59452;
    case CalendarType::sixDays: return 59570;
    case CalendarType::week: return 59616;
    case CalendarType::month: return 59505;
    }
    return 59616;
}

int calendarTypeStepDays(CalendarType type)
{
    switch (type) {
    case CalendarType::month: return 0;
    case CalendarType::week: return 7;
    // twoDays, for example, has index 1 and steps 2 days; viewTypeLabel builds "2 Days" from the
    // same number.
    default: return calendarTypeIndex(type) + 1;
    }
}

std::optional<QString> periodShortcutLabel(CalendarType type, bool next)
{
    const QString direction = next ? QStringLiteral("Next ") : QStringLiteral("Previous ");
    switch (type) {
    // With the one-day view handled here, the default branch is left with two to six days, so the
    // plural is right.
    case CalendarType::day: return std::nullopt;
    case CalendarType::week: return direction + QStringLiteral("week");
    case CalendarType::month: return direction + QStringLiteral("month");
    default: return direction + QString::number(calendarTypeStepDays(type)) + QStringLiteral(" days");
    }
}

} // namespace quorin::calendar_view
