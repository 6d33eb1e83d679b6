#pragma once

// What the calendar screen and the calendar pane do with the engine's taps and selected
// ranges: a tap on a day selects it, on an item opens its popup beside the tile, on a
// "+N" region opens the day's preview card; a double click (two taps under 300 ms apart)
// on a cell, a header or the all-day area, or a range dragged over empty slots, draws the
// new item's preview and opens the popup for it beside the preview.

#include "app/core/analytics/creation_events.h"
#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/core/callback_details.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin {
struct EventEntity;
}

namespace quorin::calendar_engine {
class CalendarViewController;
}

namespace quorin::calendar_view {

struct CalendarEditingHooks;

// The second of two taps less than 300 ms apart (the gap cut to whole milliseconds is at
// most 299).
bool isDoubleClick(const QDateTime &lastTap, const QDateTime &now);

// The host values the tap handling reads.
struct TapHost {
    state::ProviderContainer *container = nullptr;
    TabType tab = TabType::calendar;
    // The screen's main calendar (the pane's only one) and the screen's side calendar.
    calendar_engine::CalendarViewController *controller = nullptr;
    calendar_engine::CalendarViewController *sideController = nullptr;
    std::function<bool()> showsMonth;
    std::function<bool()> narrow;
    // The window's size and the factor from the stored pixel ratio to the window's.
    std::function<QSize()> windowSize;
    std::function<double()> pixelRatioFactor;
    // The user's default length of a new event (screen) or of the pane's kind.
    std::function<std::chrono::minutes(bool isTask)> defaultDuration;
    std::function<bool(const EventEntity &)> canEditEvent;
    // The event of an item the engine hands over.
    std::function<std::optional<EventEntity>(const QVariant &)> eventOf;
    // A tap on a tile's own button (the conference button, the pane's check box): true when
    // the button took it, and no popup opens.
    std::function<bool(const QVariant &item, const QRectF &bounds, const QPointF &local)> onTileButtonTap;
    // The preview card of a day's items at a global top-left, 200 wide.
    std::function<void(const QPoint &topLeft, const QList<QVariant> &items, const QDateTime &date)> openDayPreview;
    std::function<void()> applyDefaultPreviewColor;
    // The pane: a new item's kind by the user's settings (true: a task).
    std::function<bool(bool doubleClick)> newItemIsTask;
    std::function<std::optional<QColor>(bool isTask)> previewColor;
    // The pane's quick-create popup (pane_drag_preview).
    std::function<void(const QPointF &position, const QDateTime &start, const QDateTime &end, bool isAllDay,
                       bool isEvent, const std::optional<QRectF> &anchor, CalendarTaskEditSourceType)>
        showPaneCreatePopup;
    std::function<QDateTime()> clock;
};

class ViewTaps {
public:
    explicit ViewTaps(TapHost host);

    // Calendar screen.
    void onCalendarTap(const calendar_engine::CalendarTapInfo &info, bool side);
    void onRangeSelected(const calendar_engine::RangeSelectInfo &info);
    void openEventPopupAt(const QPointF &global, const QDateTime &date, const QPointF &local, const EventEntity &event,
                          const std::optional<QRectF> &rect, double ruler);
    void openNewEventPopup(const QPointF &global, const QDateTime &start, const QDateTime &end, bool isAllDay,
                           const std::optional<QPointF> &local, const std::optional<QRectF> &rect,
                           CalendarTaskEditSourceType source);
    void startDoubleClickCreate(const QPointF &global, const QDateTime &date, bool isAllDay,
                                const std::optional<QPointF> &local);
    // Calendar pane.
    void onPaneTap(const calendar_engine::CalendarTapInfo &info);
    void onPaneRangeSelected(const calendar_engine::RangeSelectInfo &info);
    void startPaneDoubleClickCreate(const QPointF &position, const QDateTime &date, bool isAllDay,
                                    const std::optional<QPointF> &local);

    // Where the popups open (global top-left), as computed for the last one.
    const std::optional<QPoint> &lastPopupTopLeft() const { return m_lastPopup; }
    const QDateTime &lastTapTime() const { return m_lastTapTime; }

private:
    QDateTime now() const;
    double k() const;
    QSize window() const;
    double rulerWidth(bool side) const;
    std::shared_ptr<CalendarEditingHooks> hooks() const;
    void openDayPreview(const calendar_engine::CalendarTapInfo &info);
    // A tap without items, or one a tile's own button took.
    bool tileButtonTook(const calendar_engine::CalendarTapInfo &info) const;

    TapHost m_host;
    QDateTime m_lastTapTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    std::optional<QPoint> m_lastPopup;
    // The engine completes a preview after its frame: only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorin::calendar_view
