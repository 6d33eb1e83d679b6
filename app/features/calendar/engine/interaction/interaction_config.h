#pragma once

#include "app/features/calendar/engine/core/callback_details.h"
#include "app/features/calendar/engine/view/engine_settings.h"
#include "app/features/calendar/engine/views/page_delegates.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

class EngineDataSource;

// What the calendar's configuration gives its pointer handling: the switches, the limits,
// the zone and the callbacks the screens receive.
struct CalendarInteractionConfig {
    bool allowDragAndDrop = true;
    bool allowResize = false;
    // False: swipes and trackpad pans do not move the pages.
    bool swipeEnabled = true;
    bool isMobilePlatform = false;
    DragDropSettings dragDropSettings;
    // Minutes of a new item, of the selection box and of an all-day item dragged into the
    // time slots (unless the controller set another).
    int defaultDragDuration = 60;
    std::optional<QString> timeZone;
    MonthViewSettings monthSettings;
    // The border of the selected cell (the view's selection decoration).
    std::optional<QColor> selectionBorderColor;
    // The screens' tile, drawn for the dragged item too.
    ItemTilePainter itemTilePainter;
    const EngineDataSource *dataSource = nullptr;

    std::function<void(const CalendarTapInfo &)> onTap;
    std::function<void(const AppointmentDragStartInfo &)> onDragStart;
    std::function<void(const AppointmentDropInfo &)> onDrop;
    std::function<void(const RangeSelectInfo &)> onRangeSelected;
    std::function<void(const ResizeStartInfo &)> onResizeStart;
    std::function<void(const ResizeEndInfo &)> onResizeEnd;
    // Closes the calendar's date popup (every tap, long press, swipe and page scroll).
    std::function<void()> hideHeaderPopup;
    // A selected month cell (the month view's selected-date notifier).
    std::function<void(const QDateTime &)> onMonthCellSelected;
};

} // namespace quorin::calendar_engine
