#pragma once

// The main part of the task tab: the tasks of the selected label in a list-and-details
// view, the rows painted by the task row painter, the inline new-task form placed over
// its row, dragging rows between sections, the details width and the hourly refresh.

#include "app/features/task/ui/task_list_model.h"
#include "app/features/task/ui/task_pane_slots.h"
#include "app/features/task/ui/task_row.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace quorin {
class TaskListController;
class TaskActions;
namespace state {
class ProviderContainer;
}
namespace ui {
class AppLifecycleWatcher;
class KeyedItemListView;
class TabKeyEventScope;
class TooltipOverlay;
} // namespace ui
} // namespace quorin

namespace quorin::task {

class TaskListPane : public QWidget {
    Q_OBJECT
public:
    // What the task tab hands to the pane.
    struct TabOperations {
        std::function<void(std::optional<QDateTime>)> openNewTaskForm;
        std::function<void(const QString &)> openTaskItem;
        std::function<void()> closeTaskDetails;
    };
    TaskListPane(state::ProviderContainer &providers, TaskPaneSlots slots, TabOperations operations,
                 QWidget *parent = nullptr);
    ~TaskListPane() override;

    static constexpr double kDefaultDetailWidth = 280;
    static constexpr double kMinDetailWidth = 240;
    static constexpr double kMaxDetailWidth = 360;
    static constexpr int kWidthSaveDelayMs = 100;

    // Where the new-task form stands (none: no form).
    void setNewTaskDate(std::optional<QDateTime> date);
    std::optional<QDateTime> newTaskDate() const { return m_newTaskDate; }
    // The mounted form, if any: one instance that moves between places.
    QWidget *taskForm() const { return m_form; }

    ui::KeyedItemListView *listView() const { return m_view; }
    const QList<TaskListRow> &rows() const { return m_rows; }
    int rowIndexOf(const QString &key) const;
    // The row's rectangle in the list's viewport.
    QRect rowRect(int index) const;
    // The part of the row under a point of the list's viewport.
    TaskRowPart partAt(int rowIndex, QPointF viewportPosition) const;
    double detailWidth() const { return m_detailWidth; }
    bool reopenFlag() const { return m_reopenFlag; }
    std::optional<QDateTime> nextRefreshAt() const { return m_nextRefreshAt; }

    // Dragging, as the view's drag events drive it.
    void beginDrag(int rowIndex);
    void dragOver(int rowIndex);
    void dropOn(int rowIndex);
    void endDrag();
    std::optional<QDateTime> hoverDate() const { return m_hoverDate; }
    std::optional<bool> dropHighlightOf(int rowIndex) const;

    // Recomputes the rows from the controller (every change of its state calls it).
    void rebuild();
    // Runs the press on part of a row as a click there would.
    void pressRow(int rowIndex, TaskRowPart part);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TaskRowMetrics metrics() const;
    double formHeight() const;
    void applyItems();
    void placeForm();
    void openRow(int rowIndex);
    void toggleRow(const TaskEntity &task);
    void tapRow(const QString &key);
    void detailWidthChanged(double width);
    void scheduleHourlyRefresh();
    void refreshController();
    void startDrag(int rowIndex);
    int rowAtViewport(QPointF position) const;
    // The "Add task" row's tooltip with its shortcut, at the pointer while it is over the row.
    void followAddTaskTip(std::optional<QPointF> pointer);

    state::ProviderContainer &m_providers;
    TaskPaneSlots m_slots;
    TabOperations m_operations;
    std::shared_ptr<TaskListController> m_controller;
    std::unique_ptr<TaskActions> m_actions;
    ui::KeyedItemListView *m_view = nullptr;
    ui::TabKeyEventScope *m_keys = nullptr;
    ui::TooltipOverlay *m_addTaskTip = nullptr;
    ui::AppLifecycleWatcher *m_lifecycle = nullptr;
    QList<TaskListRow> m_rows;
    std::optional<QDateTime> m_newTaskDate;
    QPointer<QWidget> m_form;
    double m_detailWidth = kDefaultDetailWidth;
    bool m_reopenFlag = false;
    double m_builtWidth = -1;
    std::shared_ptr<QHash<QString, double>> m_descriptionWidths = std::make_shared<QHash<QString, double>>();
    QTimer *m_widthTimer = nullptr;
    double m_pendingWidth = 0;
    QTimer *m_refreshTimer = nullptr;
    std::optional<QDateTime> m_nextRefreshAt;
    // Dragging.
    std::optional<QDateTime> m_hoverDate;
    std::optional<QDateTime> m_dragOrigin;
    std::optional<TaskEntity> m_dragged;
    // The pointer over the viewport, and where the last press began.
    std::optional<QPointF> m_pointer;
    std::optional<QPointF> m_pressAt;
    QPointF m_releaseAt;
    int m_pressRow = -1;
    bool m_dragStarted = false;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::task
