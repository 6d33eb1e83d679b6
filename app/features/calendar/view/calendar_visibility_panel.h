#pragma once

// The content of the toolbars' "Show / Hide calendars" popup: every connected account's
// calendars with a check box each, and in the pane whether tasks show and which task
// colours. The boxes show the device-local choices as stored; a click stores a new
// choice, and the panel follows the stored values and the calendar list.

#include "app/core/state/provider.h"
#include "app/features/calendar/data/calendar_datasource.h"
#include "app/features/calendar/data/calendar_entity.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorin::calendar_view {

struct CalendarTaskHooks;

// One account's calendars as the panel lists them: the primary calendar (its id is its
// account's e-mail) first, then owned ones, then modifiable ones, then by name, the id
// deciding between calendars alike in all of these.
QList<CalendarEntity> calendarsInListOrder(QList<CalendarEntity> calendars);

// The distinct colour texts ("#rrggbb") of the tasks, in first-seen order; tasks without
// a colour are left out.
QStringList taskColorTexts(const QList<QVariant> &tasks, const CalendarTaskHooks &hooks);

// The row text of a task colour: its swatch name in sentence case ("Light blue"), or the
// colour text for a colour of no swatch.
QString taskColorName(const QString &colorText);

// What one change of the pane's task choices stores.
struct TaskChoices {
    bool showTasks = true;
    QStringList hiddenColors;
    bool operator==(const TaskChoices &) const = default;
};

// "Select all" (`shown`) or "Deselect all" over the listed colours.
TaskChoices tasksShownOrHidden(bool shown, const QStringList &listedColors);
// One colour row clicked, with `hidden` as shown: every copy of a hidden colour goes, a
// shown one is appended; tasks show unless the hidden colours are exactly the listed ones.
TaskChoices taskColorToggled(const QStringList &hidden, const QString &color, const QStringList &listedColors);

// The hidden calendars with one calendar's key removed when it is there, else appended.
QStringList calendarKeyToggled(QStringList hidden, const QString &key);
// The hidden calendars with all of an account's calendars shown (their keys removed) or
// hidden (each key not there yet appended, in the order given).
QStringList accountCalendarsShown(QStringList hidden, const QList<CalendarEntity> &calendars, bool shown);

// A 16-pixel check box in a colour: filled with a white check mark when checked, else a
// one-pixel outline. A click runs `onClick`. `key` names what it stands for: a calendar's
// key, a task colour's text, or nothing for "Show tasks".
class VisibilityCheckBox : public QWidget {
    Q_OBJECT
public:
    VisibilityCheckBox(QString key, QColor color, bool checked, std::function<void()> onClick,
                       QWidget *parent = nullptr);
    const QString &key() const { return m_key; }
    QColor color() const { return m_color; }
    bool isChecked() const { return m_checked; }
    QWidget *button() const { return m_button; }

private:
    QString m_key;
    QColor m_color;
    bool m_checked;
    QWidget *m_button = nullptr;
};

class CalendarVisibilityPanel : public QWidget {
    Q_OBJECT
public:
    // `isPane`: the pane's hidden calendars and its tasks section, else the calendar tab's.
    CalendarVisibilityPanel(state::ProviderContainer &container, bool isPane, QWidget *parent = nullptr);
    ~CalendarVisibilityPanel() override;

    bool isPane() const { return m_isPane; }

    // Each reads the stored choices when called and completes once the change is saved
    // (and, for calendars, the notification links are synced again). The calendar ones
    // do nothing while the device's preferences are not loaded.
    QCoro::Task<> toggleCalendar(const CalendarEntity &calendar);
    QCoro::Task<> setAccountCalendarsShown(const QString &account, bool shown);
    QCoro::Task<> setShowTasks(bool shown);
    QCoro::Task<> toggleTaskColor(const QString &color);

    // What the panel shows now, top to bottom.
    QList<VisibilityCheckBox *> checkBoxes() const;
    // The task colours the tasks section lists (none outside the pane).
    const QStringList &taskColors() const { return m_taskColors; }

private:
    // The watched values: the hidden calendars of the mode, the task choices and the map.
    struct Shown {
        QStringList hiddenCalendars;
        bool showTasks = true;
        QStringList hiddenColors;
        CalendarsByAccount calendars;
        bool operator==(const Shown &) const = default;
    };
    Shown readShown() const;
    void rebuildIfChanged();
    void rebuild();
    void addTasksSection();
    void addAccount(const QString &account, const QList<CalendarEntity> &calendars);
    QWidget *headerRow(const QString &text, std::function<void(bool)> onChoice);
    void addCheckRow(const QString &key, QColor color, bool checked, const QString &text,
                     std::function<void()> onClick);

    state::ProviderContainer &m_container;
    bool m_isPane;
    Shown m_shown;
    QStringList m_taskColors;
    QWidget *m_rows = nullptr;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::calendar_view
