#pragma once

#include "app/features/calendar/engine/core/agenda_list.h"
#include "app/features/calendar/engine/view/calendar_theme.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/placed_item.h"
#include "app/features/calendar/engine/views/semantics_entry.h"
#include "app/ui/app_theme.h"

#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QSizeF>

#include <optional>

class QPainter;

namespace quorin::calendar_engine {

class TextLayoutCache;

// What the schedule's painters read besides their own values.
struct SchedulePaintStyle {
    ui::ThemeData app;
    // Resolved (resolveCalendarTheme).
    CalendarThemeData calendar;
    // Always given in this system.
    std::optional<ScheduleViewSettings> settings;
    QColor todayHighlightColor;
    // The language code decides the rows' text direction; the flag their places.
    QString locale = QStringLiteral("en_US");
    bool rightToLeft = false;
    double textScale = 1;
    bool isMobilePlatform = false;
    // Width of the whole calendar view, for the narrow test of the day labels.
    double viewWidth = 1000;
    QDateTime now;
};

// The pointer over a day's label: its day and the point in the label's canvas.
struct ScheduleHover {
    QDate date;
    QPointF point;
};

enum class ScheduleHeaderKind { monthBanner, weekHeader, noEvents };

// The month banner ("September 2025" in white, from 15% of the width), the week header
// (the month's abbreviation, then "  28 - 03" in the secondary text colour, centred in
// the 20-high band) or "No events".
void paintScheduleHeader(QPainter &painter, const QSizeF &canvas, ScheduleHeaderKind kind, QDate start,
                         std::optional<QDate> end, const SchedulePaintStyle &style, TextLayoutCache &texts);
// The label at the leading side of a day: wide, the date number centred in a box as wide as
// "30" at a fifth of the width with "MMM, E" beside it; narrow, the weekday above the
// number. Today's number sits in a rounded box of the today colour; a hover box follows
// the pointer over the number.
void paintScheduleDayHeader(QPainter &painter, const QSizeF &canvas, QDate date,
                            const std::optional<ScheduleHover> &hover, const SchedulePaintStyle &style,
                            TextLayoutCache &texts);
// One day's item rows beside the label column (`rows` from layoutScheduleDayItems, in the
// box's coordinates), or the empty text ("No selected date" without a date, "No events"
// without items).
void paintScheduleDay(QPainter &painter, const QSizeF &box, const std::optional<QDate> &date,
                      const QList<PlacedItem> &rows, double dateColumnWidth, const SchedulePaintStyle &style,
                      TextLayoutCache &texts);

// Where a day's date header stands in its day (`contentTop` is the day's top against the
// list's viewport): at the top, then held at the viewport's top while the day scrolls past,
// until its bottom meets the end of the day's content.
double stickyHeaderOffset(double contentTop, double contentHeight, double headerHeight);

// One row of the schedule list in `rect` (viewport coordinates): the week header, a day (label column of
// `dateColumnWidth` and its item rows) or a day without events.
void paintScheduleRow(QPainter &painter, const QRectF &rect, const AgendaRow &row, QDate weekStart,
                      double dateColumnWidth, const std::optional<ScheduleHover> &hover,
                      const SchedulePaintStyle &style, TextLayoutCache &texts);

// What the schedule's headers read out.
QList<SemanticsEntry> scheduleHeaderSemantics(ScheduleHeaderKind kind, QDate start, std::optional<QDate> end,
                                              const QSizeF &canvas, const QString &locale);
QList<SemanticsEntry> scheduleDayHeaderSemantics(QDate date, const QSizeF &canvas);

} // namespace quorin::calendar_engine
