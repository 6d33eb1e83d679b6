#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/view/engine_settings.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace quorin::calendar_engine {

// The items that run on `date`, in list order: those starting that day, and those that
// started before it and are still running at its start. None gives none.
QList<CalendarItem> itemsOnDate(QDate date, const std::optional<QList<CalendarItem>> &items);

// True when the source's objects are the engine's own items (or it has none), so that
// callbacks and builders receive the items as they are.
bool sourceHoldsEngineItems(const EngineDataSource *source);
// What callbacks and builders receive for `items`: the items themselves from a source of
// engine items, else each one's public object (its source object, or a record of the
// occurrence for a repeating one).
QList<QVariant> publicObjectsFor(const QList<CalendarItem> &items, const EngineDataSource *source);

// The month page's cells: one entry per visible date with that day's items, made again
// whenever the page's items change.
class MonthCellsHost {
public:
    void setDataSource(const EngineDataSource *source) { m_source = source; }
    // Both rebuild the cells; the same list again does nothing.
    void setVisibleDates(const QList<QDateTime> &dates);
    void setItems(const std::optional<QList<CalendarItem>> &items);

    const std::optional<QList<CalendarItem>> &items() const { return m_items; }
    const QList<MonthCellInfo> &cells() const { return m_cells; }

private:
    void rebuild();

    const EngineDataSource *m_source = nullptr;
    QList<QDateTime> m_dates;
    std::optional<QList<CalendarItem>> m_items;
    QList<MonthCellInfo> m_cells;
};

} // namespace quorin::calendar_engine
