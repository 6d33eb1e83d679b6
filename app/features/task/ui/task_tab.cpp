/*
 * Joins the sidebar and the list pane and carries requests between them. A sidebar choice goes to
 * selectTaskLabel, which sets the controller's selected label; the listener on that label then
 * moves the sidebar's highlight, so a selection made elsewhere takes the same path. Requests for
 * the new-task form are put off to a later event loop turn, with the latest one winning, and width
 * changes wait for a pause before they are stored.
 */
#include "app/features/task/ui/task_tab.h"

#include "app/features/task/application/task_user_action.h"

#include "app/core/flags/shell_notifiers.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/ui/task_list_pane.h"
#include "app/features/task/ui/task_sidebar.h"
#include "app/features/task/ui/task_tab_prefs.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/resizable_side_panel.h"
#include "app/ui/signed_out_note.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::task {

TaskTab::TaskTab(state::ProviderContainer &providers, TaskPaneSlots slots, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_slots(std::move(slots))
{
    setObjectName(QStringLiteral("taskTab"));
    m_controller = providers.notifier(taskListControllerProvider);
    const std::shared_ptr<TaskTabPrefs> prefs = providers.read(taskTabPrefsProvider);
    // The stored width must be read before the sidebar and the panel are made, since both take it
    // at construction; with none stored the default of 180 stays.
    if (prefs && prefs->sidebarWidth) {
        if (const std::optional<double> stored = prefs->sidebarWidth())
            m_sidebarWidth = *stored;
    }

    QPointer<TaskTab> self(this);
    m_sidebar = new TaskSidebar(
        providers, taskLabelKey(m_controller->selectedLabel().value()),
        [self](const ui::SidebarItem &item) {
            if (self)
                self->selectTaskLabel(item);
        },
        m_sidebarWidth);
    TaskListPane::TabOperations operations;
    operations.openNewTaskForm = [self](std::optional<QDateTime> date) {
        if (self)
            self->openNewTaskForm(date);
    };
    operations.openTaskItem = [self](const QString &key) {
        if (self)
            self->openTaskItem(key);
    };
    operations.closeTaskDetails = [self] {
        if (self)
            self->closeTaskDetails();
    };
    m_pane = new TaskListPane(providers, m_slots, operations);

    ui::ResizableSidePanel::Settings settings;
    settings.sidePanel = m_sidebar;
    settings.main = m_pane;
    settings.sideWidth = m_sidebarWidth;
    settings.minSideWidth = kMinSidebarWidth;
    settings.maxSideWidth = kMaxSidebarWidth;
    settings.onSideResized = [self](double width) {
        if (self)
            self->sidebarWidthChanged(width);
    };
    m_panel = new ui::ResizableSidePanel(settings, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_panel);
    // While signed out: the tasks made or changed here last until the program quits.
    column->addWidget(new ui::SignedOutNote(this));

    m_widthTimer = new QTimer(this);
    m_widthTimer->setSingleShot(true);
    m_widthTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5 % early
    m_widthTimer->setInterval(kWidthSaveDelayMs);
    // Runs once the resizing has paused. The preferences are read again here, and until this point
    // sidebarWidth() still gives the former width.
    connect(m_widthTimer, &QTimer::timeout, this, [this] {
        const std::shared_ptr<TaskTabPrefs> stored = m_providers.read(taskTabPrefsProvider);
        if (stored && stored->storeSidebarWidth)
            stored->storeSidebarWidth(m_pendingWidth);
        m_sidebarWidth = m_pendingWidth;
        m_sidebar->setSidebarWidth(m_sidebarWidth);
    });

    m_subscriptions.push_back(std::make_shared<ValueNotifier<TaskLabel>::Subscription>(
        m_controller->selectedLabel().listen([self] {
            if (self)
                self->selectedLabelChanged();
        })));
    // Leaving the tab closes the new-task form; the label and the open task stay.
    m_notifiers = currentShellNotifiers();
    m_subscriptions.push_back(
        std::make_shared<ValueNotifier<TabType>::Subscription>(m_notifiers->currentTab.listen([self] {
            if (self && self->m_notifiers->currentTab.value() != TabType::task)
                self->openNewTaskForm(std::nullopt);
        })));
}

TaskTab::~TaskTab()
{
    m_widthTimer->stop();
}

// Each call restarts the wait: resizes at 0, 40 and 80 ms lead to one save, of the last width, at
// about 180 ms.
void TaskTab::sidebarWidthChanged(double width)
{
    m_pendingWidth = width;
    m_widthTimer->start();
}

void TaskTab::selectedLabelChanged()
{
    m_sidebar->setSelectedKey(taskLabelKey(m_controller->selectedLabel().value()));
}

void TaskTab::openNewTaskForm(std::optional<QDateTime> date)
{
    // Cleared at once, so newTaskDate() gives none until the queued call sets the new place.
    m_newTaskDate.reset();
    // The number marks this request as the newest. Opening and then closing before the event loop
    // runs leaves two queued calls, of which only the second matches m_formRequest and acts.
    const quint64 request = ++m_formRequest;
    QPointer<TaskTab> self(this);
    QTimer::singleShot(0, this, [self, request, date] {
        // A later call replaces this one.
        if (!self || request != self->m_formRequest)
            return;
        // A form that is already open is reset before the pane is told the new place. The top
        // marker is a position, not a day, so the form gets no date for it.
        if (QWidget *form = self->m_pane->taskForm(); form && date && self->m_slots.resetTaskForm)
            self->m_slots.resetTaskForm(form, isTopMarker(date) ? std::nullopt : date);
        self->m_newTaskDate = date;
        self->m_pane->setNewTaskDate(date);
    });
}

void TaskTab::openTaskItem(const QString &itemKey)
{
    if (itemKey.isEmpty())
        return;
    m_pane->listView()->openDetails(itemKey);
    recordTaskUserAction(m_providers);
}

void TaskTab::closeTaskDetails()
{
    m_pane->listView()->closeDetails();
}

void TaskTab::selectTaskLabel(const ui::SidebarItem &item)
{
    if (m_controller) {
        const QList<TaskLabel> labels = m_controller->labels().value();
        std::optional<TaskLabel> chosen;
        for (const TaskLabel &label : labels) {
            if (taskLabelKey(label) == item.key) {
                chosen = label;
                break;
            }
        }
        // A key that matches no label falls back to the first one; with no labels the selection
        // stays as it was.
        if (!chosen && !labels.isEmpty())
            chosen = labels.first();
        if (chosen)
            m_controller->selectedLabel().setValue(*chosen);
    }
    // Done even when the same label is chosen again: the details are closed now, the form on a
    // later turn.
    closeTaskDetails();
    openNewTaskForm(std::nullopt);
}

} // namespace quorin::task
