#pragma once

#include "app/core/time/reminder_labels.h"
#include "app/features/calendar/editor/editor_choices.h"

#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace quorin::ui {
class ModalDialogRoute;
class PanelHeader;
class QuorinButton;
} // namespace quorin::ui

namespace quorin::calendar_editor {

class ChoiceBox;

// A reminder as the editors hand it around: the method ("popup" or "email") and the
// minutes before the start (the fields of an event's or a task's reminder).
struct EditorReminder {
    std::optional<QString> method;
    std::optional<qint64> minutes;

    bool operator==(const EditorReminder &) const = default;
};

// The "Custom reminder" dialog content: an amount of minutes, hours, days or weeks before
// a timed item, or of days or weeks before an all-day item with the time of day it fires
// at, and the way it reaches the user. The check mark hands the reminder to `onSave` once
// and closes the dialog; the close action hands nothing over.
class CustomReminderDialog : public QWidget {
    Q_OBJECT
public:
    CustomReminderDialog(std::optional<EditorReminder> initialReminder, bool isAllDay,
                         std::function<void(const EditorReminder &)> onSave, TimeOfDayStyle timeStyle = {},
                         QWidget *parent = nullptr);

    static constexpr double kWidth = 320;
    static constexpr double kHeight = 360;
    // The amount field takes at most this many digits, so the minutes never overflow.
    static constexpr int kMaxAmountDigits = 6;

    bool isAllDay() const { return m_isAllDay; }
    CalendarReminderIntervalType unit() const { return m_unit; }
    CalendarReminderAllDayIntervalType allDayUnit() const { return m_allDayUnit; }
    CalendarReminderPushType method() const { return m_method; }
    qint64 amount() const { return m_amount; }
    QTime at() const { return m_at; }
    // The 48 half hours of a day offered for an all-day reminder.
    static QList<QTime> atChoices();

    // The choosers' selections.
    void selectUnit(CalendarReminderIntervalType unit);
    void selectAllDayUnit(CalendarReminderAllDayIntervalType unit);
    void selectMethod(CalendarReminderPushType method);
    void selectAmount(qint64 amount);
    void selectAt(QTime at);

    // The reminder the check mark would hand over now.
    EditorReminder reminder() const;
    // The check mark.
    void confirm();
    // The close action.
    void closeDialog();

    ui::PanelHeader *header() const { return m_header; }
    ui::QuorinButton *closeButton() const;
    ui::QuorinButton *confirmButton() const;
    // The timed item's amount field (none for an all-day item).
    QLineEdit *amountField() const { return m_amountField; }
    // The all-day item's amount chooser (none for a timed item).
    ChoiceBox *amountBox() const { return m_amountBox; }
    ChoiceBox *unitBox() const { return m_unitBox; }
    ChoiceBox *atBox() const { return m_atBox; }
    ChoiceBox *methodBox() const { return m_methodBox; }

private:
    void refresh();

    bool m_isAllDay;
    std::function<void(const EditorReminder &)> m_onSave;
    TimeOfDayStyle m_timeStyle;
    CalendarReminderIntervalType m_unit = CalendarReminderIntervalType::minutes;
    CalendarReminderAllDayIntervalType m_allDayUnit = CalendarReminderAllDayIntervalType::days;
    CalendarReminderPushType m_method = CalendarReminderPushType::push;
    qint64 m_amount = 10;
    QTime m_at{0, 0};
    ui::PanelHeader *m_header;
    QLineEdit *m_amountField = nullptr;
    ChoiceBox *m_amountBox = nullptr;
    ChoiceBox *m_unitBox;
    ChoiceBox *m_atBox = nullptr;
    ChoiceBox *m_methodBox;
};

// Shows the dialog modally, 320 by 360.
ui::ModalDialogRoute *showCustomReminderDialog(const std::optional<EditorReminder> &initialReminder, bool isAllDay,
                                               std::function<void(const EditorReminder &)> onSave,
                                               TimeOfDayStyle timeStyle = {});

} // namespace quorin::calendar_editor
