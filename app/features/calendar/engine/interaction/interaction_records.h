#pragma once

#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/core/listener_list.h"
#include "app/features/calendar/engine/views/placed_item.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>

namespace quorin::calendar_engine {

class CalendarPageWidget;

// A pointer position that the previews repaint from: every change of its value notifies.
class PositionNotifier {
public:
    const std::optional<QPointF> &value() const { return m_value; }
    void set(const std::optional<QPointF> &value);
    // Moves the point up by `dy` and back, so that its listeners repaint with new values of
    // the record while the pointer stands still.
    void nudge(double dy = 0.1);
    // A fresh point in the unit square: listeners repaint even when nothing else changed.
    void resetToRandomPoint();
    // Every notification so far (tests count repaint requests with it).
    int notificationCount() const { return m_notifications; }

    ListenerList<> listeners;

private:
    std::optional<QPointF> m_value;
    int m_notifications = 0;
};

// The item being dragged inside the calendar. One record lives as long as the pager; its
// fields are reset between drags. The drag works on a copy of the page's item, so a
// refused drop leaves the page's own item as it was.
struct ItemDragState {
    double allDayHeight = 0;
    // The copy that follows the pointer (its tile rectangle and its item), none when no
    // drag runs, and the page's item as it was when the drag began.
    std::optional<PlacedItem> draggedItem;
    std::optional<CalendarItem> originalItem;
    // Where the dragged tile is drawn (pointer + grab offset, page coordinates); none hides it.
    PositionNotifier position;
    // The page whose time axis the preview follows.
    QPointer<CalendarPageWidget> scrollPage;
    QDate firstVisibleDate;
    bool startedAllDay = false;
    std::chrono::milliseconds duration{0};
    double intervalSize = 0;
    QDateTime dragTime;
    QDateTime pointerTime;
    std::chrono::milliseconds previewDuration{0};
};

// The box of an item being created (drag-to-create, or a preview the screens place
// through the controller) and the outline of an item dragged in from another pane share
// these fields.
struct DragPreviewState {
    // Pointer position in pager coordinates (the time-label column included).
    PositionNotifier previewPosition;
    QPointer<CalendarPageWidget> scrollPage;
    QDate firstDate;
    std::optional<double> slotSize;
    std::optional<QDateTime> end;
    std::optional<QDateTime> start;
    std::optional<double> allDayHeight;
    // The last painted box relative to the pointer, written by the painter.
    std::optional<QRectF> outRect;
    // None until a first external drag (the outline) or a first range (the create box).
    std::optional<bool> allDay;
    std::optional<QColor> color;
};

struct CreatePreviewState : DragPreviewState {
    // The engine's own colour until the screen sets one, so a range drawn before any
    // calendar is known still shows and is reported.
    CreatePreviewState() { color = QColor(0xFFF44336); }
    // Empty: "New Event" or "New Task".
    std::optional<QString> title;
    bool isTask = false;
};

using ExternalDragState = DragPreviewState;

// The item whose edge is being dragged on one page; one record per page, reused.
struct ResizeDetails {
    std::optional<PlacedItem> placedItem;
    // The pointer used for painting (page coordinates).
    PositionNotifier position;
    bool allDay = false;
    // The time-axis offset the painter uses while the page scrolls by itself.
    std::optional<double> scrollPosition;
    int monthRowCount = 0;
    std::optional<double> monthCellHeight;
    QColor color = QColor(0, 0, 0, 0);
    QDateTime resizingTime;
    QDate firstVisibleDate;
};

// All fields of a placed item copied into a new one.
PlacedItem copyPlacedItem(const PlacedItem &placed);

} // namespace quorin::calendar_engine
