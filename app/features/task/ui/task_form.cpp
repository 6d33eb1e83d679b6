/*
 * Turns typed text, dates, a colour and a repeat rule into a TaskEntity and hands it to the task
 * actions. The members hold the choices; a setter changes them and calls refresh(), which rebuilds
 * the row of chips from scratch, and the chips call the setters back. Saving has two stages:
 * save() starts a short timer, then storeNow() takes a draft() and starts the coroutine that
 * stores it. Closing, resetting and destroying the form first deal with a save still waiting.
 * Popups, dialogs and the store can outlast the form, so their callbacks hold a QPointer to it.
 */
#include "app/features/task/ui/task_form.h"

#include "app/core/colors.h"
#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_form_chips.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/ui/app_icons.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/date_time_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_input_ops.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorin::task {

namespace {

constexpr double kPadding = 12;
// In unscaled units; paintEvent() runs it through ui::px().
constexpr double kRadius = 8;

// Converts to local time before taking the date, so the result is the user's calendar day: 1 May
// 23:30 UTC in a zone two hours ahead gives 2 May 00:00 local.
QDateTime dayStart(const QDateTime &d)
{
    return QDateTime(d.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

// The date compared with is a marker for the top of the list, not a day a task should start on.
bool isTopOfList(const std::optional<QDateTime> &date)
{
    return date && date->toLocalTime() == overdueSectionDate();
}

// A coroutine that takes its arguments by value, so the task and options live in its own frame
// until createTask() finishes, even if the form is gone by then.
QCoro::Task<> createFromForm(TaskActions actions, CalendarTaskEditSourceType source, TaskEntity task,
                             CreateTaskOptions options)
{
    co_await actions.createTask(source, TabType::task, std::move(task), std::move(options));
}

} // namespace

// Each unit subtracts what the larger ones already took. For 93900 seconds: days is 1, wholeHours
// 26 leaves 2 hours, and 1565 minutes less 1560 leaves 5, giving "1d 2h 5m". Zero units are left
// out and seconds below a full minute are dropped.
QString taskDurationText(const std::optional<QDateTime> &start, const std::optional<QDateTime> &end)
{
    if (!start || !end)
        return QString();
    const qint64 seconds = start->secsTo(*end);
    const qint64 days = seconds / 86400;
    const qint64 wholeHours = seconds / 3600;
    const qint64 hours = wholeHours - 24 * days;
    const qint64 minutes = seconds / 60 - 60 * wholeHours;
    QStringList parts;
    if (days != 0)
        parts << QString::number(days) + u'd';
    if (hours != 0)
        parts << QString::number(hours) + u'h';
    if (minutes != 0)
        parts << QString::number(minutes) + u'm';
    return parts.join(u' ');
}

// Adds the minutes as seconds to the full hour because a QTime with minute 60 would be invalid.
// Late in the evening the result leaves the given day: at 23:50 the minutes come to 60 and the
// start is 00:00 of the next day.
QDateTime nextQuarterHourOn(QDate day, const QDateTime &now)
{
    const QTime time = now.toLocalTime().time();
    const QDateTime hour(day, QTime(time.hour(), 0), Qt::LocalTime);
    // 60 rolls into the next hour.
    return hour.addSecs(qint64(time.minute() / 15 * 15 + 15) * 60);
}

TaskForm::TaskForm(state::ProviderContainer &providers, std::optional<QDateTime> date, std::optional<QColor> colour,
                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_presetColor(std::move(colour)), m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    ui::styleMargins(this, column, QMarginsF(kPadding, kPadding, kPadding, kPadding));
    ui::styleSpacing(this, column, 6);
    auto *title = new TaskTextField(QStringLiteral("Task title"), true, this);
    // Enter in the title saves, beside the Ctrl+Enter of the form's keys.
    title->onGo = [this] { save(); };
    m_title = title;
    m_title->setObjectName(QStringLiteral("title"));
    m_description = new TaskTextField(QStringLiteral("Description"), false, this);
    m_description->setObjectName(QStringLiteral("description"));
    m_controls = new TaskChipRow(this);
    m_controls->setObjectName(QStringLiteral("controls"));
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addWidget(m_controls);
    connect(m_title, &QTextEdit::textChanged, this, [this] { update(); });
    connect(m_description, &QTextEdit::textChanged, this, [this] { update(); });

    // The handler passes on the router's whole set of held keys, not the single event, because
    // handleKeys() decides by combinations.
    auto *scope = new ui::TabKeyEventScope(this);
    scope->whileEditing = true;
    scope->tab = int(TabType::task);
    scope->onKeyDown = [this](const ui::KeyEventInfo &) {
        return handleKeys(ui::KeyRouter::instance().pressedKeys(), false);
    };
    ui::onStyleChanged(this, [this] { update(); });
    // Has to come last: it clears both text fields and fills the chip row, so all three must
    // exist.
    resetTaskFormDefaults(date);
}

// The text fields are child widgets and are deleted only after this body, so draft() can still
// read them. This path starts the store without tying it to the form and without calling
// m_onClose, since the form is already going away.
TaskForm::~TaskForm()
{
    // A save the user asked for is stored even when the form goes before its timer.
    if (m_pendingSave) {
        cancelPendingSave();
        if (const std::optional<Draft> pending = draft()) {
            CreateTaskOptions options;
            options.slotStart = taskDisplayStart(pending->task);
            options.slotEnd = taskDisplayEnd(pending->task);
            startTask(createFromForm(TaskActions(m_providers),
                                     pending->atTop ? CalendarTaskEditSourceType::addTaskTop
                                                    : CalendarTaskEditSourceType::addTaskOnDate,
                                     pending->task, options),
                      "the task form's save");
        }
    }
}

// A clock from the provider takes precedence over the system time. The default day, the "Set time"
// start and createdAt all come from here, so they agree with each other.
QDateTime TaskForm::now() const
{
    const TaskScreenClock clock = m_providers.read(taskScreenClockProvider);
    return clock ? clock() : QDateTime::currentDateTime();
}

// Falls back to 60 minutes both when there is no settings reader and when the user has set no
// duration.
qint64 TaskForm::defaultDurationMinutes() const
{
    const TaskUserSettingsReader settings = m_providers.read(taskUserSettingsProvider);
    const std::optional<qint64> minutes = settings ? settings().taskDefaultDurationInMinutes : std::nullopt;
    return minutes.value_or(60);
}

// The waiting save has to go out before the rest runs, because draft() reads the same fields and
// members that are overwritten below.
void TaskForm::resetTaskFormDefaults(std::optional<QDateTime> date)
{
    // The host resets the form for another date: a save still waiting is stored first,
    // without closing the form it now shows again.
    if (m_pendingSave)
        storeNow(false);
    const TaskUserSettingsReader read = m_providers.read(taskUserSettingsProvider);
    const TaskUserSettings settings = read ? read() : TaskUserSettings();
    // No date and the marker date both mean the top of the list. The marker is then dropped, so
    // m_start becomes today and not a day in the year 1000.
    m_atTop = !date || isTopOfList(date);
    if (isTopOfList(date))
        date.reset();
    // The colour is picked in order: a valid preset from the host, the user's setting, then the
    // fixed red.
    if (m_presetColor && m_presetColor->isValid()) {
        m_color = *m_presetColor;
    } else {
        // Set before the setting is parsed, so a missing setting or a text that hexToColor()
        // rejects with an Error leaves this colour in place.
        m_color = QColor(0xF4, 0x43, 0x36);
        if (settings.taskColorHex) {
            try {
                m_color = hexToColor(*settings.taskColorHex);
            } catch (const Error &) {
            }
        }
    }
    m_start = dayStart(date ? *date : now());
    m_end.reset();
    m_isAllDay = true;
    m_rule.reset();
    m_reminders.clear();
    // The form starts as an all-day task, so the all-day default applies. A type that has no
    // offset in minutes adds no reminder.
    if (settings.defaultAllDayTaskReminderType) {
        if (const std::optional<int> minutes = reminderOffsetMinutes(*settings.defaultAllDayTaskReminderType))
            m_reminders.append(TaskReminder{QStringLiteral("push"), qint64(*minutes)});
    }
    ui::clearTextController(m_title);
    ui::clearTextController(m_description);
    refresh();
    // The focus is set from a timer, by which time the field may have been deleted, hence the
    // guard.
    QPointer<QTextEdit> title(m_title);
    ui::UiClock::instance().singleShot(0, this, [title] {
        if (title)
            title->setFocus(Qt::OtherFocusReason);
    });
}

QString TaskForm::title() const
{
    return m_title->toPlainText();
}

QString TaskForm::description() const
{
    return m_description->toPlainText();
}

QWidget *TaskForm::controls() const
{
    return m_controls;
}

// Leaves m_presetColor alone, so the next reset goes back to the host's colour if there is a valid
// one.
void TaskForm::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

// For a timed task the time of day in the picked value becomes the new start and the end moves
// along: 10:00 to 11:30 with 14:00 picked becomes 14:00 to 15:30. Otherwise the time of day is
// discarded and the task starts at local midnight.
void TaskForm::pickDate(const QDateTime &picked)
{
    if (!m_isAllDay && m_start && m_end) {
        const qint64 length = m_start->msecsTo(*m_end);
        m_start = picked;
        m_end = picked.addMSecs(length);
    } else {
        m_start = dayStart(picked);
        m_end.reset();
    }
    refresh();
}

// Goes back to all-day as well, since a time has no meaning without a day. After the refresh the
// row offers only the colour and "Set date".
void TaskForm::clearDate()
{
    m_start.reset();
    m_end.reset();
    m_isAllDay = true;
    refresh();
}

// Works without a date too, by taking today. With a start on 5 May, the clock at 10:52 and a
// default of 60 minutes, the task runs from 11:00 to 12:00 on 5 May.
void TaskForm::setTime()
{
    const QDateTime current = now();
    const QDate day = m_start ? m_start->toLocalTime().date() : current.toLocalTime().date();
    m_start = nextQuarterHourOn(day, current);
    m_end = m_start->addSecs(defaultDurationMinutes() * 60);
    m_isAllDay = false;
    refresh();
}

// Keeps the day and drops only the time: a start of 5 May 14:00 becomes 5 May 00:00.
void TaskForm::clearTime()
{
    m_end.reset();
    m_isAllDay = true;
    if (m_start)
        m_start = dayStart(*m_start);
    refresh();
}

// The picked end wins over the start. With a start of 14:00, an end of 13:00 and a default of 60
// minutes, the start moves back to 12:00. An end equal to the start is accepted and moves nothing.
void TaskForm::pickEnd(const QDateTime &picked)
{
    m_end = picked;
    if (m_start && *m_start > picked)
        m_start = picked.addSecs(-defaultDurationMinutes() * 60);
    refresh();
}

// The preset rules are derived from the start, so without one there is nothing to build. The
// custom option leaves the present rule as it is until the dialog reports a choice.
void TaskForm::chooseRepeat(RecurrenceOptionType option)
{
    if (!m_start)
        return;
    switch (option) {
    case RecurrenceOptionType::doesNotRepeat: setRule(std::nullopt); return;
    case RecurrenceOptionType::custom: openCustomRecurrence(); return;
    default: setRule(recurrenceRuleForOption(option, *m_start)); return;
    }
}

void TaskForm::setRule(std::optional<RecurrenceRule> rule)
{
    m_rule = std::move(rule);
    refresh();
}

void TaskForm::openCustomRecurrence()
{
    if (!m_start)
        return;
    // Start and rule are copied now, so the dialog opens with the values from the moment of the
    // request even if the form changes or goes before the timer runs.
    const QDateTime start = *m_start;
    const std::optional<RecurrenceRule> rule = m_rule;
    QPointer<TaskForm> self(this);
    // After the frame: the option list that asked for it closes first.
    ui::UiClock::instance().singleShot(0, this, [self, start, rule] {
        calendar_editor::showCustomRecurrenceDialog(start, rule, [self](const RecurrenceRule &chosen) {
            if (self)
                self->setRule(chosen);
        });
    });
}

// Beyond Escape alone, a match needs exactly two keys, and the second one is not checked:
// Ctrl+Enter and Shift+Enter both save, while Ctrl+Shift+Enter is three keys and is left
// unhandled. The return value says whether the keys belong to the form, also when queryOnly
// suppresses the action.
bool TaskForm::handleKeys(const QSet<ui::LogicalKey> &pressed, bool queryOnly)
{
    if (pressed.size() == 1 && pressed.contains(ui::LogicalKey::escape)) {
        if (!queryOnly)
            close();
        return true;
    }
    // Escape is left out of the count, so Ctrl+Enter pressed while Escape is still held is
    // recognised as a save.
    QSet<ui::LogicalKey> others = pressed;
    others.remove(ui::LogicalKey::escape);
    if (others.size() != 2)
        return false;
    // Qt::Key_Enter is the Enter of the number pad, which Qt reports as a different key from the
    // main Return, so both are tested.
    if (others.contains(ui::LogicalKey::enter) || others.contains(ui::logicalKeyFromQt(Qt::Key_Enter))) {
        if (!queryOnly)
            save();
        return true;
    }
    // The combination counts as handled even when neither field has the focus; then nothing moves.
    if (others.contains(ui::LogicalKey::tab)) {
        if (!queryOnly) {
            if (m_title->hasFocus())
                m_description->setFocus(Qt::TabFocusReason);
            else if (m_description->hasFocus())
                m_title->setFocus(Qt::BacktabFocusReason);
        }
        return true;
    }
    return false;
}

// m_pendingSave is the context object of the timer as well as the sign that a save is waiting;
// deleting it calls the save off. Replacing it on a repeated call restarts the 50 ms, so two quick
// presses store one task.
void TaskForm::save()
{
    if (title().isEmpty())
        return;
    cancelPendingSave();
    m_pendingSave = new QObject(this);
    ui::UiClock::instance().singleShot(50, m_pendingSave, [this] { storeNow(true); });
}

// Deletes at once and not through deleteLater(), so hasPendingSave() is already false on return.
// Without a waiting save it does nothing.
void TaskForm::cancelPendingSave()
{
    if (m_pendingSave)
        delete m_pendingSave.data();
    m_pendingSave = nullptr;
}

void TaskForm::close()
{
    // Escape right after the save keys still stores the task; the close follows the save.
    if (m_pendingSave) {
        // m_onClose is not called here: storeNow(true) calls it when the store has finished.
        storeNow(true);
        return;
    }
    if (m_onClose)
        m_onClose();
}

// Builds the task from the present fields without changing the form; an empty title gives none. A
// new id is made on each call, so two drafts of the same text are two tasks. Both callers
// therefore cancel the waiting save before they ask for a draft.
std::optional<TaskForm::Draft> TaskForm::draft() const
{
    if (title().isEmpty())
        return std::nullopt;
    TaskEntity task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const TaskSessionReader session = m_providers.read(taskSessionProvider);
    if (session)
        task.ownerId = session().userId;
    task.title = title();
    task.description = description();
    if (m_start) {
        task.startAt = *m_start;
        // An all-day task, or one without an end, runs to the start of the next calendar day.
        task.endAt = (m_isAllDay || !m_end) ? m_start->toLocalTime().addDays(1) : *m_end;
    }
    task.isAllDay = m_isAllDay;
    task.rrule = m_rule;
    // With a rule and a start this is where the series ends. Otherwise it is the task's own end,
    // such as 15:00 for 14:00 to 15:00, or the far date for a task without m_end.
    if (m_rule && m_start)
        task.recurrenceEndAt = taskRecurrenceEndAt(*m_rule, *m_start);
    else
        task.recurrenceEndAt = m_end.value_or(taskSeriesWithoutEnd());
    // The lists that start empty are set to empty lists and not left as null pointers.
    task.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    task.reminders = std::make_shared<const QList<TaskReminder>>(m_reminders);
    task.backgroundColor = m_color;
    task.status = TaskStatus::none;
    task.createdAt = now();
    // Its dates are real dates set here: signed out, the demonstration tasks' date offset
    // must not move them (a task made for today would show well over a year later).
    task.locallyChanged = true;
    return Draft{task, m_atTop};
}

// Cancelling the timer first keeps it from storing the same task a second time when close() or a
// reset got here before it.
void TaskForm::storeNow(bool closeAfter)
{
    cancelPendingSave();
    const std::optional<Draft> pending = draft();
    if (!pending)
        return;
    CreateTaskOptions options;
    // The slot is the range the task is displayed at, which the task helpers work out from the
    // finished draft.
    options.slotStart = taskDisplayStart(pending->task);
    options.slotEnd = taskDisplayEnd(pending->task);
    const CalendarTaskEditSourceType source =
        pending->atTop ? CalendarTaskEditSourceType::addTaskTop : CalendarTaskEditSourceType::addTaskOnDate;
    QPointer<TaskForm> self(this);
    startTask(this, createFromForm(TaskActions(m_providers), source, pending->task, options), "the task form's save",
              [self, closeAfter] {
                  // Runs after the store, when the form may already be deleted. Calling the host
                  // is the last step, because the host may delete the form in response.
                  if (closeAfter && self && self->m_onClose)
                      self->m_onClose();
              });
}

// The row depends on the state: without a start it offers "Set date"; a timed task shows start and
// duration chips, others "Set time"; repetition appears only with a start. Values captured by the
// chips stay current because each setter ends in a rebuild. The popups are anchored to buttons
// that the next rebuild removes, which is why the buttons are guarded too.
void TaskForm::refresh()
{
    QList<QWidget *> items;
    QPointer<TaskForm> self(this);

    ui::QuorinButtonStyle swatchStyle;
    swatchStyle.width = 20;
    swatchStyle.height = 20;
    swatchStyle.borderRadius = 5;
    swatchStyle.backgroundColor = ui::ThemeColor(m_color);
    // Same as the background, so hovering does not change the colour being shown.
    swatchStyle.hoverColor = ui::ThemeColor(m_color);
    swatchStyle.margin = QMarginsF(2, 2, 2, 2);
    swatchStyle.cursor = Qt::PointingHandCursor;
    auto *swatch = new ui::QuorinButton(swatchStyle, ui::QuorinButtonAnimationType::scaleAndOpacity);
    swatch->setObjectName(QStringLiteral("colorButton"));
    const QString colorName = taskColorName(m_color);
    if (!colorName.isEmpty())
        swatch->setOptions(tooltipTitled(colorName));
    QPointer<ui::QuorinButton> swatchGuard(swatch);
    swatch->onTap = [self, swatchGuard] {
        if (!self || !swatchGuard)
            return;
        showTaskColorPicker(swatchGuard, self->m_color, [self](const QColor &color) {
            if (self)
                self->setColor(color);
        });
    };
    items << swatch;

    // Works in two steps: the outer call fixes the date to show, and the function it returns
    // creates the picker only when the popup asks for its content.
    auto datePicker = [self](std::optional<QDateTime> value) {
        return [self, value]() -> QWidget * {
            return new ui::DatePickerField(value, std::nullopt, ui::DateTimePickerMode::date,
                                           [self](const QDateTime &picked) {
                                               if (self)
                                                   self->pickDate(picked);
                                           });
        };
    };

    if (!m_start) {
        ui::QuorinButton *setDate = iconButton(kCalendarIcon, QStringLiteral("Set date"),
                                               QStringLiteral("setDateButton"), {});
        QPointer<ui::QuorinButton> guard(setDate);
        setDate->onTap = [guard, datePicker] { openBelow(guard, 296, datePicker(std::nullopt)); };
        items << setDate;
    } else {
        ui::QuorinButton *date = chip(formatDayLabel(*m_start), QStringLiteral("dateChip"), {}, [self] {
            if (self)
                self->clearDate();
        });
        QPointer<ui::QuorinButton> dateGuard(date);
        const QDateTime start = *m_start;
        date->onTap = [dateGuard, datePicker, start] { openBelow(dateGuard, 296, datePicker(start)); };
        items << date;

        if (!m_isAllDay && m_end) {
            const QDateTime end = *m_end;
            // The clear button of this chip removes the time and keeps the day; removing the day
            // is up to the date chip.
            ui::QuorinButton *startChip = chip(formatShortTime(start), QStringLiteral("startChip"), {}, [self] {
                if (self)
                    self->clearTime();
            });
            QPointer<ui::QuorinButton> startGuard(startChip);
            startChip->onTap = [self, startGuard, start] {
                openBelow(startGuard, 240, [self, start]() -> QWidget * {
                    return new ui::DateTimePickerField(start, [self](const QDateTime &picked) {
                        if (self)
                            self->pickDate(picked);
                    });
                });
            };
            items << startChip;
            // Has no clear button. The chip shows a length, but a tap edits the end, and pickEnd()
            // moves the start if the two would cross.
            ui::QuorinButton *duration = chip(taskDurationText(start, end), QStringLiteral("durationChip"), {}, {});
            QPointer<ui::QuorinButton> durationGuard(duration);
            duration->onTap = [self, durationGuard, end] {
                openBelow(durationGuard, 240, [self, end]() -> QWidget * {
                    return new ui::DateTimePickerField(end, [self](const QDateTime &picked) {
                        if (self)
                            self->pickEnd(picked);
                    });
                });
            };
            items << duration;
        } else {
            items << iconButton(kClockIcon, QStringLiteral("Set time"), QStringLiteral("setTimeButton"), [self] {
                if (self)
                    self->setTime();
            });
        }

        // Shared by the button and the chip. It reads start and rule when tapped, so the list
        // marks the option in force at that moment.
        auto openRepeat = [self](QWidget *anchor) {
            if (!self || !self->m_start)
                return;
            const QDateTime start = *self->m_start;
            const RecurrenceOptionType current = currentRecurrenceOption(self->m_rule, start);
            openBelow(anchor, 284, [self, start, current]() -> QWidget * {
                return recurrenceOptionList(start, current, [self](RecurrenceOptionType option) {
                    if (self)
                        self->chooseRepeat(option);
                });
            });
        };
        if (!m_rule) {
            ui::QuorinButton *repeat = iconButton(kRepeatIcon, QStringLiteral("Repeat"),
                                                  QStringLiteral("repeatButton"), {});
            QPointer<ui::QuorinButton> guard(repeat);
            repeat->onTap = [guard, openRepeat] { openRepeat(guard); };
            items << repeat;
        } else {
            ui::QuorinButton *repeat = chip(repeatChooserLabel(m_rule, true, start), QStringLiteral("repeatChip"), {},
                                            [self] {
                                                if (self)
                                                    self->setRule(std::nullopt);
                                            });
            QPointer<ui::QuorinButton> guard(repeat);
            repeat->onTap = [guard, openRepeat] { openRepeat(guard); };
            items << repeat;
        }
    }
    // The old chips are hidden now and deleted later, so a rebuild may run from inside a tap on
    // one of them.
    m_controls->setItems(items);
    update();
}

void TaskForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::themeOutlineColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the rectangle is moved in by half its width of 1. At a
    // width of 100 the path runs from 0.5 to 99.5 and the line stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::px(kRadius), ui::px(kRadius));
}

} // namespace quorin::task
