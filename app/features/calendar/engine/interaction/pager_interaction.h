#pragma once

#include "app/features/calendar/engine/interaction/interaction_config.h"
#include "app/features/calendar/engine/interaction/interaction_records.h"
#include "app/features/calendar/engine/interaction/interaction_timers.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace quorin::calendar_engine {

class CalendarPager;
class CalendarPageWidget;
class CalendarViewController;
class EngineDataSource;
class PageInteraction;
struct PageProbe;

// The pointer handling of a pager: it watches the pager's pages and turns presses, moves,
// releases, hover, the wheel and trackpad pans into taps, item drags, drag-to-create,
// resizes, swipes and wheel steps; it keeps the drag records the preview layers paint,
// the pager's one timer slot (auto-scroll and auto-navigation while dragging), and answers
// the display controller's preview callbacks. It changes the pager only through the
// pager's own operations, and never lays a page out again while something is dragged.
class PagerInteraction : public QObject {
public:
    PagerInteraction(CalendarPager &pager, CalendarViewController &controller, EngineDataSource &dataSource,
                     CalendarInteractionConfig config);
    ~PagerInteraction() override;

    void setConfig(CalendarInteractionConfig config);
    const CalendarInteractionConfig &config() const { return m_config; }
    CalendarPager *pager() const { return m_pager; }
    EngineDataSource *dataSource() const { return m_dataSource; }
    // Installs the controller's preview and geometry callbacks (they answer nothing once
    // this is gone), and binds another controller when the screen hands one.
    void bindController(CalendarViewController &controller);
    void setDataSource(EngineDataSource &dataSource);

    PageInteraction *pageInteraction(int slot) const { return m_pages.at(slot).get(); }
    PageInteraction *pageInteractionOf(const CalendarPageWidget *page) const;
    PageInteraction *currentPageInteraction() const;
    PreviewLayersWidget *previewLayers() const { return m_layers; }

    ItemDragState &itemDrag() { return m_itemDrag; }
    CreatePreviewState &createPreview() { return m_create; }
    ExternalDragState &externalDrag() { return m_external; }
    TimerSlot &sharedTimer() { return m_sharedTimer; }
    bool isDragging() const { return m_gesture != Gesture::none; }

    // Pager coordinates (the time-label column included, logical pixels).
    void startItemDrag(const QPointF &position, const QPointF &globalPosition);
    void updateItemDrag(const QPointF &position);
    void dropItem(const QPointF &position);
    void startDragCreate(const QPointF &position);
    void updateDragCreate(const QPointF &position);
    void endDragCreate(const QPointF &position, const QPointF &globalPosition);

    // Swipes between pages (global x) and the wheel with Shift or Control held.
    void handleSwipeStart(double globalX);
    void handleSwipeUpdate(double globalX);
    void handleSwipeEnd(double velocity);
    void navigateByWheel(double delta);
    void forwardZoomDelta(double delta);
    bool isSwiping() const;
    int queuedWheelSteps() const { return int(m_wheelSteps.size()); }

    // The controller's callbacks.
    void updateExternalDrag(const QPointF &position, std::chrono::minutes duration, const QColor &color,
                            std::function<void(const QRectF &)> onPreviewRect);
    void setDragPreviewRange(const QDateTime &start, const QDateTime &end, bool allDay, const QPointF &position,
                             std::function<void(const QRectF &)> onPreviewRect);
    std::optional<QDateTime> dragHoverDate() const;
    std::optional<bool> isDragPreviewAllDay() const { return m_external.allDay; }
    bool isDragPreviewActive() const;
    void clearDragPreview();
    void clearDragPreviewPosition();
    void setDragPreviewFlag(bool isTask);
    void setDragPreviewTitle(const std::optional<QString> &title);
    void setDragPreviewTimes(const QDateTime &start, const QDateTime &end, bool allDay);
    void setDragPreviewColor(const QColor &color);
    std::optional<double> centerHour() const;
    void scrollToHour(double value);
    std::optional<QDateTime> firstVisibleDateTime() const;

