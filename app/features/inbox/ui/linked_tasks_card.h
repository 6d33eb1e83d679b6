#pragma once

// The card of the tasks and events made from an inbox item, opened from the linked chip
// of its row: one row per task with its title, its text, what it is (a task, or an event
// of a named calendar) and when it is. A click on a row opens that task's own popup.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::inbox_ui {

// What a row shows of one linked task, worked out by the card's host.
struct LinkedTaskFacts {
    QString title;
    QString description;
    // "Task", or the event calendar's name.
    QString kindText;
    // The chip's fill at full strength; the chip shows it at 35%.
    QColor kindColor;
    // A plain task shows the task glyph; an event its calendar's logo, or the calendar
    // account's picture while it loads.
    bool isEvent = false;
    bool googleCalendar = true;
    std::optional<QString> accountImageUrl;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
};

// "Mar 5, 10:00 AM, 1h 30m", "Mar 5, 1d", "2024 Mar 5, 1d"; the date alone when the task
// has no length. Lengths are whole days, then hours and minutes, each left out at zero.
QString linkedTaskTimeText(const QDateTime &start, const QDateTime &end, bool isAllDay, const QDateTime &now);

class LinkedTasksCard : public QWidget {
    Q_OBJECT
public:
    // `openDetail` opens the popup of the task at `index` beside its row.
    LinkedTasksCard(QList<LinkedTaskFacts> tasks, std::function<void(int index, QWidget *row)> openDetail,
                    QWidget *parent = nullptr);

    const QList<ui::QuorinButton *> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ui::QuorinButton *> m_rows;
};

} // namespace quorin::inbox_ui
