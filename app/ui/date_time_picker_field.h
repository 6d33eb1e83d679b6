#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLineEdit;
class QScrollArea;

namespace quorin::ui {

class PopupAnchor;
class QuorinButton;
class TextLabel;

// The start or end time editor: hour, minute and day-half inputs ("09" : "30" "AM")
// whose texts are stepped by the arrow keys, cleaned up when an input loses focus, and
// composed with the date into the value reported to the owner.
class DateTimePickerField : public QWidget {
    Q_OBJECT
public:
    enum class Input { hour, minute, half };

    DateTimePickerField(QDateTime value, std::function<void(const QDateTime &)> onChanged, QWidget *parent = nullptr);

    const QDateTime &value() const { return m_value; }
    // The owner's new value; a value equal to the current one keeps the typed texts.
    void setValue(const QDateTime &value);

    const QString &hourText() const { return m_hourText; }
    const QString &minuteText() const { return m_minuteText; }
    const QString &halfText() const { return m_halfText; }
    QLineEdit *input(Input which) const;
    // What the input shows: its typed text, or the stored text while nothing is typed.
    QString shownText(Input which) const;

    // Composes the value from the texts (or takes `value`), stores it and reports it.
    void updateTimeValue(std::optional<QDateTime> value = std::nullopt);
    // The arrow-key step of the focused input.
    void stepTimeField(Input which, int direction);

    // The date button (it opens the day picker) and the list of times below the inputs.
    PopupAnchor *dateButton() const { return m_dateButton; }
    QString dateText() const;
    QScrollArea *timeList() const { return m_times; }
    const QList<QuorinButton *> &timeButtons() const { return m_timeButtons; }
    // The row of the value's time, or -1 when it is not on the list's half-hour steps.
    int selectedTimeRow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setTextsFrom(const QDateTime &value);
    void refresh();
    QDateTime composed() const;
    void focusGained(Input which);
    void focusLost(Input which);
    Input inputOf(QObject *object) const;
    void pickDate(QDate date);
    void pickTime(QTime time);
    void showValueInList();

    QDateTime m_value;
    std::function<void(const QDateTime &)> m_onChanged;
    QString m_hourText, m_minuteText, m_halfText;
    QLineEdit *m_hour;
    QLineEdit *m_minute;
    QLineEdit *m_half;
    PopupAnchor *m_dateButton;
    TextLabel *m_dateLabel;
    QScrollArea *m_times;
    QList<QuorinButton *> m_timeButtons;
};

} // namespace quorin::ui
