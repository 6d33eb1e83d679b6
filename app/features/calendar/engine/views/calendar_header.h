#pragma once

#include "app/features/calendar/engine/core/visible_dates.h"
#include "app/features/calendar/engine/view/calendar_theme.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::calendar_engine {

// The title of the visible range: "March 2025" for the day-like views and timelineDay,
// "29 Dec - 4 Jan 2025" for timelineWeek and timelineWorkWeek, the schedule date's month
// in schedule, nothing in month and timelineMonth.
QString calendarTitleText(CalendarView view, const QList<QDateTime> &visibleDates,
                          const std::optional<QDate> &scheduleDate, const QString &locale);
// The title's single line in `style` at `width`, with 10 pixels to spare each way.
QSizeF measureTitleText(const QString &title, const ui::TextStyle &style, double width);

struct CalendarHeaderInputs {
    CalendarView view = CalendarView::week;
    QList<QDateTime> visibleDates;
    std::optional<QDate> scheduleDate;
    CalendarThemeData theme;
    QString locale;
    bool rightToLeft = false;
    bool isMobilePlatform = false;
    // Taps are ignored while the calendar is busy.
    bool enabled = true;
};

// The strip above the pager with the title of the visible range. The calendar gives it a
// height of 0, so it takes no room, but it follows the dates all the same.
class CalendarHeaderWidget : public QWidget {
public:
    explicit CalendarHeaderWidget(QWidget *parent = nullptr);

    void setInputs(const CalendarHeaderInputs &inputs);
    const CalendarHeaderInputs &inputs() const { return m_inputs; }
    QString title() const { return m_title; }
    Qt::LayoutDirection titleDirection() const;
    ui::QuorinButton *titleButton() const { return m_button; }

    std::function<void()> onTap;
    std::function<void()> onLongPress;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    CalendarHeaderInputs m_inputs;
    QString m_title;
    ui::QuorinButton *m_button = nullptr;
    QWidget *m_label = nullptr;
};

} // namespace quorin::calendar_engine
