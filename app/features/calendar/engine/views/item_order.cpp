/*
 * Builds a total order for calendar items by turning each item, plus facts from an optional
 * caller-supplied lookup, into a flat key that is compared field by field. Both comparison
 * functions go through the same key builder, so they agree with each other. Keys are rebuilt on
 * every comparison, so the lookup must give stable answers while a list is being sorted. Two
 * predicates beside the ordering pick out cancelled tasks and items lasting at least a day.
 */
#include "app/features/calendar/engine/views/item_order.h"

#include "app/core/time/calendar_dates.h"

#include <limits>
#include <tuple>

namespace quorin::calendar_engine {

namespace {

qint64 msOf(const QDateTime &t) { return t.isValid() ? wallClockMs(t) : std::numeric_limits<qint64>::min(); }

// A missing time counts as later than every real one ("now").
qint64 msOrLatest(const std::optional<QDateTime> &t)
{
    return t && t->isValid() ? wallClockMs(*t) : std::numeric_limits<qint64>::max();
}

// Division drops the remainder: 36 hours gives 1, 23 hours gives 0.
qint64 wholeDaysOf(const CalendarItem &item)
{
    return (wallClockMs(item.actualEndTime) - wallClockMs(item.actualStartTime)) / (24 * 3600 * 1000);
}

ItemOrderKey keyOf(const CalendarItem &item, const ItemSortFactsOf &factsOf)
{
    const ItemSortFacts facts = factsOf ? factsOf(item) : ItemSortFacts{};
    ItemOrderKey key;
    key.start = msOf(item.actualStartTime);
    key.kind = int(facts.kind);
    key.id = item.id.value_or(QString());
    key.end = msOf(item.actualEndTime);
    key.subject = item.subject;
    switch (facts.kind) {
    case ItemSortFacts::Kind::record:
        break;
    case ItemSortFacts::Kind::event:
        // Negated so that longer events come first: three days (-3) sorts before one day (-1).
        key.rankA = -wholeDaysOf(item);
        key.textA = facts.calendarId;
        key.textB = facts.providerEventId;
        break;
    case ItemSortFacts::Kind::task:
        key.lead = facts.taskAllDay && facts.hasLinkedEvent ? 0 : 1;
        // Compared before rankA, which holds a negated length for linked tasks but a status rank
        // for the others, so the two meanings never meet.
        key.linkRank = facts.hasLinkedEvent ? 0 : 1;
        if (facts.hasLinkedEvent) {
            key.rankA = -wholeDaysOf(item);
            key.textA = facts.taskCalendarId;
            key.textB = facts.taskItemId;
        } else {
            key.rankA = facts.statusRank;
            const bool updated = facts.updatedAt && facts.updatedAt->isValid();
            // Tasks without an update time sort ahead of updated ones, oldest creation first.
            key.rankB = updated ? 1 : 0;
            if (updated) {
                // Later first: negate (an update time is always present here).
                key.time = -wallClockMs(*facts.updatedAt);
            } else {
                key.time = msOrLatest(facts.createdAt);
            }
        }
        break;
    }
    return key;
}

} // namespace

// Ignores zone and offset, so a day is always 24 hours, even across a clock change; the result is
// not an epoch time.
qint64 wallClockMs(const QDateTime &t)
{
    return t.date().toJulianDay() * 86400000 + t.time().msecsSinceStartOfDay();
}

bool operator<(const ItemOrderKey &a, const ItemOrderKey &b)
{
    const auto tied = [](const ItemOrderKey &k) {
        return std::tie(k.lead, k.start, k.kind, k.linkRank, k.rankA, k.rankB, k.time, k.textA, k.textB, k.id, k.end,
                        k.subject);
    };
    return tied(a) < tied(b);
}

ItemOrderKey itemOrderKey(const CalendarItem &item, const ItemSortFactsOf &factsOf) { return keyOf(item, factsOf); }

int compareCalendarItems(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf)
{
    const ItemOrderKey a = keyOf(x, factsOf);
    const ItemOrderKey b = keyOf(y, factsOf);
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    return 0;
}

bool calendarItemLess(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf)
{
    return compareCalendarItems(x, y, factsOf) < 0;
}

// Without a lookup nothing can be recognised as a task, so every item passes.
bool isNotCancelledTask(const CalendarItem &item, const ItemSortFactsOf &factsOf)
{
    if (!factsOf)
        return true;
    const ItemSortFacts facts = factsOf(item);
    return !(facts.kind == ItemSortFacts::Kind::task && facts.statusRank == 2);
}

bool isMultiDayItem(const CalendarItem &item)
{
    if (item.actualStartTime.date() == item.actualEndTime.date())
        return false;
    // 22:00 to 06:00 the next day is 8 hours and does not count; 22:00 to 22:00 does.
    return wallClockMs(item.actualEndTime) - wallClockMs(item.actualStartTime) >= 24 * 3600 * 1000;
}

} // namespace quorin::calendar_engine
