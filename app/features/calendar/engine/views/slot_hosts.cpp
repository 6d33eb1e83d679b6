#include "app/features/calendar/engine/views/slot_hosts.h"

namespace quorin::calendar_engine {

QList<CalendarItem> itemsOnDate(QDate date, const std::optional<QList<CalendarItem>> &items)
{
    QList<CalendarItem> result;
    if (!items)
        return result;
    const QDateTime dayStart(date, QTime(0, 0));
    const QDateTime dayEnd(date, QTime(23, 59, 59));
    for (const CalendarItem &item : *items) {
        const QDateTime &start = item.actualStartTime;
        const QDateTime &end = item.actualEndTime;
        const bool startsThatDay = start >= dayStart && start <= dayEnd;
        const bool runsInto = start < dayStart && end >= dayStart;
        if (startsThatDay || runsInto)
            result.append(item);
    }
    return result;
}

bool sourceHoldsEngineItems(const EngineDataSource *source)
{
    if (!source || !source->appointments || source->appointments->isEmpty())
        return true;
    return source->appointments->first().metaType() == QMetaType::fromType<CalendarItem>();
}

QList<QVariant> publicObjectsFor(const QList<CalendarItem> &items, const EngineDataSource *source)
{
    QList<QVariant> objects;
    objects.reserve(items.size());
    const bool engineItems = sourceHoldsEngineItems(source);
    for (const CalendarItem &item : items)
        objects.append(engineItems ? QVariant::fromValue(item) : publicObjectOf(item, source));
    return objects;
}

void MonthCellsHost::setVisibleDates(const QList<QDateTime> &dates)
{
    if (dates == m_dates)
        return;
    m_dates = dates;
    rebuild();
}

void MonthCellsHost::setItems(const std::optional<QList<CalendarItem>> &items)
{
    m_items = items;
    rebuild();
}

void MonthCellsHost::rebuild()
{
    m_cells.clear();
    m_cells.reserve(m_dates.size());
    for (const QDateTime &date : m_dates) {
        MonthCellInfo cell;
        cell.date = date;
        cell.items = publicObjectsFor(itemsOnDate(date.date(), m_items), m_source);
        cell.visibleDates = m_dates;
        m_cells.append(cell);
    }
}

} // namespace quorin::calendar_engine
