#pragma once

// The small controls of the task form and the task edit dialog: chips with an optional
// clear button, icon buttons with a tooltip, and popups opened below a control.

#include "app/core/time/recurrence_options.h"
#include "app/core/time/recurrence_rule.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class QuorinButton;
struct QuorinButtonTooltip;
} // namespace quorin::ui

namespace quorin::task {

inline constexpr char32_t kCalendarIcon = 59406;
inline constexpr char32_t kClearIcon = 59420;
inline constexpr char32_t kClockIcon = 59541;
inline constexpr char32_t kRepeatIcon = 59540;

// Local midnight of 1 January 3000: the recurrence end of a series without end.
QDateTime taskSeriesWithoutEnd();
// Where a series from `start` ends: its UNTIL (a date includes its whole day), else the
// start of its last occurrence when it counts them, else never; a rule that gives
// nothing from the start never ends either.
QDateTime taskRecurrenceEndAt(const RecurrenceRule &rule, const QDateTime &start);

// A plain-text field without a frame that grows with its text, from one line up to
// `maxLines` (0: no limit). With `singleLineAction` Enter does not break the line.
class TaskTextField : public QTextEdit {
public:
    TaskTextField(const QString &hint, bool singleLineAction, QWidget *parent = nullptr, int maxLines = 0);
    void setMaxLines(int lines);
    // A single-line field's Enter (its "go" action), when set.
    std::function<void()> onGo;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();

    bool m_singleLineAction;
    int m_maxLines;
};

// A row of small controls, left to right, wrapping onto new lines `gap` pixels apart.
class TaskChipRow : public QWidget {
public:
    explicit TaskChipRow(QWidget *parent = nullptr, double gap = 6);

    // Replaces the items. The old ones go after the current event: one of them may be
    // the button whose tap asked for this. A null item breaks the line.
    void setItems(QList<QWidget *> items);
    QList<QWidget *> items() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply);

    QList<QPointer<QWidget>> m_items;
    QList<bool> m_breaks;
    double m_gap;
};

// A tooltip that shows `title`.
ui::QuorinButtonTooltip tooltipTitled(const QString &title);

// A small icon button named `name`, with `tooltip` as its tooltip title when not empty.
ui::QuorinButton *iconButton(char32_t icon, const QString &tooltip, const QString &name, std::function<void()> onTap,
                             double iconSize = 16);

// A chip named `name`: its text (a "label" on one line, cut with an ellipsis), and a small
// button named "clear" when `onClear` is given. `highlighted` fills it in the primary tint.
ui::QuorinButton *chip(const QString &text, const QString &name, std::function<void()> onTap,
                       std::function<void()> onClear, bool highlighted = false);

// Opens `content` in a popup below `anchor`, `width` logical pixels wide (and `height`
// high when given), after taking the keyboard focus away from the text fields.
void openBelow(QWidget *anchor, double width, std::function<QWidget *()> content, double height = 0);

// The repeat chooser's list: the recurrence options labelled for `start`, `current`
// marked; a choice hands its option to `onChosen`.
QWidget *recurrenceOptionList(const QDateTime &start, RecurrenceOptionType current,
                              std::function<void(RecurrenceOptionType)> onChosen);

} // namespace quorin::task
