#pragma once

#include "app/features/calendar/engine/core/callback_details.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QRectF>

#include <functional>

class QPainter;

namespace quorin::calendar_engine {

// The screens' drawings in a page, in place of the engine's own: a month cell, an item's
// tile at `info.bounds` (page band coordinates, the item in `info.items`), and the region
// of a month day whose items do not all fit, with the number of those not shown.
using MonthCellPainter = std::function<void(QPainter &, const QRectF &cell, const MonthCellInfo &)>;
using ItemTilePainter = std::function<void(QPainter &, const AppointmentBuilderInfo &info)>;
using MoreItemsPainter = std::function<void(QPainter &, const QRectF &region, const QList<AppointmentBuilderInfo> &,
                                            int hiddenCount, const QDateTime &date)>;

// What a page's delegates draw, made with each layout: the records handed to them, one per
// tile (parallel to the layout's tiles and all-day bars) and per month day that hides items.
struct PageDelegates {
    ItemTilePainter tile;
    MoreItemsPainter more;
    MonthCellPainter monthCell;
    // An entry with no items draws nothing.
    QList<AppointmentBuilderInfo> tileInfos;
    QList<AppointmentBuilderInfo> allDayInfos;
    struct More {
        QList<AppointmentBuilderInfo> infos;
        int hiddenCount = 0;
        QDateTime date;
    };
    QMap<int, More> moreInfos;
    QList<MonthCellInfo> monthCells;
};

} // namespace quorin::calendar_engine
