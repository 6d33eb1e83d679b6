/*
 * Computes a scrollable agenda week by week around a display week: each built week yields rows
 * with tops and heights, plus a record of its scroll positions. AgendaList keeps two lists of week
 * starts that grow away from the centre, one forwards from the display week and one backwards.
 * reset() fills them, fillUp() may then move weeks from the backward list to the forward one, and
 * week() builds a week on request and stores its record. scrollOffsetFor() and placeAt() find day
 * rows through those records, so they can only place weeks that week() has already built.
 */
#include "app/features/calendar/engine/core/agenda_list.h"

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

bool sameMonth(QDate a, QDate b) { return a.year() == b.year() && a.month() == b.month(); }

// At most this many weeks join a list in one step; the end of the date range can cut a step short.
constexpr int kWeeksPerStep = 100;
// With 100 weeks listed, index 81 is the first to make extend() add more, since 81 > 100 - 20.
constexpr int kExtendWithin = 20;

// The day's items: by start, all-day first, spanning first, then the screen's order.
void sortDayItems(QList<CalendarItem> &items, const ItemOrder &order)
{
    // Each stable pass keeps the previous order among equals, so the last pass weighs most and the
    // start time only breaks the remaining ties. Reordering the passes would change the
    // priorities.
    std::stable_sort(items.begin(), items.end(), [](const CalendarItem &a, const CalendarItem &b) {
        return a.actualStartTime < b.actualStartTime;
    });
    std::stable_sort(items.begin(), items.end(),
                     [](const CalendarItem &a, const CalendarItem &b) { return a.isAllDay && !b.isAllDay; });
    std::stable_sort(items.begin(), items.end(),
                     [](const CalendarItem &a, const CalendarItem &b) { return a.isSpanned && !b.isSpanned; });
    if (order) {
        std::stable_sort(items.begin(), items.end(),
                         [&order](const CalendarItem &a, const CalendarItem &b) { return order(a, b) < 0; });
    }
}

} // namespace

QDate agendaWeekStart(QDate anchor, int firstDayOfWeek)
{
    // Qt numbers Monday 1 to Sunday 7; the remainder turns Sunday into 0 and leaves the other days
    // as they are.
    const int w = anchor.dayOfWeek() % 7;
    int shift = firstDayOfWeek - w;
    // Brings the shift into -6..0 so that the result is never after the anchor. With
    // firstDayOfWeek 7 and a Wednesday, 7 - 3 = 4 becomes -3, the Sunday before; with
    // firstDayOfWeek 1 and a Sunday, 1 - 0 = 1 becomes -6, the Monday before.
    if (std::abs(shift - 7) < 7)
        shift -= 7;
    return anchor.addDays(shift);
}

QList<AgendaDay> groupItemsByDay(const QList<CalendarItem> &items, QDate first, QDate last)
{
    QList<AgendaDay> days;
    // An unset date would never step past the other (an invalid date stays invalid).
    if (!first.isValid() || !last.isValid())
        return days;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        AgendaDay entry{day, {}};
        for (const CalendarItem &item : items) {
            // Taking the smaller and the larger time lets an item whose end lies before its start
            // still cover its days. Only dates are compared, so an item that ends at 00:00 also
            // counts on that last date.
            const QDate a = std::min(item.actualStartTime, item.actualEndTime).date();
            const QDate b = std::max(item.actualStartTime, item.actualEndTime).date();
            if (a <= day && b >= day)
                entry.items.append(item);
        }
        // Days without items get no entry, so callers must not expect one entry per date.
        if (!entry.items.isEmpty())
            days.append(std::move(entry));
    }
    return days;
}

bool hasAllDayStyle(const CalendarItem &item)
{
    return item.isAllDay || item.isSpanned || item.actualStartTime.date().day() != item.actualEndTime.date().day();
}

double agendaDayBlockHeight(const QList<CalendarItem> &items)
{
    // Timed and all-day style items are equally tall here.
    return double(items.size() + 1) * kAgendaItemGap + double(items.size()) * kAgendaItemHeight;
}

QDate AgendaList::earliestWeekStart() const
{
    // The Sunday on or before the first date.
    return m_inputs.minDate.addDays(-(m_inputs.minDate.dayOfWeek() % 7));
}

