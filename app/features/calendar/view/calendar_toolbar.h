#pragma once

// The bars above the calendar tab's main area and above the pane: the shown month with
// a date picker, Today / Previous / Next, the calendar visibility popup and the view
// menu. Every button's tooltip lists its shortcut keys, which work while it is shown.

#include "app/core/tab_type.h"
#include "app/features/calendar/view/calendar_type.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class QuorinButton;
class PopupAnchor;
} // namespace quorin::ui

namespace quorin::calendar_view {

struct CalendarToolbarInputs {
    // The calendar tab's first day of the shown month, or the pane's focused date.
    QDateTime date;
    std::function<void(const QDateTime &)> onDateChanged;
    std::function<void()> onToday;
    std::function<void()> onPrevious;
    std::function<void()> onNext;
    std::function<void(CalendarType)> onViewChanged;
    std::function<bool()> onPreviousDay;
    std::function<bool()> onNextDay;
    bool isNarrow = false;
    // The side panel carries the month (calendar tab only).
    bool isWide = false;
    TabType tab = TabType::calendar;
    // The pane's bar: always a title, no month view, its own hidden calendars.
    bool pane = false;
    // The stored view (week when none is stored).
    std::function<CalendarType()> storedType;
    // The calendar visibility popup's content; none shows no popup.
    std::function<QWidget *()> visibilityPanel;
};

// "MMM y" as the toolbars and the month header show it, with a drop-down glyph, opening
// the date picker below it.
QWidget *monthTitleAnchor(const QDateTime &date, std::function<void(const QDateTime &)> onPicked,
                          QWidget *parent = nullptr);

class CalendarToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CalendarToolbar(CalendarToolbarInputs inputs, QWidget *parent = nullptr);

    const CalendarToolbarInputs &inputs() const { return m_inputs; }
    // The view's glyph and the period labels follow the stored view.
    void refreshView();

    ui::QuorinButton *todayButton() const { return m_today; }
    ui::QuorinButton *previousButton() const { return m_previous; }
    ui::QuorinButton *nextButton() const { return m_next; }
    ui::PopupAnchor *viewMenu() const { return m_viewMenu; }
    QWidget *monthTitle() const { return m_title; }

    // The view menu's rows in order.
    static QList<CalendarType> menuTypes(bool pane);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalendarToolbarInputs m_inputs;
    QWidget *m_title = nullptr;
    ui::QuorinButton *m_today = nullptr;
    ui::QuorinButton *m_previous = nullptr;
    ui::QuorinButton *m_next = nullptr;
    ui::PopupAnchor *m_viewMenu = nullptr;
};

// The header of the side panel: "Previous month", the month title with its date
// picker, "Next month".
class MiniMonthHeader : public QWidget {
    Q_OBJECT
public:
    MiniMonthHeader(const QDateTime &date, std::function<void(const QDateTime &)> onDateSelected,
                    QWidget *parent = nullptr);
    ui::QuorinButton *previousButton() const { return m_previous; }
    ui::QuorinButton *nextButton() const { return m_next; }

private:
    ui::QuorinButton *m_previous = nullptr;
    ui::QuorinButton *m_next = nullptr;
};

} // namespace quorin::calendar_view
