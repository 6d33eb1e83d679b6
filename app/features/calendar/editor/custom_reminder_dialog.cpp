/*
 * Turns a reminder given as minutes before the start into an amount, a unit and, for an all-day
 * item, a time of day, and turns the edited parts back into minutes. The constructor splits the
 * initial minutes, builds the rows that fit the kind of item, and ends with refresh(), which
 * writes the members into the choosers. Each selection stores its value and runs refresh() again,
 * while typing in the amount field updates only the amount. confirm() computes the reminder from
 * the members, passes it to the callback and closes the dialog.
 */
#include "app/features/calendar/editor/custom_reminder_dialog.h"

#include "app/core/guarded_call.h"
#include "app/features/calendar/editor/choice_box.h"
#include "app/ui/dialogs.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

// The label keeps its own width and the controls share the rest equally, since each gets a stretch
// of 1. The returned widget has no parent until the caller adds it to a layout.
QWidget *row(QWidget *label, const QList<QWidget *> &controls, QWidget *owner)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    styleSpacing(owner, layout, 8);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    for (QWidget *control : controls)
        layout->addWidget(control, 1);
    return line;
}

} // namespace

// Slots count half hours from midnight: slot 19 gives hour 19 / 2 = 9 and minute 1 * 30, so 9:30,
// and the last slot, 47, gives 23:30.
QList<QTime> CustomReminderDialog::atChoices()
{
    QList<QTime> times;
    for (int slot = 0; slot < 48; ++slot)
        times << QTime(slot / 2, (slot % 2) * 30);
    return times;
}

CustomReminderDialog::CustomReminderDialog(std::optional<EditorReminder> initialReminder, bool isAllDay,
                                           std::function<void(const EditorReminder &)> onSave, TimeOfDayStyle timeStyle,
                                           QWidget *parent)
    : QWidget(parent), m_isAllDay(isAllDay), m_onSave(std::move(onSave)), m_timeStyle(std::move(timeStyle))
{
    // Only the exact word "email" selects email; a missing reminder, a missing method or another
    // word falls back to push.
    m_method = initialReminder && initialReminder->method == QStringLiteral("email") ? CalendarReminderPushType::email
                                                                                      : CalendarReminderPushType::push;
    // A reminder without minutes counts as no reminder, so both get the defaults below: 10 minutes
    // for a timed item, 900 for an all-day one.
    const std::optional<qint64> initialMinutes = initialReminder ? initialReminder->minutes : std::nullopt;
    if (!isAllDay) {
        // The largest unit that divides the minutes evenly.
        const qint64 m = initialMinutes.value_or(10);
        // The tests go from the smallest unit up and stop at the first larger unit that leaves a
        // remainder: 90 stays 90 minutes, 120 becomes 2 hours, 2880 becomes 2 days and 10080
        // becomes 1 week. Zero leaves no remainder anywhere, so it becomes 0 weeks.
        if (m % 60 != 0) {
            m_unit = CalendarReminderIntervalType::minutes;
            m_amount = m;
        } else if (m % 1440 != 0) {
            m_unit = CalendarReminderIntervalType::hours;
            m_amount = m / 60;
        } else if (m % 10080 != 0) {
            m_unit = CalendarReminderIntervalType::days;
            m_amount = m / 1440;
        } else {
            m_unit = CalendarReminderIntervalType::weeks;
            m_amount = m / 10080;
        }
    } else {
        // Counted back from midnight at the start of the first day: whole days before it
        // and the time of day on the last of them.
        const qint64 m = initialMinutes.value_or(900);
        // A started day counts as a whole one, because the time of day is then counted forward
        // from that day's midnight. For the default 900 this gives 0 + 1 = 1 day and a rest of
        // 900.
        const qint64 days = m / 1440 + (m % 1440 != 0 ? 1 : 0);
        const qint64 rest = ((m % 1440) + 1440) % 1440;
        // Whole weeks are shown as weeks: 14 days become 2 weeks, while 10 days stay 10 days.
        if (days % 7 != 0) {
            m_allDayUnit = CalendarReminderAllDayIntervalType::days;
            m_amount = days;
        } else {
            m_allDayUnit = CalendarReminderAllDayIntervalType::weeks;
            m_amount = days / 7;
        }
        // The rest counts back from the following midnight, so 900 gives 1440 - 900 = 540, which
        // is 9:00. A rest of 0 is midnight itself; without its own case it would give hour 24,
        // which QTime does not accept.
        const int t = rest != 0 ? int(1440 - rest) : 0;
        m_at = QTime(t / 60, t % 60);
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = editorDialogHeader(QStringLiteral("Custom reminder"), [this] { closeDialog(); }, [this] { confirm(); });
    column->addWidget(m_header);
    column->addWidget(editorDivider());

    const EditorDialogBody dialogBody = editorDialogBody(this);
    QScrollArea *body = dialogBody.area;
    QWidget *content = dialogBody.content;
    QVBoxLayout *rows = dialogBody.rows;

    // Created before the branch because both kinds of item place it beside their amount control.
    m_unitBox = new ChoiceBox;
    if (!isAllDay) {
        m_amountField = new QLineEdit;
        m_amountField->setPlaceholderText(QStringLiteral("Enter title"));
        // Six digits allow at most 999999, which in weeks of 10080 minutes is about ten billion
        // minutes: too much for 32 bits, so the amount and the minutes are kept as qint64.
        m_amountField->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(kMaxAmountDigits)), m_amountField));
        m_amountField->setMaxLength(kMaxAmountDigits);
        m_amountField->setInputMethodHints(Qt::ImhDigitsOnly);
        // As high as the choosers beside it; the text centres in it without a padding of
        // its own, which would cut the digits.
        TextFieldLook look;
        look.verticalPadding = 0;
        styleTextField(m_amountField, look);
        onStyleChanged(m_amountField, [field = m_amountField] { field->setFixedHeight(ipx(32)); });
        // Set before the handler is connected, so filling in the initial amount does not run it.
        m_amountField->setText(QString::number(m_amount));
        connect(m_amountField, &QLineEdit::textChanged, this, guarded("custom reminder dialog textChanged", [this](const QString &text) {
            // Empty reads as 0: a reminder at the start.
            m_amount = text.isEmpty() ? 0 : text.toLongLong();
        }));
        rows->addWidget(row(editorRowLabel(QStringLiteral("Before")), {m_amountField, m_unitBox}, this));
    } else {
        m_amountBox = new ChoiceBox;
        rows->addWidget(row(editorRowLabel(QStringLiteral("Before")), {m_amountBox, m_unitBox}, this));
        m_atBox = new ChoiceBox;
        rows->addWidget(row(editorRowLabel(QStringLiteral("At")), {m_atBox}, this));
    }
    m_methodBox = new ChoiceBox;
    rows->addWidget(row(editorRowLabel(QStringLiteral("By")), {m_methodBox}, this));
    rows->addStretch(1);
    body->setWidget(content);
    // The scroll area turns its widget's fill on; the dialog's own fill shows through.
    content->setAutoFillBackground(false);
    column->addWidget(body, 1);

    // Must come after every row is built, since refresh() uses the boxes of the current kind of
    // item without testing them for null.
    refresh();
}