void AgendaList::reset(Inputs inputs)
{
    m_inputs = std::move(inputs);
    m_following.clear();
    m_earlier.clear();
    m_followingRecords.clear();
    m_earlierRecords.clear();
    m_headerDate.reset();
    const QDate S = agendaWeekStart(m_inputs.anchor, m_inputs.firstDayOfWeek);
    // The earlier list runs backwards in time: its first entry is the week just before the display
    // week. week(), fillUp() and placeAt() all rely on that order.
    for (int k = 1; k <= kWeeksPerStep; ++k) {
        const QDate week = S.addDays(-7 * k);
        if (week < earliestWeekStart())
            break;
        m_earlier.append(week);
    }
    for (int k = 0; k < kWeeksPerStep; ++k) {
        const QDate week = S.addDays(7 * k);
        if (week > m_inputs.maxDate)
            break;
        m_following.append(week);
    }
}

bool AgendaList::fillUp(double listHeight)
{
    // Moving a week shifts the indexes of both lists, and the records are keyed by index, so
    // nothing may move once a week has been built.
    if (m_following.size() >= 10 || m_earlier.isEmpty() || !m_followingRecords.isEmpty() ||
        !m_earlierRecords.isEmpty())
        return false;
    bool moved = false;
    if (m_following.isEmpty()) {
        m_following.append(m_earlier.takeFirst());
        moved = true;
    }
    const auto &itemsOf = m_inputs.splitItemsOf ? m_inputs.splitItemsOf : m_inputs.itemsOf;
    // Heights from item counts, without building rows: each item and the gap above it,
    // and a gap below the last.
    auto itemsHeight = [this, &itemsOf](QDate first, QDate last) {
        // Without an item source every span counts as empty, which still leaves one gap.
        if (!itemsOf)
            return kAgendaItemGap;
        const QList<CalendarItem> items = itemsOf(first, std::min(last, m_inputs.maxDate));
        // One item gives 2 * 6 + 46 = 58, two give 3 * 6 + 2 * 46 = 110.
        return double(items.size() + 1) * kAgendaItemGap + double(items.size()) * kAgendaItemHeight;
    };
    auto monthStep = [](QDate week, QDate before) { return sameMonth(week, before) ? 0.0 : kAgendaItemGap; };
    double estimate = 0;
    for (qsizetype i = 0; i < m_following.size(); ++i) {
        // The first week has no predecessor in the list, so the day before it stands in to tell
        // whether a month begins there.
        const QDate before = i == 0 ? m_following.first().addDays(-1) : m_following.at(i - 1);
        estimate += kAgendaWeekHeaderHeight + monthStep(m_following.at(i), before);
    }
    estimate += itemsHeight(m_following.first(), m_following.last().addDays(6));
    while (estimate < listHeight && !m_earlier.isEmpty()) {
        // The nearest earlier week comes off first and goes to the front, so both lists stay
        // unbroken in time and still meet at the same edge.
        const QDate week = m_earlier.takeFirst();
        estimate += kAgendaWeekHeaderHeight + monthStep(m_following.first(), week) + itemsHeight(week, week.addDays(6));
        m_following.prepend(week);
        moved = true;
    }
    if (moved)
        m_headerDate = std::clamp(m_following.first(), m_inputs.minDate, m_inputs.maxDate);
    return moved;
}

void AgendaList::extend(int index)
{
    // New weeks continue from the last listed one. When the range is used up, the first step
    // already lies past it and the list stays as it is.
    if (index >= 0 && !m_following.isEmpty() && index > m_following.size() - kExtendWithin) {
        const QDate last = m_following.last();
        for (int k = 1; k <= kWeeksPerStep; ++k) {
            const QDate week = last.addDays(7 * k);
            if (week > m_inputs.maxDate)
                break;
            m_following.append(week);
        }
    }
    // Index 0 passes this test too, so a backward list shorter than 20 weeks is topped up as soon
    // as the display week is built.
    if (index <= 0 && !m_earlier.isEmpty() && -index > m_earlier.size() - kExtendWithin) {
        const QDate last = m_earlier.last();
        for (int k = 1; k <= kWeeksPerStep; ++k) {
            const QDate week = last.addDays(-7 * k);
            if (week < earliestWeekStart())
                break;
            m_earlier.append(week);
        }
    }
}

