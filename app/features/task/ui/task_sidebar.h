#pragma once

// The left column of the task tab: the labels (all, today, completed and one per colour
// an open task uses), the number of open tasks due today, and the user's choice.

#include "app/features/task/application/task_session.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/data/task_expansion.h"
#include "app/ui/tab_sidebar.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace quorin {
class TaskListController;
namespace state {
class ProviderContainer;
}
} // namespace quorin

namespace quorin::task {

// The sidebar's entries for the controller's labels and visible tasks.
QList<ui::SidebarItem> taskSidebarItems(const QList<TaskLabel> &labels, const QList<TaskEntity> &visibleTasks,
                                        CompletedTaskOptionType completedOption, const QDate &today);
// The entry's title for a label: "All Tasks", "Today", "Completed" or the colour's name.
QString taskLabelTitle(const TaskLabel &label);

class TaskSidebar : public QWidget {
    Q_OBJECT
public:
    TaskSidebar(state::ProviderContainer &providers, QString selectedKey,
                std::function<void(const ui::SidebarItem &)> onChoose, double width, QWidget *parent = nullptr);
    ~TaskSidebar() override;

    void setSelectedKey(const QString &key);
    void setSidebarWidth(double width);
    ui::TabSidebar *tabSidebar() const { return m_sidebar; }
    // Logs the choice and hands it to the task tab.
    void choose(const ui::SidebarItem &item);

private:
    void rebuild();

    state::ProviderContainer &m_providers;
    std::shared_ptr<TaskListController> m_controller;
    QString m_selectedKey;
    std::function<void(const ui::SidebarItem &)> m_onChoose;
    double m_width;
    QList<ui::SidebarItem> m_items;
    ui::TabSidebar *m_sidebar = nullptr;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::task