// The close button is the header's first leading widget; the result is null when there is none or
// it is not a QuorinButton.
QuorinButton *CustomReminderDialog::closeButton() const
{
    return qobject_cast<QuorinButton *>(m_header->leadingWidgets().value(0));
}

QuorinButton *CustomReminderDialog::confirmButton() const
{
    return qobject_cast<QuorinButton *>(m_header->trailingWidgets().value(0));
}

void CustomReminderDialog::selectUnit(CalendarReminderIntervalType unit)
{
    m_unit = unit;
    refresh();
}

void CustomReminderDialog::selectAllDayUnit(CalendarReminderAllDayIntervalType unit)
{
    m_allDayUnit = unit;
    refresh();
}

void CustomReminderDialog::selectMethod(CalendarReminderPushType method)
{
    m_method = method;
    refresh();
}

// For a timed item, setting the text also runs the textChanged handler, which reads the amount
// back from the field. An all-day item has no field, only the chooser that refresh() updates.
void CustomReminderDialog::selectAmount(qint64 amount)
{
    m_amount = amount;
    if (m_amountField)
        m_amountField->setText(QString::number(amount));
    refresh();
}

void CustomReminderDialog::selectAt(QTime at)
{
    m_at = at;
    refresh();
}

// Inverse of the split in the constructor. For an all-day item, 2 days at 9:00 give 2 * 1440 - 540
// = 2340 minutes; splitting 2340 gives 1 + 1 = 2 days and a rest of 900, so 9:00 again.
EditorReminder CustomReminderDialog::reminder() const
{
    qint64 minutes = 0;
    if (!m_isAllDay) {
        minutes = m_amount * calendarReminderIntervalMinutes(m_unit);
    } else {
        const qint64 unit = m_allDayUnit == CalendarReminderAllDayIntervalType::days ? 1440 : 10080;
        minutes = m_amount * unit - m_at.hour() * 60 - m_at.minute();
    }
    return EditorReminder{calendarReminderPushMethod(m_method), minutes};
}

