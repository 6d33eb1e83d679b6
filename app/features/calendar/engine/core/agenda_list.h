#pragma once

#include "app/features/calendar/engine/core/all_day_layout.h"
#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// Heights of the agenda list, in logical pixels.
inline constexpr double kAgendaWeekHeaderHeight = 20;
inline constexpr double kAgendaItemHeight = 46;
inline constexpr double kAgendaItemGap = 6;
inline constexpr double kAgendaNoEventsRowHeight = 58;
inline constexpr double kAgendaWeekBottom = 6;
inline constexpr double kAgendaDateColumnWidth = 44;

// The first day of the week holding `anchor`.
QDate agendaWeekStart(QDate anchor, int firstDayOfWeek);

struct AgendaDay {
    QDate date;
    QList<CalendarItem> items;
};
// For each day from first to last that items cover (at day precision), those items.
QList<AgendaDay> groupItemsByDay(const QList<CalendarItem> &items, QDate first, QDate last);

// All-day, spanning, or running into another day.
bool hasAllDayStyle(const CalendarItem &item);
// A gap above every item and below the last, and each item's height.
double agendaDayBlockHeight(const QList<CalendarItem> &items);

enum class AgendaRowKind { monthHeader, weekHeader, noEvents, day };

struct AgendaRow {
    AgendaRowKind kind = AgendaRowKind::day;
    QDate date;
    // From the week's top.
    double top = 0;
    double height = 0;
    QList<CalendarItem> items;
};

// Positions are scroll offsets from the top of the display week: following weeks lie at
// positive ones, earlier weeks at negative ones.
struct AgendaWeekRecord {
    // The week's far edge from the centre.
    double endOffset = 0;
    // A month header inside or at the end of the week, as a distance; -1 when none.
    double monthHeaderOffset = -1;
    QList<QDate> dates;
    QList<double> dayOffsets;
};

struct AgendaWeek {
    QDate start;
    double height = 0;
    QList<AgendaRow> rows;
    AgendaWeekRecord record;
};

// The week-by-week contents of the agenda list around a display week, built lazily in both
// directions. Its week lists and records stay until the next reset, so that laying the
// list out again keeps its place.
class AgendaList {
public:
    struct Inputs {
        QDate anchor;
        QDate displayDate;
        QDate today;
        int firstDayOfWeek = 7;
        QDate minDate{1, 1, 1};
        QDate maxDate{9999, 12, 31};
        // The visible items of the dates first..last, not split at midnight.
        std::function<QList<CalendarItem>(QDate first, QDate last)> itemsOf;
        // The same split at midnight, for the estimate of the fill-up (none: itemsOf).
        std::function<QList<CalendarItem>(QDate first, QDate last)> splitItemsOf;
        ItemOrder order = compareByDaysSpanned;
    };

    // Week lists made anew around the anchor's week; the records are dropped.
    void reset(Inputs inputs);

    const QList<QDate> &followingWeeks() const { return m_following; }
    const QList<QDate> &earlierWeeks() const { return m_earlier; }

    // Near the end of the range, where fewer than 10 weeks follow, earlier weeks move to
    // the front of the following ones until their estimated height fills `listHeight`, so
    // that the list does not open on a short stretch with nothing below it. Runs before
    // any week is built; true when a week moved.
    bool fillUp(double listHeight);
    // The date the (zero-tall) header shows after a fill-up.
    const std::optional<QDate> &headerDate() const { return m_headerDate; }

    // Following week `index` (0 is the display week) or, for a negative index, earlier
    // week -(index + 1); none past the end of its list. Building a week near the end of
    // its list extends the list.
    std::optional<AgendaWeek> week(int index);

    // Where the list opens for `target`: the row of the last item day on or before it in
    // the built following weeks, else 0.
    double scrollOffsetFor(QDate target) const;

    // What a scroll to `offset` shows: the week's date (its last day past a month header
    // inside it) and the day row under the offset, when there is one.
    struct Place {
        QDate currentDate;
        std::optional<QDate> agendaDate;
    };
    std::optional<Place> placeAt(double offset) const;

private:
    void extend(int index);
    QDate earliestWeekStart() const;

    Inputs m_inputs;
    QList<QDate> m_following;
    QList<QDate> m_earlier;
    QHash<int, AgendaWeekRecord> m_followingRecords;
    QHash<int, AgendaWeekRecord> m_earlierRecords;
    std::optional<QDate> m_headerDate;
};

} // namespace quorin::calendar_engine
