#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// What the item order needs to know of an item's source object. The engine does not know
// the app's task and event types; the app's adapter fills this from them.
struct ItemSortFacts {
    enum class Kind { record, event, task };
    Kind kind = Kind::record;
    // Events.
    QString calendarId;
    QString providerEventId;
    // Tasks.
    bool taskAllDay = false;
    bool hasLinkedEvent = false;
    // 0 none, 1 done, 2 cancelled.
    int statusRank = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    QString taskCalendarId;
    QString taskItemId;
};

using ItemSortFactsOf = std::function<ItemSortFacts(const CalendarItem &)>;

// A time's wall-clock reading in milliseconds (Julian day and time of day): differences of
// two readings are wall-clock differences, and reading one costs no zone conversion.
qint64 wallClockMs(const QDateTime &t);

// The sort key of one item; compare keys with operator<.
struct ItemOrderKey {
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
};
bool operator<(const ItemOrderKey &a, const ItemOrderKey &b);
ItemOrderKey itemOrderKey(const CalendarItem &item, const ItemSortFactsOf &factsOf = {});

// The order of items in overlap groups and month rows, as one total key so that sorting
// with it is well defined:
// - events: actual start; then the item lasting more whole days; then calendar id; then
//   the provider's event id;
// - tasks: all-day tasks linked to an event lead; then actual start; then linked before
//   unlinked; unlinked by status (none, done, cancelled), tasks never updated before
//   updated ones, the former by creation (earlier first), the latter by update (later
//   first); linked by whole days (more first), calendar id and item id;
// - anything else: actual start.
// The item id (then the actual end and subject) breaks every remaining tie.
// Negative, zero or positive.
int compareCalendarItems(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf = {});
// A strict weak order: x before y.
bool calendarItemLess(const CalendarItem &x, const CalendarItem &y, const ItemSortFactsOf &factsOf = {});

// False only for a task whose status is cancelled.
bool isNotCancelledTask(const CalendarItem &item, const ItemSortFactsOf &factsOf = {});

// The actual times fall on different dates and are at least one whole wall-clock day apart.
bool isMultiDayItem(const CalendarItem &item);

} // namespace quorin::calendar_engine
