#pragma once

// The eight three-hour sections of a local day that the inbox day list is laid out in, and
// the order of section headers and item rows that the list shows.

#include <QDate>
#include <QList>
#include <QString>

namespace quorin::inbox_ui {

enum class TimeSectionOfDay { midnight, dawn, sunrise, morning, noon, afternoon, sunset, night };
inline constexpr int kSectionCount = 8;

int sectionStartHour(TimeSectionOfDay section);
TimeSectionOfDay sectionOfHour(int hour);
// "🌙 Midnight" … "🌃 Night".
QString sectionLabel(TimeSectionOfDay section);
// "⚡︎ AI Suggestions".
QString aiSuggestionsLabel();
// The section's hours as "12 AM - 3 AM".
QString sectionTimeRange(TimeSectionOfDay section);

// One entry of the day part of the list: a section header or the item at `item`.
struct DayListEntry {
    enum class Kind { header, item };
    Kind kind = Kind::item;
    TimeSectionOfDay section = TimeSectionOfDay::midnight;
    int item = -1;
    bool operator==(const DayListEntry &) const = default;
};

// The headers and rows of the day's items, newest first. `itemSections` gives each shown
// item's section in display order (newest first). `currentHour` counts only when the day
// is today: sections that have not begun show nothing. In search mode no header shows.
QList<DayListEntry> composeDayList(const QList<TimeSectionOfDay> &itemSections, bool isToday, int currentHour,
                                   bool searchMode);

// The calendar day before or after `day` (never a 24-hour step: a day of a clock change
// has 23 or 25 hours).
QDate steppedDay(const QDate &day, int days);

} // namespace quorin::inbox_ui
