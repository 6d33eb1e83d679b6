#pragma once

// What the calendar screen and the calendar pane do when the user drags an item to
// another time or day, or drags one of its edges: the drag or resize start records where
// the item came from, the drop or resize end computes the new times and writes the
// change through the event controllers (events) or the task hooks (tasks). Holding Alt
// alone at the drop writes a copy instead.

#include "app/core/state/provider.h"
#include "app/core/tab_type.h"
#include "app/features/calendar/engine/core/callback_details.h"

#include <QDateTime>
#include <QPointer>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorin::calendar_engine {
class CalendarViewController;
class EventDataSource;
class TaskDataSource;
struct CalendarViewWidgetConfig;
}

namespace quorin {
struct EventEntity;
}

namespace quorin::calendar_view {

struct CalendarTaskHooks;

// The host a set of handlers writes for.
struct ItemMoveHost {
    state::ProviderContainer *container = nullptr;
    TabType tab = TabType::calendar;
    // The screen's events (screen), or the pane's tasks with events wrapped as tasks.
    calendar_engine::EventDataSource *events = nullptr;
    calendar_engine::TaskDataSource *tasks = nullptr;
    std::shared_ptr<CalendarTaskHooks> taskHooks;
    // The pane's display controller (its default drag duration is set at a drag start).
    calendar_engine::CalendarViewController *controller = nullptr;
    // The screen shows the month view (the grab offset of a month drag keeps the day).
    std::function<bool()> showsMonth;
    // The user's default length of a new item: the screen's events; in the pane, tasks
    // (true) or events. 60 minutes when unset.
    std::function<std::chrono::minutes(bool isTask)> defaultDuration;
    // The keys held at a drop (the application's modifiers when unset).
    std::function<Qt::KeyboardModifiers()> heldModifiers;
    // Puts the items on screen back to the controllers' lists; by default the event
    // source is set again from the events it holds (what the screen set last).
    std::function<void()> restoreItems;
    // The zone a moved event is written in (the device's when unset).
    std::function<QString()> timeZoneName;
};

// The drag fields of a host, written by every drag and resize start and read by the
// next drop or resize end.
struct DragFields {
    std::optional<QDateTime> formerStart;
    std::optional<QDateTime> formerEnd;
    std::optional<bool> formerAllDay;
    std::chrono::milliseconds grabOffset{0};
    bool draggingItem = false;
    // The pane's dragged task record, as its drag started.
    QVariant draggedTask;
};

class ItemMoves {
public:
    explicit ItemMoves(ItemMoveHost host);
    ~ItemMoves();

    // Hands the engine the four callbacks of this host (the pane's when `tasks` is set).
    void install(calendar_engine::CalendarViewWidgetConfig &config);

    // Calendar screen.
    void onItemDragStart(const calendar_engine::AppointmentDragStartInfo &info);
    void onItemDrop(const calendar_engine::AppointmentDropInfo &info);
    void onResizeStart(const calendar_engine::ResizeStartInfo &info);
    void onResizeEnd(const calendar_engine::ResizeEndInfo &info);
    // Calendar pane.
    void onPaneItemDragStart(const calendar_engine::AppointmentDragStartInfo &info);
    void onCalendarDrop(const calendar_engine::AppointmentDropInfo &info);
    void onPaneResizeStart(const calendar_engine::ResizeStartInfo &info);
    void onPaneResizeEnd(const calendar_engine::ResizeEndInfo &info);

    const DragFields &fields() const { return m_fields; }
    ItemMoveHost &host() { return m_host; }
    // How many writes were started (drops and resizes that reached a controller).
    int writesStarted() const { return m_writes; }

private:
    bool altDuplicate() const;
    std::chrono::minutes defaultDuration(bool isTask) const;
    QString zoneName() const;
    void recordEventStart(const EventEntity &event, const QDateTime &grabTime, bool monthRule);
    // `paneTask`: the pane's record that carries the event (none on the screen).
    void dropEvent(const EventEntity &moved, const QDateTime &dropTime, bool dropAllDay, bool pane,
                   const QVariant &paneTask = {});
    void resizeEvent(const EventEntity &moved, const QDateTime &start, const QDateTime &end);
    void writeEvent(bool isNew, const EventEntity &event, std::optional<EventEntity> previous);
    void restore();
    // restore() for a write that keeps nothing, doing nothing once these handlers are gone.
    std::function<void()> restorer();
    std::optional<EventEntity> eventOf(const QVariant &item) const;
    // The pane's event carried by `task` (a task linked to it, or its record in the pane),
    // at the occurrence `item` names.
    std::optional<EventEntity> linkedEventOf(const QVariant &task, const QVariant &item) const;
    QVariant taskOf(const QVariant &item) const;
    // The pane's record a drop or resize end is about: the one its start picked up, since
    // the engine has put the item's changed copy in the record's place by then.
    QVariant startedTaskOf(const QVariant &item) const;

    ItemMoveHost m_host;
    DragFields m_fields;
    int m_writes = 0;
    // Guards the callbacks that run after a write settled.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
};

} // namespace quorin::calendar_view
