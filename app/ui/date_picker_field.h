#pragma once

#include "app/ui/app_theme.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorin::ui {

class CalendarPicker;
class TimeSpinner;

enum class DateTimePickerMode { date, time, dateAndTime };

// The panel that picks a date, a time of day or both, without confirm or cancel: every
// picked day and every settled spin is reported as a complete local date-time. A picked
// day keeps the time of the working value, a spun time keeps its date.
class DatePickerBody : public QWidget {
    Q_OBJECT
public:
    DatePickerBody(std::optional<QDateTime> value, std::optional<int> minuteInterval, DateTimePickerMode mode,
                   std::function<void(const QDateTime &)> onChanged, QWidget *parent = nullptr);

    // The caller's new value: the panel is built again and the working value starts from it.
    void setValue(std::optional<QDateTime> value);
    const QDateTime &workingValue() const { return m_working; }
    CalendarPicker *calendar() const { return m_calendar; }
    TimeSpinner *spinner() const { return m_spinner; }

private:
    void build();
    void dayPicked(QDate day);
    void timeSpun(const QDateTime &time);

    std::optional<QDateTime> m_value;
    std::optional<int> m_minuteInterval;
    DateTimePickerMode m_mode;
    std::function<void(const QDateTime &)> m_onChanged;
    QDateTime m_working;
    QPointer<QWidget> m_content;
    CalendarPicker *m_calendar = nullptr;
    TimeSpinner *m_spinner = nullptr;
};

// The panel as the screens open it in an anchored popup: in date mode a picked day also
// closes the popup it was opened in.
class DatePickerField : public QWidget {
    Q_OBJECT
public:
    DatePickerField(std::optional<QDateTime> value, std::optional<int> minuteInterval, DateTimePickerMode mode,
                    std::function<void(const QDateTime &)> onChanged, std::optional<ThemeColor> backgroundColor = {},
                    QWidget *parent = nullptr);

    DatePickerBody *body() const { return m_body; }
    void setValue(std::optional<QDateTime> value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DateTimePickerMode m_mode;
    std::function<void(const QDateTime &)> m_onChanged;
    std::optional<ThemeColor> m_background;
    DatePickerBody *m_body;
};

} // namespace quorin::ui
