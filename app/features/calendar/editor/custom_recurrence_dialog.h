#pragma once

#include "app/core/time/recurrence_rule.h"
#include "app/features/calendar/editor/editor_choices.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace quorin::ui {
class ModalDialogRoute;
class PanelHeader;
class QuorinButton;
class TextLabel;
} // namespace quorin::ui

namespace quorin::calendar_editor {

class ChoiceBox;

// "Day", "Week", "Month", "Year", with "s" from an interval of 2 on ("Weeks").
QString frequencyUnitLabel(RecurrenceFrequency frequency, int interval);
// "1st", "2nd", "3rd", and n followed by "th" for every other number ("21th").
QString ordinalLabel(int n);
// The day choice's label, from the start: "15th" or "3rd Tue" for a monthly rule, with the
// month first for a yearly one ("Mar 15th", "Mar 3rd Tue").
QString nthWeekdayLabel(CalendarOnType type, RecurrenceFrequency frequency, const QDateTime &start);
// What a rule's end is: date when UNTIL is set, else after when COUNT is, else never.
CalendarEndType endTypeOf(const RecurrenceRule &rule);
// weekday when the rule names weekdays, else date.
CalendarOnType monthlyOnTypeOf(const RecurrenceRule &rule);

// The "Custom recurrence" dialog content: every N days, weeks, months or years, the
// weekdays of a weekly rule, the day of a monthly or yearly one, and its end. It edits a
// copy of the rule and hands it to `onApply` only when the check mark is pressed; a rule
// that could not be saved as it stands (an end before the start, a count or interval
// below 1, no occurrence at all) is not handed over: the dialog says why and stays open
// with every choice kept.
class CustomRecurrenceDialog : public QWidget {
    Q_OBJECT
public:
    CustomRecurrenceDialog(QDateTime start, std::optional<RecurrenceRule> recurrence,
                           std::function<void(const RecurrenceRule &)> onApply, QWidget *parent = nullptr);

    static constexpr double kWidth = 320;
    static constexpr double kHeight = 360;

    const RecurrenceRule &rule() const { return m_rule; }
    const QDateTime &start() const { return m_start; }

    // The choices, as the boxes and toggles make them.
    void onIntervalSelected(int interval);
    void onFrequencySelected(RecurrenceFrequency frequency);
    void toggleRuleWeekday(int weekday);
    void onMonthlyOnSelected(CalendarOnType type);
    void onEndTypeSelected(CalendarEndType type);
    void onUntilSelected(const QDateTime &until);
    void onCountSelected(int count);

    // The check mark: hands the rule over and closes the dialog; false (and the reason
    // shown) when the rule cannot be saved.
    bool applyCustomRecurrence();
    // The close action: closes the dialog, handing nothing over.
    void closeDialog();

    // Why the last apply was refused; empty when it was not.
    QString errorText() const;

    ui::PanelHeader *header() const { return m_header; }
    ui::QuorinButton *closeButton() const;
    ui::QuorinButton *applyButton() const;
    ChoiceBox *intervalBox() const { return m_interval; }
    ChoiceBox *frequencyBox() const { return m_frequency; }
    ChoiceBox *monthlyOnBox() const { return m_monthlyOn; }
    ChoiceBox *endTypeBox() const { return m_endType; }
    ChoiceBox *endValueBox() const { return m_endValue; }
    QWidget *weeklyRow() const { return m_weeklyRow; }
    QWidget *monthlyRow() const { return m_monthlyRow; }
    const QList<ui::QuorinButton *> &weekdayToggles() const { return m_weekdays; }
    QScrollArea *body() const { return m_body; }

private:
    void refresh();
    void setRule(RecurrenceRule rule);
    // The reason the rule cannot be saved, or empty.
    QString problemOf(const RecurrenceRule &rule) const;

    QDateTime m_start;
    RecurrenceRule m_rule;
    std::function<void(const RecurrenceRule &)> m_onApply;
    ui::PanelHeader *m_header;
    QScrollArea *m_body;
    ChoiceBox *m_interval;
    ChoiceBox *m_frequency;
    QWidget *m_weeklyRow;
    QList<ui::QuorinButton *> m_weekdays;
    QList<ui::TextLabel *> m_weekdayLabels;
    QWidget *m_monthlyRow;
    ChoiceBox *m_monthlyOn;
    ChoiceBox *m_endType;
    ChoiceBox *m_endValue;
    ui::TextLabel *m_error;
};

// Shows the dialog modally, 320 by 360.
ui::ModalDialogRoute *showCustomRecurrenceDialog(const QDateTime &start, const std::optional<RecurrenceRule> &recurrence,
                                                 std::function<void(const RecurrenceRule &)> onApply);

} // namespace quorin::calendar_editor
