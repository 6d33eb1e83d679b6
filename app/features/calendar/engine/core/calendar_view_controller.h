#pragma once

#include "app/features/calendar/engine/core/listener_list.h"
#include "app/features/calendar/engine/core/visible_dates.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quorin::calendar_engine {

// What a screen keeps to move a calendar view and to talk to its pages. The view binds
// the callback slots; until then they are empty.
class CalendarViewController {
public:
    struct Change {
        std::optional<QDateTime> selectedDate = {};
        std::optional<QDateTime> agendaDate = {};
        std::optional<QDateTime> displayDate = {};
        std::optional<CalendarView> view = {};
        QString reason = QStringLiteral("update");
    };

    // Stores the given values (none can be cleared) and tells the listeners with the
    // reason when a date was given or the view changed.
    void update(const Change &change);

    const std::optional<QDateTime> &selectedDate() const { return m_selectedDate; }
    const std::optional<QDateTime> &agendaDate() const { return m_agendaDate; }
    const std::optional<QDateTime> &displayDate() const { return m_displayDate; }
    const std::optional<CalendarView> &view() const { return m_view; }

    // Told the reason of every change.
    ListenerList<const QString &> propertyListeners;

    using RectCallback = std::function<void(const QRectF &)>;
    std::function<std::optional<QDateTime>()> getFirstVisibleDateTime;
    std::function<void()> clearDragPreview;
    std::function<QList<QDateTime>()> getVisibleDates;
    std::function<void(bool isTask)> setDragPreviewFlag;
    std::function<void(const std::optional<QString> &title)> setDragPreviewTitle;
    std::function<void(const QColor &)> setDragPreviewColor;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> setDragPreviewTimes;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay, const QPointF &position,
                       const RectCallback &)>
        setDragPreviewRange;
    std::function<void(const QPointF &position, std::chrono::minutes duration, const QColor &, const RectCallback &)>
        updateExternalDrag;
    std::function<void()> clearDragPreviewPosition;
    std::function<std::optional<double>()> getCenterScrollFraction;
    std::function<void(double)> scrollToFraction;
    std::function<std::optional<QDateTime>()> getDragHoverDate;
    std::function<bool()> isDragPreviewAllDay;
    std::function<void(int minutes)> setDefaultDragDuration;
    std::function<bool()> isDragPreviewActive;
    // Set by the screen: called with the wheel's delta when Control is held over the pages
    // (not in the month view).
    std::function<void(double delta)> zoom;

private:
    std::optional<QDateTime> m_selectedDate;
    std::optional<QDateTime> m_displayDate;
    std::optional<CalendarView> m_view;
    std::optional<QDateTime> m_agendaDate;
};

} // namespace quorin::calendar_engine
