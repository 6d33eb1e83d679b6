/*
 * Divides a day into eight three-hour sections and lays out a day's items as one flat sequence of
 * headers and rows. Start hours and labels follow the order of the section enum, so converting
 * between them is arithmetic or an array index. The list is composed by marking which sections
 * hold items, walking the items once, and then adding headers for what lies before the earliest of
 * them.
 */
#include "app/features/inbox/ui/inbox_sections.h"

#include <QTime>

#include <algorithm>
#include <array>

namespace quorin::inbox_ui {

int sectionStartHour(TimeSectionOfDay section) { return int(section) * 3; }

// Hours outside the day are pulled to its ends: 14 gives 14 / 3 = 4, noon, while 24 counts as 23
// and gives 7, night.
TimeSectionOfDay sectionOfHour(int hour) { return TimeSectionOfDay(std::clamp(hour, 0, 23) / 3); }

QString sectionLabel(TimeSectionOfDay section)
{
    // Stands in the order of the enum, whose value is the index; a value outside the enum would
    // read past the array.
    static const std::array<QString, kSectionCount> labels{
        QStringLiteral("🌙 Midnight"), QStringLiteral("✨ Dawn"),  QStringLiteral("🌅 Sunrise"),
        QString::fromUtf8("\u2600\uFE0F Morning"), QStringLiteral("🌞 Noon"), QString::fromUtf8("\u2615\uFE0F Afternoon"),
        QStringLiteral("🌇 Sunset"), QStringLiteral("🌃 Night")};
    return labels[size_t(section)];
}

QString aiSuggestionsLabel() { return QString::fromUtf8("\u26A1\uFE0E AI Suggestions"); }

namespace {

QString hourText(int hour)
{
    // The night section ends at hour 24: 24 % 12 is 0 and shows as 12, and 24 % 24 is below 12, so
    // its range reads "9 PM - 12 AM".
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(shown) + (hour % 24 < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

} // namespace

QString sectionTimeRange(TimeSectionOfDay section)
{
    const int start = sectionStartHour(section);
    return hourText(start) + QStringLiteral(" - ") + hourText(start + 3);
}

// For items in night, noon, noon on a past day the result is the night header, item 0, the headers
// of sunset, afternoon and noon, items 1 and 2, then morning down to midnight. Sections after the
// latest one holding items get no header.
QList<DayListEntry> composeDayList(const QList<TimeSectionOfDay> &itemSections, bool isToday, int currentHour,
                                   bool searchMode)
{
    QList<DayListEntry> out;
    const auto header = [&out, searchMode](int section) {
        if (!searchMode)
            out.append({DayListEntry::Kind::header, TimeSectionOfDay(section), -1});
    };
    if (itemSections.isEmpty()) {
        for (int section = 0; section < kSectionCount; ++section) {
            if (!isToday || sectionStartHour(TimeSectionOfDay(section)) <= currentHour)
                header(section);
        }
        return out;
    }
    std::array<bool, kSectionCount> holds{};
    for (TimeSectionOfDay section : itemSections)
        holds[size_t(section)] = true;
    int earliest = kSectionCount;
    int latest = -1;
    for (int section = 0; section < kSectionCount; ++section) {
        if (holds[size_t(section)]) {
            earliest = std::min(earliest, section);
            latest = std::max(latest, section);
        }
    }
    std::array<bool, kSectionCount> headed{};
    for (int i = 0; i < itemSections.size(); ++i) {
        const int own = int(itemSections[i]);
        // Only the first item of a section brings headers, so the items of one section must stand
        // together in the input.
        if (!headed[size_t(own)]) {
            headed[size_t(own)] = true;
            // The empty sections between this one and the next later one holding items
            // stand above this one's header, latest first.
            int later = own;
            // When no later section holds items, `later` stays at `own` and the loop below adds
            // nothing.
            for (int section = own + 1; section <= latest; ++section) {
                if (holds[size_t(section)]) {
                    later = section;
                    break;
                }
            }
            for (int section = later - 1; section > own; --section) {
                if (!holds[size_t(section)])
                    header(section);
            }
            header(own);
        }
        out.append({DayListEntry::Kind::item, itemSections[i], i});
    }
    for (int section = earliest - 1; section >= 0; --section) {
        if (!isToday || sectionStartHour(TimeSectionOfDay(section)) < currentHour)
            header(section);
    }
    return out;
}

QDate steppedDay(const QDate &day, int days) { return day.addDays(days); }

} // namespace quorin::inbox_ui
