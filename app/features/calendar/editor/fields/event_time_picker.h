#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

namespace quorin::ui {
class DateTimePickerField;
class PopupAnchor;
class TextLabel;
} // namespace quorin::ui

namespace quorin::calendar_editor {

class TimeList;

// The local time as the time buttons show it: "9:05 AM", or "9 AM" on the hour.
QString formatShortLocalTime(const QDateTime &t);

// The start or end panel under a time button: the time as hour, minute and AM/PM boxes
// (the design system's time entry), for the end a date button beside them, and under
// them the list of times. The panel edits copies of value, start and end taken when it
// opens and reports every change of the value through `onChanged`.
class DateTimePickerField : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QDateTime value;
        bool isAllDay = false;
        bool isEnd = false;
        QDateTime start;
        QDateTime end;
        double height = 240;
        std::function<void(const QDateTime &)> onChanged;
        // The user's default event length in minutes, read when the end's day moves
        // before the start (none: 60).
        std::function<std::optional<int>()> defaultDurationMinutes;
    };

    explicit DateTimePickerField(Inputs inputs, QWidget *parent = nullptr);

    const QDateTime &value() const { return m_value; }
    const QDateTime &start() const { return m_start; }
    const QDateTime &end() const { return m_end; }
    ui::DateTimePickerField *timeEntry() const { return m_entry; }
    // The end panel's date button (none for the start panel).
    ui::PopupAnchor *dateButton() const { return m_dateButton; }
    QString dateText() const;
    TimeList *timeList() const { return m_list; }

    // A day picked with the date button: the value moves to it, and the panel's start
    // follows when it would lie after the new end.
    void pickEndDate(const QDateTime &picked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void committed(const QDateTime &value);
    void redraw();

    Inputs m_inputs;
    QDateTime m_value;
    QDateTime m_start;
    QDateTime m_end;
    ui::DateTimePickerField *m_entry;
    ui::PopupAnchor *m_dateButton = nullptr;
    ui::TextLabel *m_dateLabel = nullptr;
    QWidget *m_header;
    TimeList *m_list;
};

} // namespace quorin::calendar_editor
