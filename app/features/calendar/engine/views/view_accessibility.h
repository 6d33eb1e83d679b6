#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/views/page_layout.h"
#include "app/features/calendar/engine/views/semantics_entry.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quorin::calendar_engine {

// Subject then "All day"; or the times: "hh mm a" "-" "hh mm a dd/MMMM/yyyy" within a day,
// both ends in the long form joined by "to" otherwise.
QString itemAccessibilityLabel(const CalendarItem &item);
// "EEE, dd MMMM yyyy", then ", Blackout date" or ", Disabled date".
QString monthCellAccessibilityLabel(const QDateTime &date, bool blackout, bool enabled);

// Tiles of the item layer, then the month's "More" regions.
QList<SemanticsEntry> itemLayerSemantics(const PageLayout &layout);
// One entry per slot, column by column, labelled "h a, dd MMMM yyyy".
QList<SemanticsEntry> timeSlotSemantics(const PageLayout &layout);
QList<SemanticsEntry> monthCellSemantics(const PageLayout &layout);
// One entry per timeline slot, date by date, over the body's height: the day pattern
// "EEEEE, dd MMMM yyyy" when more than 7 dates are shown, else "h a, dd MMMM yyyy".
QList<SemanticsEntry> timelineSlotSemantics(const PageLayout &layout);
// The header cells of day views (one per date: "EEEEE" then "dd MMMM yyyy", ", Disabled
// date" outside the limits) and of the month (seven weekday names, upper-cased); none in
// timelines and the schedule.
QList<SemanticsEntry> viewHeaderSemantics(const PageLayout &layout);
// One region per date of a timeline header over `size`: "EEEEE" then "dd/MMMM/yyyy", with
// ", Disabled date" outside the limits, else ", Blackout date" for a blackout date.
QList<SemanticsEntry> timelineHeaderSemantics(const PageLayout &layout, const QSizeF &size);
// A schedule day's rows; without a date "No selected date", without items the day
// followed by ", No events", both over the whole box.
QList<SemanticsEntry> scheduleDaySemantics(const std::optional<QDateTime> &date, const QList<PlacedItem> &rows,
                                           const QSizeF &size);
// The expander, the +N markers and the bars that are not hidden.
QList<SemanticsEntry> allDayPanelSemantics(const PageLayout &layout, bool isExpandable, bool isAnimating);

} // namespace quorin::calendar_engine