std::optional<AgendaWeek> AgendaList::week(int index)
{
    extend(index);
    const bool following = index >= 0;
    // Index -1 becomes entry 0 of the earlier list, -2 becomes entry 1, and so on.
    const int i = following ? index : -(index + 1);
    const QList<QDate> &list = following ? m_following : m_earlier;
    if (i >= list.size())
        return std::nullopt;
    QHash<int, AgendaWeekRecord> &records = following ? m_followingRecords : m_earlierRecords;
    // A week's start offset is its inner neighbour's far edge.
    if (i > 0 && !records.contains(i - 1))
        (void)week(following ? i - 1 : -i);
    const double startOffset = i == 0 ? 0 : records.value(i - 1).endOffset;

    const QDate W = list.at(i);
    const QDate E = W.addDays(6);
    // P is the week before W in time, which for the earlier list is the next entry, not the
    // previous one.
    QDate P;
    if (following && i > 0)
        P = m_following.at(i - 1);
    else if (!following && i + 1 < m_earlier.size())
        P = m_earlier.at(i + 1);
    else if (following && !m_earlier.isEmpty())
        P = m_earlier.first();
    else
        P = W.addDays(-7);
    const bool firstOfList = (following && i == 0 && m_earlier.isEmpty()) || (!following && i + 1 == m_earlier.size());
    // P ends the day before W, so the second test holds when W itself opens a month. The topmost
    // week also gets a header when it lies in minDate's month, as no week above it could show that
    // month.
    const bool topMonthHeader =
        (firstOfList && sameMonth(W, m_inputs.minDate)) || !sameMonth(P.addDays(6), W);

    QList<CalendarItem> items;
    if (m_inputs.itemsOf)
        items = m_inputs.itemsOf(std::max(W, m_inputs.minDate), std::min(E, m_inputs.maxDate));
    std::stable_sort(items.begin(), items.end(), [](const CalendarItem &a, const CalendarItem &b) {
        return a.actualStartTime < b.actualStartTime;
    });
    QList<AgendaDay> days = groupItemsByDay(items, W, E);

    // The display date and today each get a row even without items. Sorting the two first lets the
    // code below place them in date order, and m2 is dropped when both are the same day.
    const QDate m1 = std::min(m_inputs.displayDate, m_inputs.today);
    const QDate m2 = std::max(m_inputs.displayDate, m_inputs.today);
    auto hasDay = [&days](QDate d) {
        return std::any_of(days.begin(), days.end(), [d](const AgendaDay &day) { return day.date == d; });
    };
    bool need1 = m1.isValid() && m1 >= W && m1 <= E && !hasDay(m1);
    bool need2 = m2.isValid() && m2 != m1 && m2 >= W && m2 <= E && !hasDay(m2);

    AgendaWeek result;
    result.start = W;
    double y = 0;
    if (topMonthHeader)
        result.rows.append({AgendaRowKind::monthHeader, W, y, 0, {}});
    result.rows.append({AgendaRowKind::weekHeader, W, y, kAgendaWeekHeaderHeight, {}});
    y += kAgendaWeekHeaderHeight;
    QList<double> monthHeaderAt;
    auto noEventsRow = [&](QDate date) {
        result.rows.append({AgendaRowKind::noEvents, date, y, kAgendaNoEventsRowHeight, {}});
        y += kAgendaNoEventsRowHeight;
    };
    bool monthChanged = false;
    for (AgendaDay &day : days) {
        // A marker in the old month must come out before the month header, one in the new month
        // after it. With items on 2 February, a marker for 30 January precedes the February header
        // and one for 1 February follows it.
        if (need1 && day.date > m1 && !sameMonth(day.date, m1)) {
            noEventsRow(m1);
            need1 = false;
        }
        if (need2 && day.date > m2 && !sameMonth(day.date, m2)) {
            noEventsRow(m2);
            need2 = false;
        }
        // Month headers have no height of their own, so y stays put and the next row starts at the
        // same position.
        if (!monthChanged && !sameMonth(day.date, W)) {
            monthChanged = true;
            result.rows.append({AgendaRowKind::monthHeader, day.date, y, 0, {}});
            monthHeaderAt.append(y);
        }
        if (need1 && m1 < day.date) {
            noEventsRow(m1);
            need1 = false;
        }
        if (need2 && m2 < day.date) {
            noEventsRow(m2);
            need2 = false;
        }
        sortDayItems(day.items, m_inputs.order);
        const double height = agendaDayBlockHeight(day.items);
        result.rows.append({AgendaRowKind::day, day.date, y, height, day.items});
        result.record.dates.append(day.date);
        result.record.dayOffsets.append(y);
        y += height;
    }
    // Markers later than the last item day are still open here; those in the old month go ahead of
    // the header that may follow.
    if (need1 && !sameMonth(m1, E)) {
        noEventsRow(m1);
        need1 = false;
    }
    if (need2 && !sameMonth(m2, E)) {
        noEventsRow(m2);
        need2 = false;
    }
    if (!sameMonth(W, std::min(E, m_inputs.maxDate))) {
        const QDate next = W.addDays(7);
        // When an item day already lies in the new month, the loop has added its header, so this
        // one is only for weeks whose items, if any, all end before the month changes.
        const bool wanted = days.isEmpty() || (!sameMonth(days.last().date, E) && sameMonth(next, E));
        if (wanted && m_inputs.maxDate >= QDate(E.year(), E.month(), 1)) {
            result.rows.append({AgendaRowKind::monthHeader, QDate(E.year(), E.month(), 1), y, 0, {}});
            monthHeaderAt.append(y);
        }
    }
    if (need1)
        noEventsRow(m1);
    if (need2)
        noEventsRow(m2);
    result.height = y + kAgendaWeekBottom;

    // Rows as scroll positions; earlier weeks count up to the centre from their bottom.
    for (double &offset : result.record.dayOffsets)
        offset = following ? startOffset + offset : -(startOffset + result.height - offset);
    if (!monthHeaderAt.isEmpty()) {
        const double at = monthHeaderAt.last();
        // Unlike the day offsets, this stays a positive distance on both sides, so that -1 can
        // mean none.
        result.record.monthHeaderOffset = following ? startOffset + at : startOffset + result.height - at;
    }
    result.record.endOffset = startOffset + result.height;
    records.insert(i, result.record);
    return result;
}

