/*
 * Edits a recurrence rule in a dialog and hands the result to a callback on confirmation. m_rule
 * is the single state: each choice changes it, through setRule() or in place for the weekday
 * toggles, and refresh() then rewrites boxes, rows and popups from it, so the widgets only mirror
 * the rule. The start supplies the weekday, day and month that a new unit or monthly form begins
 * with. On confirmation problemOf() checks a copy of the rule; a problem appears as text and the
 * dialog stays open, otherwise the callback runs and the dialog closes.
 */
#include "app/features/calendar/editor/custom_recurrence_dialog.h"

#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/choice_box.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorin::calendar_editor {

using namespace quorin::ui;

namespace {

// Limits the choices, not the rule: a rule loaded with interval 120 still shows 120 in its box,
// though the list ends at 99.
constexpr int kMaxChoice = 99;

// Monday comes first to match Qt's day numbers 1 to 7, so weekday n is at index n - 1.
const char *const kWeekdayLabels[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

QList<QVariant> numbers()
{
    QList<QVariant> list;
    for (int n = 1; n <= kMaxChoice; ++n)
        list << n;
    return list;
}

QString timesLabel(int count)
{
    return QString::number(count) + QStringLiteral(" times");
}

// The end of a rule as a local date-time: an instant in the machine's zone, a date at
// the start's time of day, a floating time as written.
QDateTime untilAsLocal(const RecurrenceUntil &until, const QDateTime &start)
{
    switch (until.kind) {
    case RecurrenceUntil::Kind::utc:
        // The shown date may differ from the stored one: 23:00 UTC becomes 01:00 of the next day
        // in a zone two hours ahead.
        return QDateTime(until.date, until.time, Qt::UTC).toLocalTime();
    case RecurrenceUntil::Kind::date:
        return QDateTime(until.date, start.toLocalTime().time());
    case RecurrenceUntil::Kind::floating:
        return QDateTime(until.date, until.time);
    }
    return {};
}

// The controls share the width left by the label equally. A hidden control takes no room, so the
// end type fills its row when the end value is hidden.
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

// Also names units the dialog does not offer, since a loaded rule may use them. Weekly with
// interval 1 gives "Week", with 2 "Weeks"; problemOf() passes 1 to get the singular.
QString frequencyUnitLabel(RecurrenceFrequency frequency, int interval)
{
    QString unit;
    switch (frequency) {
    case RecurrenceFrequency::secondly: unit = QStringLiteral("Second"); break;
    case RecurrenceFrequency::minutely: unit = QStringLiteral("Minute"); break;
    case RecurrenceFrequency::hourly: unit = QStringLiteral("Hour"); break;
    case RecurrenceFrequency::daily: unit = QStringLiteral("Day"); break;
    case RecurrenceFrequency::weekly: unit = QStringLiteral("Week"); break;
    case RecurrenceFrequency::monthly: unit = QStringLiteral("Month"); break;
    case RecurrenceFrequency::yearly: unit = QStringLiteral("Year"); break;
    }
    return interval >= 2 ? unit + QLatin1Char('s') : unit;
}

QString ordinalLabel(int n)
{
    switch (n) {
    case 1: return QStringLiteral("1st");
    case 2: return QStringLiteral("2nd");
    case 3: return QStringLiteral("3rd");
    default: return QString::number(n) + QStringLiteral("th");
    }
}

// For a start on Thursday 14 March, the date form gives "14th" monthly and "Mar 14th" yearly; the
// weekday form gives "2nd Thu" and "Mar 2nd Thu", as the 14th is the second Thursday.
QString nthWeekdayLabel(CalendarOnType type, RecurrenceFrequency frequency, const QDateTime &start)
{
    QString label;
    if (frequency == RecurrenceFrequency::yearly)
        label = formatDatePattern(start, QStringLiteral("MMM")) + QLatin1Char(' ');
    if (type == CalendarOnType::date)
        return label + ordinalLabel(start.date().day());
    return label + ordinalLabel(weekdayOrdinalInMonth(start.date())) + QLatin1Char(' ')
        + formatDatePattern(start, QStringLiteral("EEE"));
}

// The end date wins if a rule carries both ends; refresh() and applyCustomRecurrence() use the
// same order.
CalendarEndType endTypeOf(const RecurrenceRule &rule)
{
    if (rule.until)
        return CalendarEndType::date;
    if (rule.count)
        return CalendarEndType::after;
    return CalendarEndType::never;
}

// The form is not stored but read from the weekdays, so onMonthlyOnSelected() has to clear
// byWeekDays for the date form to show.
CalendarOnType monthlyOnTypeOf(const RecurrenceRule &rule)
{
    return rule.byWeekDays.isEmpty() ? CalendarOnType::date : CalendarOnType::weekday;
}

// Creates the boxes and toggles without values; refresh() supplies their texts, popups and styles.
// Without a rule to edit, the dialog starts from a daily one.
CustomRecurrenceDialog::CustomRecurrenceDialog(QDateTime start, std::optional<RecurrenceRule> recurrence,
                                               std::function<void(const RecurrenceRule &)> onApply, QWidget *parent)
    : QWidget(parent)
    , m_start(std::move(start))
    , m_rule(recurrence.value_or(RecurrenceRule{}))
    , m_onApply(std::move(onApply))
{
    if (!recurrence) {
        m_rule = RecurrenceRule{};
        m_rule.frequency = RecurrenceFrequency::daily;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = editorDialogHeader(QStringLiteral("Custom recurrence"), [this] { closeDialog(); },
                                  [this] { applyCustomRecurrence(); });
    column->addWidget(m_header);
    column->addWidget(editorDivider());

    const EditorDialogBody body = editorDialogBody(this);
    m_body = body.area;
    QWidget *content = body.content;
    QVBoxLayout *rows = body.rows;

    m_interval = new ChoiceBox;
    m_frequency = new ChoiceBox;
    rows->addWidget(row(editorRowLabel(QStringLiteral("Every")), {m_interval, m_frequency}, this));

    // Weekly: the label above the seven weekday toggles.
    m_weeklyRow = new QWidget;
    auto *weekly = new QVBoxLayout(m_weeklyRow);
    weekly->setContentsMargins(0, 0, 0, 0);
    styleSpacing(this, weekly, 8);
    weekly->addWidget(editorRowLabel(QStringLiteral("On")));
    auto *toggles = new QHBoxLayout;
    toggles->setContentsMargins(0, 0, 0, 0);
    styleSpacing(this, toggles, 8);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        auto *toggle = new QuorinButton(QuorinButtonStyle{}, QuorinButtonAnimationType::scaleAndOpacity);
        toggle->setObjectName(QLatin1String(kWeekdayLabels[weekday - 1]));
        toggle->onTap = [this, weekday] { toggleRuleWeekday(weekday); };
        toggles->addWidget(toggle, 1);
        m_weekdays << toggle;
    }
    weekly->addLayout(toggles);
    rows->addWidget(m_weeklyRow);

    m_monthlyOn = new ChoiceBox;
    m_monthlyRow = row(editorRowLabel(QStringLiteral("On")), {m_monthlyOn}, this);
    rows->addWidget(m_monthlyRow);

    m_endType = new ChoiceBox;
    m_endValue = new ChoiceBox;
    rows->addWidget(row(editorRowLabel(QStringLiteral("Ends")), {m_endType, m_endValue}, this));

    m_error = new TextLabel(TextSpan(), [] { return bodySmallTextStyle(); }, ThemeColor(&schemeAccentColor),
                            Qt::AlignLeft);
    m_error->hide();
    rows->addWidget(m_error);
    rows->addStretch(1);
    m_body->setWidget(content);
    // The scroll area turns its widget's fill on; the dialog's own fill shows through.
    content->setAutoFillBackground(false);
    column->addWidget(m_body, 1);

    // The constructor reaches refresh() through this call alone. It has to come last, because
    // refresh() uses the boxes, rows and all seven toggles created above.
    onStyleChanged(this, [this] { refresh(); });
}

QuorinButton *CustomRecurrenceDialog::closeButton() const
{
    return qobject_cast<QuorinButton *>(m_header->leadingWidgets().value(0));
}

QuorinButton *CustomRecurrenceDialog::applyButton() const
{
    return qobject_cast<QuorinButton *>(m_header->trailingWidgets().value(0));
}

// isHidden() asks about the label's own state, so the text is found even while the dialog is not
// on screen; isVisible() would also need its parents to be shown.
QString CustomRecurrenceDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void CustomRecurrenceDialog::setRule(RecurrenceRule rule)
{
    m_rule = std::move(rule);
    m_error->hide();
    refresh();
}

void CustomRecurrenceDialog::onIntervalSelected(int interval)
{
    RecurrenceRule next = m_rule;
    next.interval = interval;
    setRule(std::move(next));
}

void CustomRecurrenceDialog::onFrequencySelected(RecurrenceFrequency frequency)
{
    // A new unit starts a fresh rule: interval, end and every BY part are dropped.
    const QDate day = m_start.date();
    RecurrenceRule next;
    next.frequency = frequency;
    // The BY parts are seeded from the start: for Thursday 14 March, weekly gets weekday 4,
    // monthly day 14, and yearly month 3 with day 14. Daily needs none.
    switch (frequency) {
    case RecurrenceFrequency::weekly:
        next.byWeekDays = {RecurrenceWeekDay{day.dayOfWeek(), std::nullopt}};
        break;
    case RecurrenceFrequency::monthly:
        next.byMonthDays = {day.day()};
        break;
    case RecurrenceFrequency::yearly:
        next.byMonths = {day.month()};
        next.byMonthDays = {day.day()};
        break;
    default:
        break;
    }
    setRule(std::move(next));
}

// Compares the weekday alone, so one tap removes, say, a first and a third Monday together. An
// added day has no ordinal and stands for every such weekday. Switching the last day off leaves
// the list empty; problemOf() judges that rule on confirmation.
void CustomRecurrenceDialog::toggleRuleWeekday(int weekday)
{
    const auto sameDay = [weekday](const RecurrenceWeekDay &day) { return day.weekday == weekday; };
    if (std::any_of(m_rule.byWeekDays.begin(), m_rule.byWeekDays.end(), sameDay))
        m_rule.byWeekDays.removeIf(sameDay);
    else
        m_rule.byWeekDays << RecurrenceWeekDay{weekday, std::nullopt};
    m_error->hide();
    refresh();
}

// Fills one list and clears the other, since a rule with both would ask for days that meet both
// conditions. byMonths is untouched, so a yearly rule keeps its month. For Thursday 14 March the
// weekday form stores weekday 4 with ordinal 2.
void CustomRecurrenceDialog::onMonthlyOnSelected(CalendarOnType type)
{
    const QDate day = m_start.date();
    RecurrenceRule next = m_rule;
    if (type == CalendarOnType::date) {
        next.byMonthDays = {day.day()};
        next.byWeekDays.clear();
    } else {
        next.byWeekDays = {RecurrenceWeekDay{day.dayOfWeek(), weekdayOrdinalInMonth(day)}};
        next.byMonthDays.clear();
    }
    setRule(std::move(next));
}

// Setting one end clears the other. A new end starts at one occurrence or at the start itself, and
// onCountSelected() or onUntilSelected() then replaces that value.
void CustomRecurrenceDialog::onEndTypeSelected(CalendarEndType type)
{
    RecurrenceRule next = m_rule;
    switch (type) {
    case CalendarEndType::never:
        next.count.reset();
        next.until.reset();
        break;
    case CalendarEndType::after:
        next.count = 1;
        next.until.reset();
        break;
    case CalendarEndType::date:
        next.until = RecurrenceUntil::fromInstant(m_start);
        next.count.reset();
        break;
    }
    setRule(std::move(next));
}

void CustomRecurrenceDialog::onUntilSelected(const QDateTime &until)
{
    RecurrenceRule next = m_rule;
    next.until = RecurrenceUntil::fromInstant(until);
    next.count.reset();
    setRule(std::move(next));
}

void CustomRecurrenceDialog::onCountSelected(int count)
{
    RecurrenceRule next = m_rule;
    next.count = count;
    next.until.reset();
    setRule(std::move(next));
}

// Returns an empty text for a rule that can be applied. The range checks come first because they
// can name the exact problem; an unset interval, count or end passes them.
QString CustomRecurrenceDialog::problemOf(const RecurrenceRule &rule) const
{
    if (rule.interval && *rule.interval < 1)
        return QStringLiteral("Repeat at least every 1 %1.").arg(frequencyUnitLabel(rule.frequency, 1).toLower());
    if (rule.count && *rule.count < 1)
        return QStringLiteral("Repeat at least 1 time.");
    if (rule.until) {
        // A plain date is compared by day, so an end on the start's own local day passes. The
        // other kinds are compared as moments, and since the test is strict, an end equal to the
        // start passes too.
        const bool beforeStart = rule.until->kind == RecurrenceUntil::Kind::date
            ? rule.until->date < m_start.toLocalTime().date()
            : untilAsLocal(*rule.until, m_start) < m_start;
        if (beforeStart)
            return QStringLiteral("The end date is before the start.");
    }
    // A rule the iterator rejects with RecurrenceError gets the same message as one that yields
    // nothing. Asking for a single occurrence is enough, and keeps a rule without an end from
    // looping here.
    try {
        RecurrenceIterator occurrences(rule, m_start);
        if (occurrences.next())
            return {};
    } catch (const RecurrenceError &) {
    }
    return QStringLiteral("This repetition has no occurrences.");
}

// Works on a copy, so m_rule stays as edited when the check fails and the user can correct it.
bool CustomRecurrenceDialog::applyCustomRecurrence()
{
    RecurrenceRule rule = m_rule;
    // A rule may not carry both ends; the dialog shows (and so keeps) the end date.
    if (rule.until)
        rule.count.reset();
    const QString problem = problemOf(rule);
    if (!problem.isEmpty()) {
        m_error->setSpan(TextSpan::plain(problem));
        m_error->show();
        return false;
    }
    m_error->hide();
    // The callback runs while the dialog is still open. Closing comes last and no member is read
    // after it, since it may end this object's life.
    if (m_onApply)
        m_onApply(rule);
    closeDialogOf(this);
    return true;
}

void CustomRecurrenceDialog::closeDialog()
{
    closeDialogOf(this);
}

void CustomRecurrenceDialog::refresh()
{
    const int interval = m_rule.interval.value_or(1);
    m_interval->setText(QString::number(interval));
    // The callback holds a QPointer instead of `this`: the choice is reported after the popup has
    // closed, and if the dialog is gone by then, nothing happens.
    m_interval->setOptions(
        numbers(), interval, [](const QVariant &n) { return QString::number(n.toInt()); },
        [self = QPointer(this)](const QVariant &n) {
            if (self)
                self->onIntervalSelected(n.toInt());
        },
        240);

    m_frequency->setText(frequencyUnitLabel(m_rule.frequency, interval));
    // A loaded hourly rule shows "Hour" in the box but has no entry in this list. Enums travel
    // through QVariant as int and are cast back in the callbacks.
    const QList<QVariant> units{int(RecurrenceFrequency::daily), int(RecurrenceFrequency::weekly),
                                int(RecurrenceFrequency::monthly), int(RecurrenceFrequency::yearly)};
    m_frequency->setOptions(
        units, int(m_rule.frequency),
        [interval](const QVariant &unit) { return frequencyUnitLabel(RecurrenceFrequency(unit.toInt()), interval); },
        [self = QPointer(this)](const QVariant &unit) {
            if (self)
                self->onFrequencySelected(RecurrenceFrequency(unit.toInt()));
        });

    m_weeklyRow->setVisible(m_rule.frequency == RecurrenceFrequency::weekly);
    for (int weekday = 1; weekday <= 7; ++weekday) {
        // Ordinals are ignored, as in toggleRuleWeekday(), so a tap on a lit toggle clears it.
        const bool on = std::any_of(m_rule.byWeekDays.begin(), m_rule.byWeekDays.end(),
                                    [weekday](const RecurrenceWeekDay &day) { return day.weekday == weekday; });
        QuorinButtonStyle look;
        look.height = 28;
        look.borderRadius = 6;
        look.cursor = Qt::PointingHandCursor;
        if (on) {
            look.backgroundColor = ThemeColor(&currentPrimaryColor);
            look.selectedColor = ThemeColor(&currentPrimaryColor);
        }
        else {
            look.borderTop = ButtonBorder{ThemeColor(&themeOutlineVariantColor, 0.3), 1};
        }
        QuorinButton *toggle = m_weekdays[weekday - 1];
        toggle->setStyle(look);
        toggle->setSelected(on);
        auto *label = new TextLabel(QLatin1String(kWeekdayLabels[weekday - 1]), [] { return labelSmallTextStyle(); },
                                    on ? ThemeColor(&themeOnPrimaryColor) : ThemeColor(&themeOutlineVariantColor));
        label->setAlignment(Qt::AlignCenter);
        toggle->setChild(label);
    }

    const bool byMonth = m_rule.frequency == RecurrenceFrequency::monthly
        || m_rule.frequency == RecurrenceFrequency::yearly;
    m_monthlyRow->setVisible(byMonth);
    // The rule decides only the form; the day, weekday and month in the label come from the start.
    const CalendarOnType onType = monthlyOnTypeOf(m_rule);
    const RecurrenceFrequency frequency = m_rule.frequency;
    const QDateTime start = m_start;
    m_monthlyOn->setText(nthWeekdayLabel(onType, frequency, start));
    m_monthlyOn->setOptions(
        {int(CalendarOnType::date), int(CalendarOnType::weekday)}, int(onType),
        [frequency, start](const QVariant &type) { return nthWeekdayLabel(CalendarOnType(type.toInt()), frequency, start); },
        [self = QPointer(this)](const QVariant &type) {
            if (self)
                self->onMonthlyOnSelected(CalendarOnType(type.toInt()));
        });

    const CalendarEndType endType = endTypeOf(m_rule);
    m_endType->setText(calendarEndLabel(endType));
    m_endType->setOptions(
        {int(CalendarEndType::never), int(CalendarEndType::after), int(CalendarEndType::date)}, int(endType),
        [](const QVariant &type) { return calendarEndLabel(CalendarEndType(type.toInt())); },
        [self = QPointer(this)](const QVariant &type) {
            if (self)
                self->onEndTypeSelected(CalendarEndType(type.toInt()));
        });

    m_endValue->setVisible(m_rule.until || m_rule.count);
    if (m_rule.until) {
        const QDateTime until = untilAsLocal(*m_rule.until, m_start);
        m_endValue->setText(until.toString(QStringLiteral("yyyy/MM/dd")));
        // The picker opens at the end date of this refresh; a pick returns through
        // onUntilSelected(), which refreshes again. The height, 300, comes before the width, 296.
        m_endValue->setPopup(
            [self = QPointer(this), until]() -> QWidget * {
                return new DatePickerField(until, std::nullopt, DateTimePickerMode::date,
                                           [self](const QDateTime &picked) {
                                               if (self)
                                                   self->onUntilSelected(picked);
                                           });
            },
            300, 296);
    } else if (m_rule.count) {
        const int count = *m_rule.count;
        m_endValue->setText(timesLabel(count));
        // Passing no width returns the popup to the box's width after the date picker's 296.
        m_endValue->setOptions(
            numbers(), count, [](const QVariant &n) { return timesLabel(n.toInt()); },
            [self = QPointer(this)](const QVariant &n) {
                if (self)
                    self->onCountSelected(n.toInt());
            },
            240);
    }
}

// The lambda keeps copies of all three arguments, so it stays valid even if the dialog is built
// after this function returns.
ModalDialogRoute *showCustomRecurrenceDialog(const QDateTime &start, const std::optional<RecurrenceRule> &recurrence,
                                             std::function<void(const RecurrenceRule &)> onApply)
{
    AppDialogOptions options;
    options.size = QSizeF(CustomRecurrenceDialog::kWidth, CustomRecurrenceDialog::kHeight);
    return showAppDialog([=] { return new CustomRecurrenceDialog(start, recurrence, onApply); }, options);
}

} // namespace quorin::calendar_editor
