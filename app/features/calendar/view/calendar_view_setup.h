#pragma once

// How the calendar screen and the pane construct the engine's view at every build of
// their main region: the identity key, the hour height, header heights, the time-slot,
// month and drag settings. The callbacks and builders are added by the hosts.

#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_type.h"

#include <QDate>
#include <QDateTime>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quorin {
struct EventEntity;
struct CalendarEntity;
} // namespace quorin

namespace quorin::calendar_view {

inline constexpr double kMaxHourHeight = 300;
inline constexpr double kMinHourHeightFloor = 34;

struct CalendarViewSetup {
    bool pane = false;
    CalendarType type = CalendarType::week;
    double scale = 60;
    double minScale = 0;
    // Screen: wider than 728; never in the pane.
    bool wide = false;
    // Narrower than 448.
    bool narrow = false;
    // The main region's size (its height is H).
    QSizeF region;
    std::optional<int> firstDayOfWeek;
    // The display zone name (the device's when none is stored) and the second zone.
    QString timeZone;
    std::optional<QString> secondaryTimeZone;
    std::optional<int> defaultDragDurationMinutes;
    QDateTime initialDisplayDate;
    QDateTime initialTime;
    QDate today;
};

// "calendar <first day> <day of month> <zone> <second zone> <view index>".
QString calendarViewKey(const CalendarViewSetup &setup);
// max((H - 60) / 24, 34).
double minScaleForHeight(double height);
// The scale bounded to [minScale, 300] (300 wins when minScale exceeds it).
double hourHeightFor(double scale, double minScale);
// The view header: 38, in the month view 42 on a wide screen and 24 otherwise.
double viewHeaderHeightFor(const CalendarViewSetup &setup);
// floor(((H - m) / 6 - 28 - 5) / 18) with m the month header height.
int monthItemsPerCell(double height, double monthHeaderHeight);

calendar_engine::CalendarViewWidgetConfig calendarViewConfig(const CalendarViewSetup &setup);

// May the user change the event: a Microsoft event in a modifiable calendar; a Google
// event unless its calendar is read-only and the event lets no guest change it and its
// organiser is not the calendar's own address.
bool canEditEvent(const EventEntity &event);

// The calendar a new event's drag preview is coloured after: the user's default (or the
// first recently used) calendar, else the first calendar; none without calendars.
std::optional<CalendarEntity> defaultPreviewCalendar(const QList<CalendarEntity> &calendars,
                                                     const std::optional<QString> &defaultCalendarId,
                                                     const std::optional<QStringList> &lastUsedCalendarIds);

} // namespace quorin::calendar_view