// The reminder is computed before the callback runs and the dialog closes after it. An empty
// callback is allowed and the dialog then simply closes.
void CustomReminderDialog::confirm()
{
    const EditorReminder built = reminder();
    if (m_onSave)
        m_onSave(built);
    closeDialogOf(this);
}

void CustomReminderDialog::closeDialog()
{
    closeDialogOf(this);
}

// The callbacks stored in the boxes hold a QPointer, so a choice that arrives after the dialog is
// gone does nothing. Enum values travel through QVariant as int and are cast back on both the
// label and the selection side.
void CustomReminderDialog::refresh()
{
    const QPointer<CustomReminderDialog> self(this);
    if (!m_isAllDay) {
        m_unitBox->setText(calendarReminderIntervalLabel(m_unit));
        m_unitBox->setOptions(
            {int(CalendarReminderIntervalType::minutes), int(CalendarReminderIntervalType::hours),
             int(CalendarReminderIntervalType::days), int(CalendarReminderIntervalType::weeks)},
            int(m_unit), [](const QVariant &v) { return calendarReminderIntervalLabel(CalendarReminderIntervalType(v.toInt())); },
            [self](const QVariant &v) {
                if (self)
                    self->selectUnit(CalendarReminderIntervalType(v.toInt()));
            });
    } else {
        // The text comes from m_amount itself, so an initial amount above 99 is still shown
        // although the list ends at 99.
        m_amountBox->setText(QString::number(m_amount));
        QList<QVariant> amounts;
        for (int n = 1; n <= 99; ++n)
            amounts << n;
        m_amountBox->setOptions(
            amounts, int(m_amount), [](const QVariant &v) { return QString::number(v.toInt()); },
            [self](const QVariant &v) {
                if (self)
                    self->selectAmount(v.toInt());
            },
            240);
        m_unitBox->setText(calendarReminderAllDayIntervalLabel(m_allDayUnit));
        m_unitBox->setOptions(
            {int(CalendarReminderAllDayIntervalType::days), int(CalendarReminderAllDayIntervalType::weeks)},
            int(m_allDayUnit),
            [](const QVariant &v) { return calendarReminderAllDayIntervalLabel(CalendarReminderAllDayIntervalType(v.toInt())); },
            [self](const QVariant &v) {
                if (self)
                    self->selectAllDayUnit(CalendarReminderAllDayIntervalType(v.toInt()));
            });
        const TimeOfDayStyle style = m_timeStyle;
        // The time need not be one of the half hours offered: a reminder that splits to 9:15 shows
        // as such until another time is chosen.
        m_atBox->setText(formatTimeOfDayLabel(m_at, style));
        QList<QVariant> times;
        for (const QTime &time : atChoices())
            times << time;
        m_atBox->setOptions(
            times, m_at, [style](const QVariant &v) { return formatTimeOfDayLabel(v.toTime(), style); },
            [self](const QVariant &v) {
                if (self)
                    self->selectAt(v.toTime());
            },
            240);
    }
    m_methodBox->setText(calendarReminderPushLabel(m_method));
    m_methodBox->setOptions(
        {int(CalendarReminderPushType::email), int(CalendarReminderPushType::push)}, int(m_method),
        [](const QVariant &v) { return calendarReminderPushLabel(CalendarReminderPushType(v.toInt())); },
        [self](const QVariant &v) {
            if (self)
                self->selectMethod(CalendarReminderPushType(v.toInt()));
        });
}

ModalDialogRoute *showCustomReminderDialog(const std::optional<EditorReminder> &initialReminder, bool isAllDay,
                                           std::function<void(const EditorReminder &)> onSave, TimeOfDayStyle timeStyle)
{
    AppDialogOptions options;
    options.size = QSizeF(CustomReminderDialog::kWidth, CustomReminderDialog::kHeight);
    // The factory captures copies of all its arguments, so it does not depend on the caller's
    // reminder still existing when the dialog is built.
    return showAppDialog([=] { return new CustomReminderDialog(initialReminder, isAllDay, onSave, timeStyle); },
                         options);
}

} // namespace quorin::calendar_editor
