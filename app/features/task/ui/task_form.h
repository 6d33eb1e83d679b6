#pragma once

#include "app/core/time/recurrence_options.h"
#include "app/core/time/recurrence_rule.h"
#include "app/features/task/data/task_entity.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QTextEdit;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class QuorinButton;
enum class LogicalKey : quint64;
} // namespace quorin::ui

namespace quorin::task {

class TaskChipRow;

// The duration of a task from start to end: "1h 30m", "2d 3h", "45m"; empty when either
// is missing or they are equal.
QString taskDurationText(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end);

// The start "Set time" gives on the day of `day` at the time of day of `now`: the current
// hour with the minute rounded up to the next quarter hour (10:15 and 10:15:30 give 10:30,
// 10:52 gives 11:00), seconds dropped.
QDateTime nextQuarterHourOn(QDate day, const QDateTime &now);

// The inline form that adds a task to the task list: title, description and a row of
// small controls for colour, date, time, duration and repetition. It saves through the
// task actions 50 ms after the save keys and then asks its host to close it.
class TaskForm : public QWidget {
    Q_OBJECT
public:
    // `date` none or local midnight of 1 January 1000 (the top of the list) starts on today.
    TaskForm(state::ProviderContainer &providers, std::optional<QDateTime> date, std::optional<QColor> colour,
             std::function<void()> onClose, QWidget *parent = nullptr);
    // A save still waiting on its timer is stored, not dropped.
    ~TaskForm() override;

    // Fills the form with the defaults of a new task on `date` (none: today) and puts the
    // focus back into the title after the frame.
    void resetTaskFormDefaults(std::optional<QDateTime> date);

    // The state the controls show.
    QString title() const;
    QString description() const;
    const QColor &color() const { return m_color; }
    const std::optional<QDateTime> &start() const { return m_start; }
    const std::optional<QDateTime> &end() const { return m_end; }
    bool isAllDay() const { return m_isAllDay; }
    const std::optional<RecurrenceRule> &rule() const { return m_rule; }
    const QList<TaskReminder> &reminders() const { return m_reminders; }

    // What the controls do.
    void setColor(const QColor &color);
    // A date or start picked: a timed task keeps its length, any other takes the day.
    void pickDate(const QDateTime &picked);
    void clearDate();
    void setTime();
    void clearTime();
    void pickEnd(const QDateTime &picked);
    void chooseRepeat(RecurrenceOptionType option);
    void setRule(std::optional<RecurrenceRule> rule);

    // The key handler: Escape alone closes; two keys with Enter save; two keys with Tab
    // move between the text fields. With `queryOnly` it answers without acting.
    bool handleKeys(const QSet<ui::LogicalKey> &pressed, bool queryOnly);
    // Schedules the save 50 ms from now (a later call moves it); nothing for an empty title.
    void save();
    bool hasPendingSave() const { return bool(m_pendingSave); }
    // Asks the host to close the form, storing a save that is still waiting first.
    void close();

    QTextEdit *titleField() const { return m_title; }
    QTextEdit *descriptionField() const { return m_description; }
    // The row of small controls; each control carries an object name ("colorButton",
    // "setDateButton", "dateChip", "startChip", "durationChip", "setTimeButton",
    // "repeatButton", "repeatChip", and "clear" buttons inside the chips).
    QWidget *controls() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Draft {
        TaskEntity task;
        bool atTop = false;
    };
    std::optional<Draft> draft() const;
    // Stores the task now; `closeAfter` asks the host to close the form once it is stored.
    void storeNow(bool closeAfter);
    void cancelPendingSave();
    void refresh();
    void openCustomRecurrence();
    qint64 defaultDurationMinutes() const;
    QDateTime now() const;

    state::ProviderContainer &m_providers;
    std::optional<QColor> m_presetColor;
    std::function<void()> m_onClose;
    QTextEdit *m_title;
    QTextEdit *m_description;
    TaskChipRow *m_controls;
    QColor m_color;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_end;
    bool m_isAllDay = true;
    std::optional<RecurrenceRule> m_rule;
    QList<TaskReminder> m_reminders;
    bool m_atTop = false;
    QPointer<QObject> m_pendingSave;
    bool m_saving = false;
};

} // namespace quorin::task
