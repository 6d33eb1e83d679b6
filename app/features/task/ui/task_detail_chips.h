#pragma once

// The small controls of the task detail screen: chips for dates, times, repetition and
// reminders, the filled save button, and the choosers they open.

#include "app/core/time/recurrence_rule.h"
#include "app/features/task/data/task_entity.h"
#include "app/ui/button_tooltip.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QHBoxLayout;

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::task {

// A wrapping line of chips and words, 6 apart both ways: an item that does not fit the
// rest of a line begins the next one, each at its own width; a break starts a new line.
class TaskDetailChipFlow : public QWidget {
    Q_OBJECT
public:
    explicit TaskDetailChipFlow(QWidget *parent = nullptr);
    void addChip(QWidget *chip);
    void addWord(const QString &word);
    void addBreak();
    // The text of every chip and word in order.
    QStringList texts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Lays the items out at `width`, moving them only with `apply`; the height they take.
    int arrange(int width, bool apply) const;

    struct Item {
        QWidget *widget;
        bool breakBefore;
    };
    QList<Item> m_items;
    bool m_breakNext = false;
};

// A rounded chip with an optional leading glyph; filled with the accent colour when
// `filled`, outlined otherwise.
ui::QuorinButton *taskDetailChip(const QString &text, std::optional<char32_t> glyph, bool filled);

// A date chip opening the date picker (296 by 300, below it); the picked day keeps the
// value's time of day. Its remove control calls `onRemove`.
QWidget *taskDetailDateChip(const QString &text, const QDateTime &value, std::function<void(const QDateTime &)> onPicked,
                            std::function<void()> onRemove, const QString &key);
// A time chip opening a list of the day's times in half-hour steps (`width` by 240, 6
// below it).
QWidget *taskDetailTimeChip(const QString &text, const QDateTime &value, double width,
                            std::function<void(const QDateTime &)> onPicked, const QString &key);
// A reminder chip with its caption and a remove control.
QWidget *taskDetailReminderChip(const QString &caption, std::function<void()> onRemove);
// The repeat chip and what it reads: "Repeat" without a rule or before the rule texts are
// ready. It opens the eight repetition choices (284 wide, 6 below it); "Custom..." asks for
// a rule of the user's own.
QWidget *taskDetailRepeatChip(const std::optional<RecurrenceRule> &rule, bool textsReady, const QDateTime &start,
                              std::function<void(std::optional<RecurrenceRule>)> onRule);
QString taskDetailRepeatText(const std::optional<RecurrenceRule> &rule, bool textsReady, const QDateTime &start);
// The caption of a reminder chip.
QString taskReminderCaption(bool allDay, qint64 minutes);

// What the date chips of a task do.
struct TaskDateChipActions {
    std::function<void(const QDateTime &)> pickStart;
    std::function<void(const QDateTime &)> pickEnd;
    // The date chips' remove control; none: the chips have none.
    std::function<void()> removeDates;
    std::function<void(bool)> setAllDay;
    std::function<void(std::optional<RecurrenceRule>)> setRule;
};
// The date chips of a task from `start` to `end` (an all-day end is the last day): start
// date, start time (timed), "to", end date (all-day, or another day), end time (timed),
// then "All day" and the repeat chip.
QWidget *taskDateChips(const QDateTime &start, const QDateTime &end, bool allDay,
                       const std::optional<RecurrenceRule> &rule, bool textsReady, const TaskDateChipActions &actions);

ui::QuorinButton *filledTaskDetailButton(char32_t glyph, const QString &text, ui::QuorinButtonTooltip tooltip,
                                         std::function<void()> onTap);

// Asks for a rule of the user's own, starting from `rule`; `onRule` runs only when one was
// given.
void openCustomTaskRecurrence(const QDateTime &start, const std::optional<RecurrenceRule> &rule,
                              std::function<void(std::optional<RecurrenceRule>)> onRule);
// Asks for a reminder of the user's own; `onReminder` runs only when one was given.
void openCustomTaskReminder(bool allDay, std::function<void(const TaskReminder &)> onReminder);

} // namespace quorin::task