    // What callbacks receive for an item, and the item's times read back into local time.
    QVariant dropRecordFor(const CalendarItem &item) const;
    QDateTime fromCalendarZone(const QDateTime &t) const;
    // Replaces `object` in the data source by `replacement`: listeners hear remove, then add.
    void replaceInDataSource(const QVariant &object, const CalendarItem &changed);
    // Runs `step` once the event loop is back (after the frame being drawn).
    void afterFrame(std::function<void()> step);
    // The pointer position (pager coordinates) of the last mouse move while dragging.
    const QPointF &lastLocalPosition() const { return m_lastLocal; }
    void focusPager();
    int relayoutGuardViolations() const { return m_relayoutViolations; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Gesture { none, itemDrag, create, resize };
    struct Press {
        QPointer<CalendarPageWidget> page;
        QPointF pager;
        QPointF global;
        bool resize = false;
        // A finger: a long press drags or creates, a sideways drag swipes.
        bool touch = false;
    };

    void attachPages();
    CalendarPageWidget *currentPage() const;
    PageProbe currentProbe() const;
    QPointF toPager(const QWidget *widget, const QPointF &position) const;
    bool handleMouse(CalendarPageWidget *page, QEvent *event);
    bool handleWheel(CalendarPageWidget *page, QEvent *event);
    void beginGesture(const Press &press, const QPointF &now, const QPointF &global);
    bool handleTouchMove(const QPointF &pager, const QPointF &global, const QPointF &onWidget);
    void touchSwipeEnd();
    void endGesture(const QPointF &global);
    void handleItemDragUpdate(const QPointF &pointer, const QPointF &tile);
    void setNoDropCursor(bool refused);
    void resetItemDrag();
    bool dragAndDropEnabled() const;
    // The time a dragged tile at `tile` stands for, with the preview's duration.
    struct DropPoint {
        QDateTime time;
        std::chrono::milliseconds previewDuration{0};
    };
    std::optional<DropPoint> dropPointAt(const QPointF &pointer, const QPointF &tile, bool forDrop);
    void convertDraggedKind(const QPointF &tile);
    void autoScrollTimelineDrag(const QPointF &tile);
    void scheduleTimelineAutoNavigation(const QPointF &tile);
    void autoNavigationTick(bool next);
    bool inRightZone(const PageProbe &probe, const QPointF &tile) const;
    bool inLeftZone(const PageProbe &probe, const QPointF &tile) const;
    void timelineDragStep(bool right);
    void runPageMove(double target, int steps, bool toNext, bool wheel);
    void finishPageMove();
    void tellAllDayAreas(double offset);
    void syncPageSelectedDates();
    void startNextWheelStep();
    void updateOutRects();
    // Hands `onPreviewRect` the record's painted box after the frame.
    void reportOutRect(const std::optional<QRectF> &outRect,
                       std::function<void(const QRectF &)> onPreviewRect);

    QPointer<CalendarPager> m_pager;
    CalendarViewController *m_controller = nullptr;
    EngineDataSource *m_dataSource = nullptr;
    CalendarInteractionConfig m_config;
    std::array<std::unique_ptr<PageInteraction>, 3> m_pages;
    QPointer<PreviewLayersWidget> m_layers;

    ItemDragState m_itemDrag;
    CreatePreviewState m_create;
    ExternalDragState m_external;
    std::optional<QPointF> m_grabOffset;
    std::optional<PlacedItem> m_dragHitItem;
    QPointF m_lastLocal;
    QPointF m_lastGlobal;
    TimerSlot m_sharedTimer;

    Gesture m_gesture = Gesture::none;
    std::optional<Press> m_press;
    // Where the press went down on its own widget (device pixels).
    QPointF m_pressWidget;
    QPointer<PageInteraction> m_hoverPage;

    // Swipes and wheel steps.
    double m_swipeStartX = 0;
    double m_swipeAccumulated = 0;
    bool m_trackpadSwipe = false;
    bool m_touchSwipe = false;
    bool m_longPressed = false;
    bool m_touchTravelled = false;
    // Holds the pending long-press timer of a finger's press.
    std::unique_ptr<QObject> m_longPressWait;
    std::deque<std::pair<qint64, double>> m_swipeSamples;
    QVariantAnimation *m_pageMove = nullptr;
    struct PageMove {
        double target = 0;
        int steps = 0;
        bool toNext = false;
        bool month = false;
        bool wheel = false;
        std::optional<double> keptScroll;
    };
    std::optional<PageMove> m_move;
    std::deque<double> m_wheelSteps;
    int m_relayoutViolations = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_engine
