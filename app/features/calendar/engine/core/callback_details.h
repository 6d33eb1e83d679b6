#pragma once

#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_item.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// The region a tap or another pointer detail refers to.
enum class CalendarElement { header, viewHeader, calendarCell, appointment, allDayPanel, moreAppointmentRegion };

class EngineDataSource;

// What callbacks and builders receive for an item: its source object when it does not
// repeat (unless `always` is set, as for drags and drops), else the occurrence as a
// record, converted into the app's own kind when the data source converts it.
QVariant publicObjectOf(const CalendarItem &item, const EngineDataSource *source, bool always = false);

struct CalendarTapInfo {
    QList<QVariant> items;
    QDateTime date;
    CalendarElement element = CalendarElement::calendarCell;
    QPointF position;
    QPointF secondPosition;
    std::optional<QRectF> bounds;
};

struct AppointmentDragStartInfo {
    QVariant item;
    QDateTime time;
};

struct AppointmentDropInfo {
    QVariant item;
    QDateTime dropTime;
    bool isAllDay = false;
};

struct RangeSelectInfo {
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    QPointF position;
    QPointF secondPosition;
    std::optional<QRectF> previewRect;
};

// A range drawn over empty cells from one point to another, in either order. In the month
// view whole days: from the earlier date to the day after the later one. In the time
// slots at least 15 minutes; an all-day range runs to the day after its later date.
RangeSelectInfo monthRangeSelection(QDate from, QDate to, QPointF position, QPointF secondPosition);
RangeSelectInfo timeSlotRangeSelection(const QDateTime &from, const QDateTime &to, bool isAllDay, QPointF position,
                                       QPointF secondPosition);

struct ResizeStartInfo {
    QVariant item;
};

struct ResizeEndInfo {
    QVariant item;
    QDateTime start;
    QDateTime end;
};

struct MonthCellInfo {
    QDateTime date;
    QList<QVariant> items;
    QList<QDateTime> visibleDates;
};

struct AppointmentBuilderInfo {
    QDateTime date;
    QRectF bounds;
    QList<QVariant> items;
    double availableHeight = 1'000'000;
};

struct HeaderBuilderInfo {
    QDateTime date;
};

struct ViewChangedInfo {};

} // namespace quorin::calendar_engine
