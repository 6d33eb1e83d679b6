/*
 * Turns one description of the calendar's surroundings (size, view type, zones, user settings)
 * into the engine's widget configuration. calendarViewConfig does the assembly and leans on the
 * small sizing functions above it, which are pure and depend on their arguments alone. Painters
 * and callbacks are left unset here for the host to add. The file also picks the calendar whose
 * colour a new event's preview takes.
 */
#include "app/features/calendar/view/calendar_view_setup.h"

#include "app/features/calendar/data/calendar_entity.h"
#include "app/features/calendar/data/event_entity.h"

#include <algorithm>
#include <cmath>

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

QString keyPart(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }

} // namespace

// A change in any of these parts gives the view a new identity, while scale and region size are
// left out, so zooming or resizing keeps the key. Week view, Monday first, on the 15th in UTC
// gives "calendar 1 15 UTC null 6".
QString calendarViewKey(const CalendarViewSetup &setup)
{
    const QStringList parts{
        QStringLiteral("calendar"),
        setup.firstDayOfWeek ? QString::number(*setup.firstDayOfWeek) : QStringLiteral("null"),
        QString::number(setup.today.day()),
        setup.timeZone.isEmpty() ? QStringLiteral("null") : setup.timeZone,
        keyPart(setup.secondaryTimeZone),
        QString::number(calendarTypeIndex(setup.type)),
    };
    return parts.join(QLatin1Char(' '));
}

// Takes 60 off the height and spreads the rest over 24 hours: a height of 1260 gives 50, while 600
// would give 22.5 and is raised to 34.
double minScaleForHeight(double height) { return std::max((height - 60) / 24, kMinHourHeightFloor); }

// Not std::clamp, which requires the low bound not to exceed the high one: a region 7500 high has
// a minimum of 310, above the 300 limit.
double hourHeightFor(double scale, double minScale) { return std::min(std::max(scale, minScale), kMaxHourHeight); }

double viewHeaderHeightFor(const CalendarViewSetup &setup)
{
    if (setup.type != CalendarType::month)
        return 38;
    return !setup.pane && setup.wide ? 42 : 24;
}

int monthItemsPerCell(double height, double monthHeaderHeight)
{
    // A height of 900 under a header of 42 leaves 143 for each of six rows; less 33 that is 110,
    // which holds 6 items of 18.
    return int(std::floor(((height - monthHeaderHeight) / 6 - 28 - 5) / 18));
}

CalendarViewWidgetConfig calendarViewConfig(const CalendarViewSetup &setup)
{
    CalendarViewWidgetConfig config;
    config.key = calendarViewKey(setup);
    config.view = calendarViewOf(setup.type);
    // Weekdays count from 1 for Monday, so an unset first day means Sunday.
    config.firstDayOfWeek = setup.firstDayOfWeek.value_or(7);
    config.viewHeaderHeight = viewHeaderHeightFor(setup);

    TimeSlotSettings slots;
    slots.timeIntervalHeight = hourHeightFor(setup.scale, setup.minScale);
    slots.dayFormat = QStringLiteral("E");
    slots.timeRulerSize = setup.narrow ? 52 : 60;
    config.timeSlotSettings = slots;

    MonthViewSettings month;
    month.dayFormat = QStringLiteral("E");
    month.weeksShown = 6;
    // Only a wide screen lists items inside the month cells; elsewhere the engine places none and
    // the month cell painter shows dots instead.
    const bool itemsInCells = !setup.pane && setup.wide;
    const double monthHeader = setup.pane ? (setup.type == CalendarType::month ? 24 : 38) : 42;
    month.appointmentDisplayMode =
        itemsInCells ? MonthAppointmentDisplayMode::appointment : MonthAppointmentDisplayMode::none;
    month.appointmentDisplayCount = itemsInCells ? monthItemsPerCell(setup.region.height(), monthHeader) : 0;
    config.monthViewSettings = month;

    DragDropSettings drag;
    drag.allowNavigation = false;
    drag.indicatorTimeFormat = QString();
    config.dragDropSettings = drag;

    config.allowDragAndDrop = true;
    config.allowAppointmentResize = setup.type != CalendarType::month;
    // An empty zone name must not overwrite the configuration's own default.
    if (!setup.timeZone.isEmpty())
        config.timeZone = setup.timeZone;
    config.secondaryTimeZone = setup.secondaryTimeZone;
    // The pane ignores the user's drag length and uses 60 minutes.
    config.defaultDragDuration = setup.pane ? 60 : setup.defaultDragDurationMinutes.value_or(60);
    if (setup.pane || !setup.wide)
        config.layoutSize = setup.region;
    config.initialDisplayDate = setup.initialDisplayDate;
    config.initialSelectedDate = setup.initialTime;
    // The display date is the next quarter hour: at the top edge it would hide the current
    // time under the header and cut its hour's label in half.
    config.openAnHourEarlier = true;
    return config;
}

bool canEditEvent(const EventEntity &event) { return eventCanEdit(event); }

std::optional<CalendarEntity> defaultPreviewCalendar(const QList<CalendarEntity> &calendars,
                                                     const std::optional<QString> &defaultCalendarId,
                                                     const std::optional<QStringList> &lastUsedCalendarIds)
{
    std::optional<QString> id;
    if (defaultCalendarId && !defaultCalendarId->isEmpty())
        id = defaultCalendarId;
    else if (lastUsedCalendarIds && !lastUsedCalendarIds->isEmpty())
        id = lastUsedCalendarIds->first();
    // An id that matches no calendar falls through to the first calendar. A default id that is set
    // but not found does not go on to try the last used one.
    if (id) {
        for (const CalendarEntity &calendar : calendars) {
            if (calendarKey(calendar) == *id)
                return calendar;
        }
    }
    if (calendars.isEmpty())
        return std::nullopt;
    return calendars.first();
}

} // namespace quorin::calendar_view
