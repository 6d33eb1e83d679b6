#pragma once

// The small floating editor of one task beside where it was clicked (a calendar tile, an
// inbox chip) and the task side of the create popup. It edits everything in place and
// stores the task when its route closes, unless it was cancelled.

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/ui/task_detail_values.h"
#include "app/features/task/ui/task_popup_values.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class DismissBarrierRoute;
class PanelHeader;
class Route;
} // namespace quorin::ui

namespace quorin::task {

struct TaskDetailPopupInputs {
    TabType tabType = TabType::home;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::editOriginal;
    std::optional<TaskEntity> task;
    std::optional<bool> isAllDay;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    std::optional<QDateTime> occurrenceDate;
    std::optional<QString> suggestedTitle;
    std::optional<QString> suggestedDescription;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
    std::function<void()> onClosed;
    std::function<void()> onSaved;
    std::function<void(const std::optional<QString> &title)> onTitleChanged;
    std::function<void(const QColor &color)> onColorChanged;
    std::function<void(const QDateTime &start, const QDateTime &end, bool isAllDay)> onDatesChanged;
    std::function<void(const TaskEntity &draft)> onDraftChanged;
    bool isCreate = false;
    std::optional<QDateTime> timedStart;
    std::optional<QDateTime> timedEnd;
    bool hasChanges = false;
};

class TaskDetailPopup : public QWidget {
    Q_OBJECT
public:
    TaskDetailPopup(state::ProviderContainer &providers, TaskDetailPopupInputs inputs, QWidget *parent = nullptr);
    // Tells the opener through onClosed.
    ~TaskDetailPopup() override;

    static constexpr double kWidth = 300;

    const TaskPopupValues &values() const { return m_values; }
    bool isDiscarded() const { return m_discard; }
    // An existing task (given, not being created): Duplicate, Delete and the status show.
    bool editsExistingTask() const { return m_inputs.task && !m_inputs.isCreate; }

    // The route around the popup closed: stores the task unless discarded (save on close).
    // Runs once; later calls do nothing.
    void storeOnClose();

    // The controls.
    void confirm();
    void cancel();
    void duplicateTask();
    void deleteTask();
    void toggleStatus();
    void pickStart(const QDateTime &start);
    void pickEnd(const QDateTime &end);
    void setAllDay(bool allDay);
    void setRule(std::optional<RecurrenceRule> rule);
    void addReminderOption(TaskReminderOptionType option);
    void addReminder(const TaskReminder &reminder);
    void removeReminder(qsizetype index);
    void pickColor(const QColor &color);

    QPlainTextEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    ui::PanelHeader *toolbar() const { return m_toolbar; }
    // A toolbar control by its key ("task_popup_duplicate", "task_popup_delete",
    // "task_popup_confirm", "task_popup_cancel") or a body control ("task_popup_color",
    // "task_popup_add_reminder", "task_popup_status", "task_detail_start_date", ...).
    QWidget *control(const QString &key) const;
    QStringList dateChipTexts() const;
    QStringList reminderChipTexts() const;
    QString repeatChipText() const;
    QString statusText() const;

    // Closes the route the popup lives in; with no route, stores at once.
    std::function<void()> closeRoute;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolbar();
    void rebuildBody();
    QWidget *buildDateBlock();
    QWidget *buildReminderBlock();
    QWidget *buildBottomRow();
    // After an edit: marks changed, redraws, tells the draft (and the dates when asked).
    void edited(bool datesChanged);
    void sendDraft();
    void close(bool discard);
    QDateTime now() const;
    qint64 defaultDuration() const;

    state::ProviderContainer &m_providers;
    TaskDetailPopupInputs m_inputs;
    TaskUserSettings m_settings;
    TaskPopupValues m_values;
    bool m_discard = false;
    bool m_stored = false;
    bool m_textsReady = false;
    bool m_firstShow = true;
    ui::PanelHeader *m_toolbar = nullptr;
    QPlainTextEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QWidget *m_dateBlock = nullptr;
    QWidget *m_reminderBlock = nullptr;
    QWidget *m_bottomRow = nullptr;
};

// Where a popup opens: beside `anchorRect` (coordinates of `anchor`, or of the window
// when `anchor` is none), else at `topLeft` in window coordinates.
struct TaskPopupPlace {
    QWidget *anchor = nullptr;
    QRect anchorRect;
    QPoint topLeft;
    int width = 300;
};

// Opens the task popup of `task` (an occurrence when it carries occurrence dates) beside
// the place, as the calendar pane and the inbox chips do; none without a root window.
ui::DismissBarrierRoute *showTaskDetailPopup(state::ProviderContainer &providers, const TaskPopupPlace &place,
                                             const TaskEntity &task, const QDateTime &occurrenceDate, TabType tabType,
                                             CalendarTaskEditSourceType sourceType);

// Shows `content` (a popup of this module) beside the place; `onClose` runs when the
// route closes, whatever closed it.
ui::DismissBarrierRoute *showTaskPopupRoute(const TaskPopupPlace &place, QWidget *content,
                                            std::function<void()> onClose);

} // namespace quorin::task
