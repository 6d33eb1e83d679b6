#pragma once

// The screen of the task tab: the task sidebar in a resizable side panel and the task
// list pane beside it, with what the two share (the sidebar width, where the new-task
// form stands) and the operations they call.

#include "app/features/task/ui/task_pane_slots.h"

#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace quorin {
struct ShellNotifiers;
class TaskListController;
namespace ui {
class ResizableSidePanel;
struct SidebarItem;
} // namespace ui
} // namespace quorin

namespace quorin::task {

class TaskListPane;
class TaskSidebar;

class TaskTab : public QWidget {
    Q_OBJECT
public:
    TaskTab(state::ProviderContainer &providers, TaskPaneSlots slots, QWidget *parent = nullptr);
    ~TaskTab() override;

    static constexpr double kDefaultSidebarWidth = 180;
    static constexpr double kMinSidebarWidth = 120;
    static constexpr double kMaxSidebarWidth = 240;
    static constexpr int kWidthSaveDelayMs = 100;

    // Shows the new-task form at the place `date` names (the top marker: the top of the
    // list), or closes it for none. The move happens after the current frame.
    void openNewTaskForm(std::optional<QDateTime> date);
    void openTaskItem(const QString &itemKey);
    void closeTaskDetails();
    void selectTaskLabel(const ui::SidebarItem &item);

    double sidebarWidth() const { return m_sidebarWidth; }
    std::optional<QDateTime> newTaskDate() const { return m_newTaskDate; }
    TaskSidebar *sidebar() const { return m_sidebar; }
    TaskListPane *listPane() const { return m_pane; }
    ui::ResizableSidePanel *sidePanel() const { return m_panel; }

private:
    void sidebarWidthChanged(double width);
    void selectedLabelChanged();

    state::ProviderContainer &m_providers;
    TaskPaneSlots m_slots;
    std::shared_ptr<TaskListController> m_controller;
    std::shared_ptr<ShellNotifiers> m_notifiers;
    double m_sidebarWidth = kDefaultSidebarWidth;
    double m_pendingWidth = 0;
    std::optional<QDateTime> m_newTaskDate;
    quint64 m_formRequest = 0;
    TaskSidebar *m_sidebar = nullptr;
    TaskListPane *m_pane = nullptr;
    ui::ResizableSidePanel *m_panel = nullptr;
    QTimer *m_widthTimer = nullptr;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::task