double AgendaList::scrollOffsetFor(QDate target) const
{
    // A target that starts the first week opens at the week's top, above its header, rather than
    // at a day row.
    if (!m_following.isEmpty() && m_following.first() == target)
        return 0;
    for (int i = 0; i < m_following.size(); ++i) {
        const auto found = m_followingRecords.constFind(i);
        // Weeks that have not been built have no positions and are passed over.
        if (found == m_followingRecords.constEnd())
            continue;
        const AgendaWeekRecord &record = *found;
        for (qsizetype j = 0; j < record.dates.size(); ++j) {
            const bool nextAfter = j + 1 >= record.dates.size() || record.dates.at(j + 1) > target;
            if (record.dates.at(j) <= target && nextAfter)
                return record.dayOffsets.at(j);
        }
    }
    return 0;
}

std::optional<AgendaList::Place> AgendaList::placeAt(double offset) const
{
    const bool following = offset >= 0;
    const QList<QDate> &weeks = following ? m_following : m_earlier;
    const QHash<int, AgendaWeekRecord> &records = following ? m_followingRecords : m_earlierRecords;
    const double distance = following ? offset : -offset;
    double previousEnd = 0;
    for (int i = 0; i < weeks.size(); ++i) {
        const auto found = records.constFind(i);
        // Without this week's far edge nothing beyond it can be placed, so the search ends.
        if (found == records.constEnd())
            return std::nullopt;
        const AgendaWeekRecord &record = *found;
        // Each week owns its top edge and not its bottom one. For earlier weeks the top is the far
        // edge, hence the swapped comparisons; offset 0 belongs to the display week.
        const bool inside = following ? distance >= previousEnd && distance < record.endOffset
                                      : distance > previousEnd && distance <= record.endOffset;
        previousEnd = record.endOffset;
        if (!inside)
            continue;
        // Distances in earlier weeks shrink downwards, so being below the header means a smaller
        // distance there.
        const bool pastHeader = record.monthHeaderOffset != -1 &&
                                (following ? distance >= record.monthHeaderOffset : distance <= record.monthHeaderOffset);
        const QDate date = pastHeader ? weeks.at(i).addDays(6) : weeks.at(i);
        Place place;
        place.currentDate = std::clamp(date, m_inputs.minDate, m_inputs.maxDate);
        if (record.dates.isEmpty()) {
            place.agendaDate = place.currentDate;
        } else {
            for (qsizetype j = 0; j < record.dates.size(); ++j) {
                const bool last = j + 1 == record.dates.size();
                // Above the first day row no entry matches and agendaDate stays unset; the last
                // day row reaches to the end of the week.
                if (offset >= record.dayOffsets.at(j) && (last || offset < record.dayOffsets.at(j + 1)))
                    place.agendaDate = record.dates.at(j);
            }
        }
        return place;
    }
    return std::nullopt;
}

} // namespace quorin::calendar_engine
