#pragma once

// The month grid's day cells and the "+N" label of a day whose items do not all fit, for
// the calendar screen (main and side calendar) and the calendar pane. A full cell shows a
// large day number (the engine draws the day's tiles into it); a dot cell a small centred
// number and one dot per item.

#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/views/page_delegates.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QPainter;

namespace quorin::calendar_view {

enum class MonthCellForm { full, dot };

struct MonthCellHost {
    MonthCellForm form = MonthCellForm::full;
    bool pane = false;
    bool dark = false;
    // The dot of an item (its colour before the light-mode adjustment); none draws no dot.
    std::function<std::optional<QColor>(const QVariant &item)> dotColor;
    // Today (the local date when unset).
    std::function<QDate()> today;
};

// The month of the grid's middle date.
QDate referenceMonthOf(const QList<QDateTime> &visibleDates);
bool inReferenceMonth(QDate date, const QList<QDateTime> &visibleDates);

// "+" and the number of hidden items.
QString moreIndicatorText(int hiddenCount);

// The centres of the dots of `count` items in a strip of `width`: centred rows 3 px apart
// in both directions, wrapping; dots that do not fit in the strip's 13 px are left out.
QList<QPointF> dotCentres(int count, double width);

void paintMonthCell(QPainter &painter, const QRectF &cell, const calendar_engine::MonthCellInfo &info,
                    const MonthCellHost &host);
void paintMoreIndicator(QPainter &painter, const QRectF &region, int hiddenCount);

calendar_engine::MonthCellPainter monthCellPainter(std::function<MonthCellHost()> host);
calendar_engine::MoreItemsPainter moreIndicatorPainter();

} // namespace quorin::calendar_view
