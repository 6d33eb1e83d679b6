#pragma once

#include "app/core/analytics/creation_events.h"
#include "app/core/tab_type.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/task/data/task_entity.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class ModalDialogRoute;
class PanelHeader;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::task {

// What the task editor popup opens the task side with.
struct TaskEditDialogValues {
    QDateTime start;
    std::optional<QDateTime> end;
    std::optional<bool> isAllDay;
    // The calendar day of the given start (midnight); an all-day task is placed on it.
    QDateTime occurrenceDate;
    TabType tabType = TabType::calendar;
    CalendarTaskEditSourceType sourceType = CalendarTaskEditSourceType::fab;
    std::optional<QString> suggestedTitle;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<LinkedMessageEntity> linkedMessage;
    std::optional<LinkedMailEntity> linkedMail;
    // The popup's Event / Task switch, shown under the header; the panel owns it.
    QWidget *switchControl = nullptr;
    std::function<void(const QString &)> onTitleChanged;
    std::function<void(const QString &)> onDescriptionChanged;
    std::function<void(const QDateTime &)> onStartChanged;
    std::function<void(const QDateTime &)> onEndChanged;
    std::function<void(bool)> onAllDayChanged;
};

// The "Create Task" panel: title, description, dates or none, repetition, reminders and
// colour of a new task, saved through the task actions. For an all-day task the end it
// holds is the last day itself; one day is added when saving.
class TaskEditDialog : public QWidget {
    Q_OBJECT
public:
    TaskEditDialog(state::ProviderContainer &providers, TaskEditDialogValues values, QWidget *parent = nullptr);

    // The state the controls show.
    const QString &id() const { return m_id; }
    QString title() const;
    QString description() const;
    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    bool isAllDay() const { return m_isAllDay; }
    bool hasNoDate() const { return m_noDate; }
    bool hasSeparateEndDate() const { return m_separateEndDate; }
    const std::optional<RecurrenceRule> &rule() const { return m_rule; }
    const QList<TaskReminder> &reminders() const { return m_reminders; }
    const QColor &color() const { return m_color; }
    bool canSave() const;

    // What the controls do.
    void setDate();
    void clearDate();
    void pickStart(const QDateTime &picked);
    void pickEnd(const QDateTime &picked);
    void pickDuration(int minutes);
    void setDifferentEndDate();
    void toggleAllDay();
    void chooseRepeat(RecurrenceOptionType option);
    void setRule(std::optional<RecurrenceRule> rule);
    void chooseReminder(TaskReminderOptionType option);
    void addReminder(const TaskReminder &reminder);
    void removeReminder(int index);
    void setColor(const QColor &color);
    // The check mark: stores the task and closes every route above the first one.
    void save();

    ui::PanelHeader *header() const { return m_header; }
    QTextEdit *titleField() const { return m_title; }
    QTextEdit *descriptionField() const { return m_description; }
    // The rebuilt parts; their controls carry object names ("setDateButton", "startDateChip",
    // "startTimeChip", "endDateChip", "endTimeChip", "duration15" ... "duration120",
    // "allDayChip", "repeatChip", "reminderChip0" ..., "colorChip", "reminderButton").
    QWidget *body() const { return m_body; }

    // The quick durations' captions: "15m", "1h", "1h 15m", "2h".
    static QString quickDurationLabel(int minutes);
    static const QList<int> &quickDurations();

protected:
    // A tap on the panel outside a control takes the keyboard focus from the text fields.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void rebuildHeader();
    QList<TaskReminder> defaultReminders(bool allDay) const;
    qint64 defaultDurationMinutes() const;
    QDateTime now() const;
    void openCustomRecurrence();
    void openCustomReminder();

    state::ProviderContainer &m_providers;
    TaskEditDialogValues m_values;
    QString m_id;
    QString m_titleHint;
    QDateTime m_start;
    QDateTime m_end;
    bool m_isAllDay = false;
    QDateTime m_openingStart;
    QDateTime m_openingEnd;
    bool m_openingAllDay = false;
    QDateTime m_lastTimedStart;
    QDateTime m_lastTimedEnd;
    bool m_noDate = false;
    bool m_separateEndDate = false;
    std::optional<RecurrenceRule> m_rule;
    QList<TaskReminder> m_reminders;
    QColor m_color;
    bool m_titleCanSave = false;

    QVBoxLayout *m_column = nullptr;
    ui::PanelHeader *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QTextEdit *m_title = nullptr;
    QTextEdit *m_description = nullptr;
    QWidget *m_dateBlock = nullptr;
    QWidget *m_reminderRow = nullptr;
    QWidget *m_bottomRow = nullptr;
};

// Shows the panel in an app dialog of `size` through the root; none without a root.
ui::ModalDialogRoute *showTaskEditDialog(state::ProviderContainer &providers, TaskEditDialogValues values,
                                         QSizeF size = QSizeF(420, 640));

} // namespace quorin::task
