/*
 * Compares and hashes the calendar's settings records and works out the width of the time ruler.
 * Each hash folds its fields into a running seed and passes the result on, so nested records and
 * optional text styles chain into one value. Records that compare equal must hash equal, so a
 * field that equality leaves out has to stay out of the hash as well. The reverse is harmless: a
 * compared field missing from a hash only causes collisions.
 */
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QHash>

namespace quorin::calendar_engine {

// Written out by hand because extraCount must not count. A new field takes part only once it is
// added here, and it belongs in qHash only if it is compared here.
bool TimeSlotSettings::operator==(const TimeSlotSettings &o) const
{
    return startHour == o.startHour && endHour == o.endHour && nonWorkingDays == o.nonWorkingDays &&
           timeInterval == o.timeInterval && timeIntervalHeight == o.timeIntervalHeight &&
           timeIntervalWidth == o.timeIntervalWidth && timeFormat == o.timeFormat && extraLength == o.extraLength &&
           dateFormat == o.dateFormat && dayFormat == o.dayFormat && timeRulerSize == o.timeRulerSize &&
           timeTextStyle == o.timeTextStyle;
}

namespace {

// The presence flag goes in first, so an absent style and a present style with nothing set feed
// different input to the hash.
size_t hashStyle(const std::optional<PartialTextStyle> &style, size_t seed)
{
    seed = qHashMulti(seed, style.has_value());
    return style ? qHash(*style, seed) : seed;
}

} // namespace

size_t qHash(const PartialTextStyle &t, size_t seed)
{
    seed = qHashMulti(seed, t.inherit, t.family.value_or(QString()), t.size.value_or(-1), t.weight.value_or(-1));
    return qHashMulti(seed, t.color ? t.color->rgba64() : 0, t.letterSpacing.value_or(-1), t.underline.value_or(false));
}

size_t qHash(const TimeSlotSettings &s, size_t seed)
{
    // The range hash depends on order, as list equality does: {6, 7} and {7, 6} are different
    // settings.
    seed = qHashMulti(seed, s.startHour, s.endHour, qHashRange(s.nonWorkingDays.begin(), s.nonWorkingDays.end()),
                      qint64(s.timeInterval.count()), s.timeIntervalHeight, s.timeIntervalWidth, s.timeFormat);
    seed = qHashMulti(seed, s.extraLength, s.dateFormat, s.dayFormat, s.timeRulerSize);
    return hashStyle(s.timeTextStyle, seed);
}

size_t qHash(const DragDropSettings &s, size_t seed)
{
    return qHashMulti(seed, s.allowNavigation, s.switchB, s.switchC, s.indicatorTimeFormat,
                      qint64(s.autoNavigationDelay.count()));
}

size_t qHash(const MonthViewSettings &s, size_t seed)
{
    // cellStyles has no fields and so nothing to hash; listStyles enters through its one field,
    // the text style, below.
    seed = qHashMulti(seed, s.dayFormat, s.extraLengthA, s.extraFlagA, s.weeksShown, s.appointmentDisplayCount,
                      int(s.appointmentDisplayMode), s.extraFlagB, s.extraLengthB, int(s.navigationDirection));
    return hashStyle(s.listStyles.textStyle, seed);
}

size_t qHash(const ScheduleMonthHeaderSettings &s, size_t seed)
{
    seed = qHashMulti(seed, s.monthFormat, s.height, int(s.textAlign), s.backgroundColor.rgba64());
    return hashStyle(s.textStyle, seed);
}

size_t qHash(const ScheduleWeekHeaderSettings &s, size_t seed)
{
    seed = qHashMulti(seed, s.height, int(s.textAlign), s.backgroundColor.rgba64());
    return hashStyle(s.textStyle, seed);
}

size_t qHash(const ScheduleDayHeaderSettings &s, size_t seed)
{
    seed = qHashMulti(seed, s.dayFormat, s.width);
    // The inner call runs first, so the day style is folded in before the date style and swapping
    // the two styles normally changes the hash.
    return hashStyle(s.dateTextStyle, hashStyle(s.dayTextStyle, seed));
}

size_t qHash(const ScheduleViewSettings &s, size_t seed)
{
    seed = qHash(s.dayHeader, qHash(s.weekHeader, qHash(s.monthHeader, seed)));
    return qHashMulti(hashStyle(s.appointmentTextStyle, seed), s.appointmentItemHeight, s.extraFlag);
}

size_t qHash(const ViewHeaderSettings &s, size_t seed) { return hashStyle(s.dayTextStyle, hashStyle(s.dateTextStyle, seed)); }

size_t qHash(const CalendarHeaderSettings &s, size_t seed) { return qHashMulti(seed, int(s.textAlign)); }

size_t qHash(const ResourcePanelSettings &s, size_t seed)
{
    return qHashMulti(seed, s.extraCount, s.panelWidth, s.extraFlag);
}

// The view is tested before the size, so a custom size cannot give a ruler to a view without one:
// a timeRulerSize of 70 yields 0 in the month view and 70 in the day view.
double timeRulerWidth(const TimeSlotSettings &settings, CalendarView view)
{
    if (view == CalendarView::month || view == CalendarView::timelineMonth || view == CalendarView::schedule)
        return 0;
    // Only exactly -1 asks for the default; a size of 0 is returned as 0.
    if (settings.timeRulerSize != -1)
        return settings.timeRulerSize;
    return isTimelineView(view) ? 30 : 50;
}

// Spelled out because two std::function values cannot be compared, so a defaulted operator would
// be deleted. The defaulted equality of ScheduleViewSettings relies on this one and the two below.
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
