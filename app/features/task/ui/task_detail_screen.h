#pragma once

// The details side of the task tab: shows one task (or one occurrence of a recurring
// task) and edits it in place. Plain tasks are saved 50 ms after each change; changes to
// a recurring task wait for "Save recurring changes", Back or leaving the tab.

#include "app/core/flags/shell_notifiers.h"
#include "app/core/state/provider.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_detail_values.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QPlainTextEdit;
class QTimer;
class QVBoxLayout;

namespace quorin::ui {
class QuorinButton;
class ScrollablePage;
class TabKeyEventScope;
class TextLabel;
} // namespace quorin::ui

namespace quorin::task {

class LinkedItemCard;

class TaskDetailScreen : public QWidget {
    Q_OBJECT
public:
    TaskDetailScreen(state::ProviderContainer &providers, const TaskEntity &task, std::function<void()> onClose,
                     bool reopenFlag, QWidget *parent = nullptr);
    // A save still pending is run before the screen goes.
    ~TaskDetailScreen() override;

    static constexpr int kSaveDelayMs = 50;

    const TaskDetailValues &values() const { return m_values; }
    const TaskEntity &openedTask() const { return m_task; }
    // The opened task had a rule: changes wait for an explicit save.
    bool isRecurring() const { return bool(m_task.rrule); }
    bool isUnchanged() const;
    bool hasPendingSave() const;
    // `task` is the opened task or one this screen stored, in all the screen shows of it;
    // a task changed elsewhere since is not.
    bool showsTask(const TaskEntity &task) const;

    // Cancels a pending save and starts a new 50 ms one.
    void scheduleTaskDetailSave();

    // The header's and the body's actions, as their controls run them.
    void goBack();
    void saveRecurringChanges();
    void duplicateTask();
    void deleteTask();
    void pickStart(const QDateTime &start);
    void pickEnd(const QDateTime &end);
    void removeDates();
    void setDate();
    void setAllDay(bool allDay);
    void setRule(std::optional<RecurrenceRule> rule);
    void addReminderOption(TaskReminderOptionType option);
    void addReminder(const TaskReminder &reminder);
    void removeReminder(qsizetype index);
    void pickColor(const QColor &color);

    QPlainTextEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    ui::ScrollablePage *page() const { return m_page; }
    // A header action by its key ("task_detail_back", "task_detail_color",
    // "task_detail_add_reminder", "task_detail_duplicate", "task_detail_delete").
    QWidget *headerAction(const QString &key) const;
    ui::QuorinButton *saveRecurringButton() const { return m_saveRecurring; }
    const QList<LinkedItemCard *> &linkedItemCards() const { return m_cards; }
    // The texts of the date chips and the reminder chips as shown now.
    QStringList dateChipTexts() const;
    QStringList reminderChipTexts() const;
    QString repeatChipText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildPage(bool reopenFlag);
    QWidget *buildDateSection();
    QWidget *buildReminderSection();
    void rebuildSections();
    // After a control: changed is set by the control, the screen is redrawn and, for a
    // plain task, a save is scheduled.
    void controlChanged();
    void runSave();
    // Runs a pending save now.
    void flushSave();
    void currentTabChanged();
    bool handleScreenKey(int key);
    void closeAfterSave();
    qint64 defaultDuration() const;

    state::ProviderContainer &m_providers;
    TaskEntity m_task;
    // What this screen handed to the store, latest last.
    QList<TaskEntity> m_stored;
    std::function<void()> m_onClose;
    TaskUserSettings m_settings;
    TaskDetailValues m_values;
    QTimer *m_saveTimer;
    ui::ScrollablePage *m_page = nullptr;
    QPlainTextEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QList<LinkedItemCard *> m_cards;
    QVBoxLayout *m_sectionsLayout = nullptr;
    QWidget *m_dateSection = nullptr;
    QWidget *m_reminderSection = nullptr;
    ui::QuorinButton *m_saveRecurring = nullptr;
    QWidget *m_colorSwatch = nullptr;
    ui::TabKeyEventScope *m_keyScope = nullptr;
    std::shared_ptr<ShellNotifiers> m_shell;
    ValueNotifier<TabType>::Subscription m_tabSubscription;
    // The date-formatting start-up provider had a value when the screen opened.
    bool m_textsReady = false;
    bool m_closing = false;
    bool m_focusOnShow = false;
};

} // namespace quorin::task
