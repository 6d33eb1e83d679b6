#include "app/features/calendar/engine/view/engine_settings.h"

#include <QHash>

namespace quorin::calendar_engine {

bool TimeSlotSettings::operator==(const TimeSlotSettings &o) const
{
    return startHour == o.startHour && endHour == o.endHour && nonWorkingDays == o.nonWorkingDays &&
           timeInterval == o.timeInterval && timeIntervalHeight == o.timeIntervalHeight &&
           timeIntervalWidth == o.timeIntervalWidth && timeFormat == o.timeFormat && extraLength == o.extraLength &&
           dateFormat == o.dateFormat && dayFormat == o.dayFormat && timeRulerSize == o.timeRulerSize &&
           timeTextStyle == o.timeTextStyle;
}

size_t qHash(const TimeSlotSettings &s, size_t seed)
{
    seed = qHashMulti(seed, s.startHour, s.endHour, qHashRange(s.nonWorkingDays.begin(), s.nonWorkingDays.end()),
                      qint64(s.timeInterval.count()), s.timeIntervalHeight, s.timeIntervalWidth, s.timeFormat);
    seed = qHashMulti(seed, s.extraLength, s.dateFormat, s.dayFormat, s.timeRulerSize, bool(s.timeTextStyle));
    if (s.timeTextStyle)
        seed = qHashMulti(seed, s.timeTextStyle->size.value_or(-1), s.timeTextStyle->weight.value_or(-1),
                          s.timeTextStyle->color ? s.timeTextStyle->color->rgba64() : 0);
    return seed;
}

double timeRulerWidth(const TimeSlotSettings &settings, CalendarView view)
{
    if (view == CalendarView::month || view == CalendarView::timelineMonth || view == CalendarView::schedule)
        return 0;
    if (settings.timeRulerSize != -1)
        return settings.timeRulerSize;
    return isTimelineView(view) ? 30 : 50;
}

bool ScheduleMonthHeaderSettings::operator==(const ScheduleMonthHeaderSettings &o) const
{
    return monthFormat == o.monthFormat && height == o.height && textAlign == o.textAlign &&
           backgroundColor == o.backgroundColor && textStyle == o.textStyle;
}

bool ScheduleWeekHeaderSettings::operator==(const ScheduleWeekHeaderSettings &o) const
{
    return height == o.height && textAlign == o.textAlign && backgroundColor == o.backgroundColor &&
           textStyle == o.textStyle;
}

bool ScheduleDayHeaderSettings::operator==(const ScheduleDayHeaderSettings &o) const
{
    return dayFormat == o.dayFormat && width == o.width && dayTextStyle == o.dayTextStyle &&
           dateTextStyle == o.dateTextStyle;
}

} // namespace quorin::calendar_engine
