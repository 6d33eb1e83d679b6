#include "app/features/calendar/engine/views/item_order.h"

#include "app/core/time/calendar_dates.h"

#include <limits>
#include <tuple>

namespace quorin::calendar_engine {

namespace {

// Every field takes part in the comparison, first to last.
struct OrderKey {
    int lead = 0;
    qint64 start = 0;
    int kind = 0;
    int linkRank = 0;
    qint64 rankA = 0;
    qint64 rankB = 0;
    qint64 time = 0;
    QString textA;
    QString textB;
    QString id;
    qint64 end = 0;
    QString subject;

    auto tied() const
    {
        return std::tie(lead, start, kind, linkRank, rankA, rankB, time, textA, textB, id, end, subject);
    }
};

qint64 msOf(const QDateTime &t) { return t.isValid() ? t.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(); }

// A missing time counts as later than every real one ("now").
qint64 msOrLatest(const std::optional<QDateTime> &t)
{
    return t && t->isValid() ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
}

qint64 wholeDaysOf(const CalendarItem &item)
{
    return wholeDays(dstAwareDifference(item.actualStartTime, item.actualEndTime));
}

OrderKey keyOf(const CalendarItem &item, const ItemSortFactsOf &factsOf)
{
    const ItemSortFacts facts = factsOf ? factsOf(item) : ItemSortFacts{};
    OrderKey key;
    key.start = msOf(item.actualStartTime);
    key.kind = int(facts.kind);
    key.id = item.id.value_or(QString());
    key.end = msOf(item.actualEndTime);
    key.subject = item.subject;
    switch (facts.kind) {
    case ItemSortFacts::Kind::record:
        break;
    case ItemSortFacts::Kind::event:
        key.rankA = -wholeDaysOf(item);
        key.textA = facts.calendarId;
        key.textB = facts.providerEventId;
        break;
    case ItemSortFacts::Kind::task:
        key.lead = facts.taskAllDay && facts.hasLinkedEvent ? 0 : 1;
        key.linkRank = facts.hasLinkedEvent ? 0 : 1;
        if (facts.hasLinkedEvent) {
            key.rankA = -wholeDaysOf(item);
            key.textA = facts.taskCalendarId;
            key.textB = facts.taskItemId;
        } else {
            key.rankA = facts.statusRank;
            const bool updated = facts.updatedAt && facts.updatedAt->isValid();
            key.rankB = updated ? 1 : 0;
            if (updated) {
                // Later first: negate (an update time is always present here).
                key.time = -facts.updatedAt->toMSecsSinceEpoch();
            } else {
                key.time = msOrLatest(facts.createdAt);
            }
        }
        break;
    }
    return key;
}

} // namespace

int compareCalendarItems(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf)
{
    const OrderKey a = keyOf(x, factsOf);
    const OrderKey b = keyOf(y, factsOf);
    if (a.tied() < b.tied())
        return -1;
    if (b.tied() < a.tied())
        return 1;
    return 0;
}

bool calendarItemLess(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf)
{
    return compareCalendarItems(x, y, factsOf) < 0;
}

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
    return wholeDays(dstAwareDifference(item.actualStartTime, item.actualEndTime)) >= 1;
}

} // namespace quorin::calendar_engine
