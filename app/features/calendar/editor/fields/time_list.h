#pragma once

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace quorin::ui {
class OptionList;
}

namespace quorin::calendar_editor {

// `date` at `time` in the same kind of time as `like` (local, UTC, an offset or a zone).
QDateTime wallClockLike(const QDateTime &like, QDate date, QTime time);

// The rows of a time list. A start list holds the quarter hours of the value's day; an
// end list the 96 quarter hours after the start (to the minute) when start and end share
// a day, else the quarter hours of the end's day. The value itself is always a row; the
// rows are distinct and ascending.
QList<QDateTime> timeListItems(bool isEnd, const QDateTime &value, const QDateTime &start, const QDateTime &end);
// The offset (logical pixels, rows of 36) that shows two rows above the value's row; 0
// for a value in the first two rows.
double timeListOffset(const QList<QDateTime> &items, const QDateTime &value);
// The length of an end row from the start: "45m", "2h", "1h 15m".
QString timeLengthCaption(const QDateTime &start, const QDateTime &time);

// The scrolling column of times of the start and end panels: every row a time as
// "h:mm a" (end rows with their length from the start), the current value marked and
// scrolled into view. Picking a row closes the popup that holds the list and reports the
// row's time without seconds.
class TimeList : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 36;

    TimeList(bool isEnd, QDateTime value, QDateTime start, QDateTime end,
             std::function<void(const QDateTime &)> onSelected, QWidget *parent = nullptr);

    // The owner's new inputs: a value other than the current one builds the rows again
    // and jumps to it.
    void setInputs(const QDateTime &value, const QDateTime &start, const QDateTime &end);

    const QDateTime &value() const { return m_value; }
    const QList<QDateTime> &items() const { return m_items; }
    QScrollArea *scrollArea() const { return m_scroll; }
    ui::OptionList *list() const { return m_list; }
    // The scroll position in logical pixels.
    double scrollOffset() const;

    QSize sizeHint() const override;

private:
    void rebuild();
    void jump();
    void picked(const QDateTime &time);

    bool m_isEnd;
    QDateTime m_value;
    QDateTime m_start;
    QDateTime m_end;
    std::function<void(const QDateTime &)> m_onSelected;
    QList<QDateTime> m_items;
    QScrollArea *m_scroll;
    ui::OptionList *m_list = nullptr;
};

} // namespace quorin::calendar_editor
