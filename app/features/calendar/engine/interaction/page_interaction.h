#pragma once

#include "app/features/calendar/engine/interaction/interaction_records.h"
#include "app/features/calendar/engine/interaction/interaction_timers.h"
#include "app/features/calendar/engine/interaction/page_probe.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace quorin::calendar_engine {

class CalendarPageWidget;
class LinkedScrollController;
class PagerInteraction;
class PageLayerWidget;

// The cursor the page shows for a kind: the resize kinds show their two-way arrows.
Qt::CursorShape cursorShapeOf(const QString &kind);
QString shownCursorKind(const QString &kind);

// What one page of the pager does with the pointer: hover highlights and cursors, taps
// and the selection, the hit test behind drags, resizing an item's edge with its
// auto-scroll at the page's edges, and the layer that paints the selection, the hovered
// cell and the resize preview over the page.
class PageInteraction : public QObject {
public:
    PageInteraction(PagerInteraction &pager, CalendarPageWidget &page);
    ~PageInteraction() override;

    CalendarPageWidget *page() const { return m_page; }
    PagerInteraction &pagerInteraction() const { return m_pager; }
    PageProbe probe() const;

    // Hover (page coordinates).
    void updatePointerHover(const QPointF &position);
    void handlePointerExit();
    void clearAllHover();
    void setDragCursor(bool dragging);
    void setCursorKind(const QString &kind);
    const QString &cursorKind() const { return m_cursor; }
    const std::optional<QDateTime> &hoveringDate() const { return m_hoveringDate; }
    const std::optional<QPointF> &cellHoverPosition() const { return m_cellHover; }
    const std::optional<QPointF> &headerHoverPosition() const { return m_headerHover; }
    const std::optional<QPointF> &allDayHoverPosition() const { return m_allDayHover; }
    const std::optional<QString> &hoveredItemKey() const { return m_hoveredItemKey; }

    // A tap at `position` (page coordinates), and the hit test of a long press or a drag
    // start, which selects like a tap but raises no tap callback.
    void handleTap(const QPointF &position, const QPointF &globalPosition);
    std::optional<PlacedItem> handlePagePointer(const QPointF &position, const QPointF &globalPosition);
    // The all-day item or day that the all-day area highlights.
    const std::optional<PlacedItem> &allDaySelectedItem() const { return m_allDayItem; }
    const std::optional<QDate> &allDaySelectedDate() const { return m_allDayDate; }

    // Resizing (page coordinates); the gesture is offered only for the resize cursors.
    bool offersResize() const;
    bool isResizing() const { return m_resize.placedItem.has_value(); }
    void startResize(const QPointF &position);
    void updateResize(const QPointF &position);
    void endResize();
    ResizeDetails &resizeDetails() { return m_resize; }
    const std::optional<double> &resizeLimit() const { return m_resizeLimit; }
    TimerSlot &timerSlot() { return m_timer; }

    // The time axis moved: previews that follow it repaint at the new offset.
    void onTimeAxisScroll();
    // Re-reads whether a modifier key is held; the time slots scroll only without one.
    void updateNoModifierFlag();
    // Follows the page's time axis (again, when the page made a new one for another view).
    void watchScroll();
    bool scrollEnabled() const { return m_scrollEnabled; }

    PageLayerWidget *layer() const { return m_layer; }

private:
    enum class Pointer { tap, press };
    // A pointer that reached the body of a month or timeline page: the page as read at the
    // pointer, the pointer and the header's height.
    struct BodyPointer {
        PageProbe probe;
        double x = 0;
        double y = 0;
        double H = 0;
    };
    // The steps the month and timeline pages share before their body: hide the header's
    // popup, tap the header, ignore the header's bottom line, focus the pager. Answers none
    // when the pointer stops there, or lies beyond the columns' leading edge and
    // `beyondColumnsIgnored`.
    std::optional<BodyPointer> reachBody(Pointer kind, const QPointF &position, const QPointF &global,
                                         bool beyondColumnsIgnored);
    std::optional<PlacedItem> handleDayPagePointer(Pointer kind, const QPointF &position, const QPointF &global);
    std::optional<PlacedItem> handleMonthPagePointer(Pointer kind, const QPointF &position, const QPointF &global);
    std::optional<PlacedItem> handleTimelinePagePointer(Pointer kind, const QPointF &position, const QPointF &global);
    void handleViewHeaderTap(const QPointF &position, const QPointF &global);
    void selectCellAt(double x, double y, double offset);
    void updateAllDaySelection(const std::optional<PlacedItem> &item, const std::optional<QDate> &date);
    void raiseTap(const QList<QVariant> &items, const QDateTime &date, CalendarElement element,
                  const QPointF &global, const QPointF &local, const std::optional<QRectF> &bounds);
    QList<QVariant> itemsForTappedDate(const QDateTime &date) const;
    bool slotTouchesRange(const QDateTime &date) const;

    void updateHeaderHover(const PageProbe &probe, double x, double contentX, double y);
    void setItemHover(const CalendarItem &item);
    void setAllDayHover(double x, double y);
    void updateItemCursor(const PageProbe &probe, const std::optional<PlacedItem> &view, double x, double y,
                          bool allDay);
    void clearDateHover();
    void clearItemAndAllDayHover();
    void pushHover();

    void computeResizeLimit(const PageProbe &probe);
    void updateResizingTime(const PageProbe &probe, double x, double y);
    void autoScrollForVerticalResize(const PageProbe &probe, double y);
    void autoScrollForHorizontalResize(const PageProbe &probe, double x);
    void verticalResizeStep(bool down);
    void horizontalResizeStep(bool right);
    void commitResize(QDateTime start, QDateTime end, bool dateOnly);
    void resetResize();

    PagerInteraction &m_pager;
    QPointer<CalendarPageWidget> m_page;
    // Where the pointer hovers over the page, while it does.
    std::optional<QPointF> m_pointer;
    PageLayerWidget *m_layer = nullptr;

    std::optional<QDateTime> m_hoveringDate;
    std::optional<QPointF> m_headerHover;
    std::optional<QPointF> m_cellHover;
    std::optional<QPointF> m_allDayHover;
    std::optional<QString> m_hoveredItemKey;
    QString m_cursor = QStringLiteral("basic");

    std::optional<PlacedItem> m_allDayItem;
    std::optional<QDate> m_allDayDate;

    ResizeDetails m_resize;
    std::optional<double> m_resizeLimit;
    QPointF m_resizePointer;
    TimerSlot m_timer;
    bool m_scrollEnabled = true;
    LinkedScrollController *m_watchedScroll = nullptr;
    std::function<void()> m_previousOnScroll;
};

} // namespace quorin::calendar_engine
