/*
 * Builds the label column and rebuilds it when the task list or its labels change. Both listeners
 * lead to rebuild, which turns the controller's state into items and swaps in a new TabSidebar
 * only if a key, title or badge differs from what is shown. A click runs the other way, through
 * choose to the owner's callback; the highlighted entry is then set from outside by
 * setSelectedKey. The constructor needs the controller before it subscribes and calls rebuild.
 */
#include "app/features/task/ui/task_sidebar.h"

#include "app/core/analytics/analytics.h"
#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/features/task/ui/task_list_model.h"
#include "app/features/task/ui/task_tab_prefs.h"

#include <QVBoxLayout>

namespace quorin::task {

QString taskLabelTitle(const TaskLabel &label)
{
    switch (label.type) {
    case TaskLabelType::all:
        return QStringLiteral("All Tasks");
    case TaskLabelType::today:
        return QStringLiteral("Today");
    case TaskLabelType::completed:
        return QStringLiteral("Completed");
    case TaskLabelType::color:
        break;
    }
    // A colour label without a colour gets an empty title.
    return label.color ? taskColorName(QColor(*label.color)) : QString();
}

QList<ui::SidebarItem> taskSidebarItems(const QList<TaskLabel> &labels, const QList<TaskEntity> &visibleTasks,
                                        CompletedTaskOptionType completedOption, const QDate &today)
{
    QList<ui::SidebarItem> items;
    for (const TaskLabel &label : labels) {
        // With the delete option the completed label is left out, even when the controller lists
        // it.
        if (label.type == TaskLabelType::completed && completedOption == CompletedTaskOptionType::delete_)
            continue;
        ui::SidebarItem item;
        item.key = taskLabelKey(label);
        item.title = taskLabelTitle(label);
        // Only the today label carries a badge, counted from the visible tasks.
        if (label.type == TaskLabelType::today)
            item.badgeCount = int(todayTaskList(visibleTasks, today).size());
        if (label.color) {
            item.color = ui::ThemeColor(QColor(*label.color));
            item.height = 25;
        } else {
            item.height = 32;
        }
        items.append(item);
    }
    return items;
}

TaskSidebar::TaskSidebar(state::ProviderContainer &providers, QString selectedKey,
                         std::function<void(const ui::SidebarItem &)> onChoose, double width, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_selectedKey(std::move(selectedKey)), m_onChoose(std::move(onChoose)),
      m_width(width)
{
    setObjectName(QStringLiteral("taskSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_controller = providers.notifier(taskListControllerProvider);
    // The guard turns a callback that comes after this widget is gone into a no-op.
    QPointer<TaskSidebar> self(this);
    auto again = [self] {
        if (self)
            self->rebuild();
    };
    m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
        providers.listen(taskListControllerProvider, [again](const TaskList *, const TaskList &) { again(); })));
    m_subscriptions.push_back(
        std::make_shared<ValueNotifier<QList<TaskLabel>>::Subscription>(m_controller->labels().listen(again)));
    rebuild();
}

TaskSidebar::~TaskSidebar() = default;

void TaskSidebar::setSelectedKey(const QString &key)
{
    // Kept as well as passed on, so that the next TabSidebar built by rebuild starts with the same
    // selection.
    m_selectedKey = key;
    if (m_sidebar)
        m_sidebar->setSelectedKey(key);
}

void TaskSidebar::setSidebarWidth(double width)
{
    // Takes effect when rebuild next makes a TabSidebar; the one on screen is not told.
    m_width = width;
}

void TaskSidebar::choose(const ui::SidebarItem &item)
{
    startTask(trackEvent(QStringLiteral("task_tab_change"), {{QStringLiteral("tab"), item.shownTitle()}}),
              "task tab change event");
    if (m_onChoose)
        m_onChoose(item);
}

void TaskSidebar::rebuild()
{
    const QList<ui::SidebarItem> items =
        taskSidebarItems(m_controller->labels().value(), m_controller->visibleTasks(),
                         taskCompletedOption(m_providers), QDate::currentDate());
    auto same = [](const QList<ui::SidebarItem> &a, const QList<ui::SidebarItem> &b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a[i].key != b[i].key || a[i].title != b[i].title || a[i].badgeCount != b[i].badgeCount)
                return false;
        }
        return true;
    };
    // The first call goes on even with an empty item list, as there is no sidebar yet. Later, an
    // unchanged list keeps the present widget.
    if (m_sidebar && same(items, m_items))
        return;
    m_items = items;
    ui::TabSidebar::Settings settings;
    settings.items = items;
    settings.selectedKey = m_selectedKey;
    settings.width = m_width;
    settings.tab = int(TabType::task);
    QPointer<TaskSidebar> self(this);
    settings.onSelected = [self](const ui::SidebarItem &item) {
        if (self)
            self->choose(item);
    };
    auto *next = new ui::TabSidebar(settings, this);
    if (m_sidebar) {
        layout()->replaceWidget(m_sidebar, next);
        m_sidebar->hide();
        // deleteLater waits for the event loop, so a rebuild started from one of the old sidebar's
        // own callbacks does not destroy it while it is still running.
        m_sidebar->deleteLater();
    } else {
        layout()->addWidget(next);
    }
    m_sidebar = next;
}

} // namespace quorin::task
