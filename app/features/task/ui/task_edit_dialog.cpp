/*
 * Builds the "Create Task" panel and, on save, turns its fields into a new task that is handed to
 * TaskActions::createTask. The constructor settles dates, reminders and colour first, then builds
 * the fixed frame and lets refresh fill in the chips. From then on a chip or popup calls a method
 * that changes the members, and refresh rebuilds the chips from them, so the members are the
 * source of what is shown. Callbacks hold the panel through a QPointer because a popup or dialog
 * can outlive it. For an all-day task m_end is the last day, and save stores the day after.
 */
#include "app/features/task/ui/task_edit_dialog.h"

#include "app/core/colors.h"
#include "app/core/start_task.h"
#include "app/core/time/reminder_labels.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_session.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_form.h"
#include "app/features/task/ui/task_form_chips.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/ui/app_icons.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_clock.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUuid>
#include <QVBoxLayout>

namespace quorin::task {

namespace {

constexpr char32_t kCheckIcon = 59423;
constexpr char32_t kDescriptionIcon = 59438;
constexpr char32_t kBellIcon = 59563;

// Midnight of the local calendar day, the form in which all-day dates are kept here.
QDateTime dateOf(const QDateTime &d)
{
    return QDateTime(d.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
}

// Joins the local day of one value with the local clock time of another: 8 May and 3 May 10:15
// give 8 May 10:15. toggleAllDay uses it to bring clock times back.
QDateTime onDayAt(const QDateTime &day, const QDateTime &timeOf)
{
    return QDateTime(day.toLocalTime().date(), timeOf.toLocalTime().time(), Qt::LocalTime);
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    ui::onStyleChanged(line, [line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, ui::themeOutlineColor());
        line->setPalette(palette);
    });
    return line;
}

// A row with an icon in front of its content.
QWidget *iconRow(char32_t icon, QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(row, layout, 10);
    auto *view = new ui::IconView(icon, 18, ui::ThemeColor(&ui::secondaryTextColor));
    layout->addWidget(view, 0, Qt::AlignTop);
    // Adding the content to the layout makes the row its parent. refresh relies on that when it
    // hides the whole reminder line through m_reminderRow->parentWidget().
    layout->addWidget(content, 1);
    return row;
}

// The parameters are taken by value, so the coroutine keeps its own copies across the co_await and
// does not depend on the panel still being there.
QCoro::Task<> createFromPanel(TaskActions actions, CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                              CreateTaskOptions options)
{
    co_await actions.createTask(source, tab, std::move(task), std::move(options));
}

// Pops routes until the bottom one is on top, which removes the panel and whatever was opened over
// it. Without a host or any route it does nothing.
void closeRoutesAboveTheFirst()
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root)
        return;
    const QList<ui::Route *> routes = root->routes();
    if (routes.isEmpty())
        return;
    ui::Route *first = routes.first();
    root->popUntil([first](ui::Route *route) { return route == first; });
}

} // namespace

const QList<int> &TaskEditDialog::quickDurations()
{
    static const QList<int> minutes{15, 30, 45, 60, 75, 90, 120};
    return minutes;
}

// Minutes below an hour stand alone and full hours drop the minutes: 45 gives "45m", 60 gives "1h"
// and 90 gives "1h 30m".
QString TaskEditDialog::quickDurationLabel(int minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    QString text = QString::number(minutes / 60) + u'h';
    if (minutes % 60 != 0)
        text += u' ' + QString::number(minutes % 60) + u'm';
    return text;
}

TaskEditDialog::TaskEditDialog(state::ProviderContainer &providers, TaskEditDialogValues values, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_values(std::move(values))
{
    // Made once per panel, so saving the same panel twice hands over the same task id.
    m_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_titleHint = m_values.suggestedTitle && !m_values.suggestedTitle->isEmpty() ? *m_values.suggestedTitle
                                                                                 : QStringLiteral("Task title");
    m_isAllDay = m_values.isAllDay.value_or(false);

    // The start and end the panel opens on.
    const QDateTime current = now();
    m_start = m_values.start.isValid() ? m_values.start
                                       : nextQuarterHourOn(current.toLocalTime().date(), current);
    // Up to the conversion below, an all-day end is the day after the last day, which is why a
    // missing one is set a full day after the start.
    if (m_values.end)
        m_end = *m_values.end;
    else
        m_end = m_isAllDay ? m_start.addDays(1) : m_start.addSecs(defaultDurationMinutes() * 60);
    // The panel can open on one occurrence of a series; without an occurrence date it stays on the
    // start's own day.
    const QDateTime occurrence = m_values.occurrenceDate.isValid() ? dateOf(m_values.occurrenceDate) : dateOf(m_start);
    if (m_isAllDay) {
        // Calendar days, so a day of 23 or 25 hours stays one day.
        const qint64 days = m_start.toLocalTime().date().daysTo(m_end.toLocalTime().date());
        m_start = occurrence;
        m_end = occurrence.addDays(days);
        // Turns the day after into the last day. 3 May to 5 May opened for 10 May has days = 2, so
        // the end becomes 12 May and then 11 May. An end already on the start's day stays, as it
        // would otherwise fall before the start.
        if (m_end.date() != m_start.date())
            m_end = m_end.addDays(-1);
    } else {
        // Both move by the days from the start's date to the occurrence, keeping the length.
        const qint64 shift = m_start.toLocalTime().date().daysTo(occurrence.date());
        // 3 May 22:00 to 4 May 01:00 opened for 10 May has a shift of 7 and becomes 10 May 22:00
        // to 11 May 01:00.
        m_start = m_start.addDays(shift);
        m_end = m_end.addDays(shift);
    }
    // These copies keep the slot the panel opened on. save passes them on as slotStart and slotEnd
    // even when the user has moved the task since.
    m_openingStart = m_start;
    m_openingEnd = m_end;
    m_openingAllDay = m_isAllDay;
    m_lastTimedStart = m_start;
    m_lastTimedEnd = m_end;
    // Needs m_isAllDay to be settled, because all-day and timed tasks have separate default
    // reminders.
    m_reminders = defaultReminders(m_isAllDay);
    const TaskUserSettingsReader read = m_providers.read(taskUserSettingsProvider);
    const TaskUserSettings settings = read ? read() : TaskUserSettings();
    m_color = QColor(0xF4, 0x43, 0x36);
    if (settings.taskColorHex) {
        // A colour setting that hexToColor rejects with an Error leaves the default set above in
        // place.
        try {
            m_color = hexToColor(*settings.taskColorHex);
        } catch (const Error &) {
        }
    }

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuildHeader();
    if (m_values.switchControl)
        m_column->addWidget(m_values.switchControl);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    ui::styleQtWidget(m_scroll->verticalScrollBar());
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("body"));
    auto *body = new QVBoxLayout(m_body);
    ui::styleMargins(m_body, body, QMarginsF(16, 12, 16, 12));
    ui::styleSpacing(m_body, body, 10);

    m_title = new TaskTextField(m_titleHint, true, m_body, 2);
    m_title->setObjectName(QStringLiteral("title"));
    // Set before textChanged is connected further down, so the initial text does not reach
    // onTitleChanged. The description is filled the same way.
    m_title->setPlainText(m_values.title.value_or(QString()));
    m_titleCanSave = canSave();
    body->addWidget(m_title);
    body->addWidget(divider());

    m_description = new TaskTextField(QStringLiteral("Description"), false, m_body, 5);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setPlainText(m_values.description.value_or(QString()));
    body->addWidget(iconRow(kDescriptionIcon, m_description));
    body->addWidget(divider());

    m_dateBlock = new QWidget(m_body);
    m_dateBlock->setObjectName(QStringLiteral("dateBlock"));
    // The layout installs itself on m_dateBlock. refresh empties and refills it through
    // m_dateBlock->layout(), so it has to exist before the first refresh.
    new QVBoxLayout(m_dateBlock);
    m_dateBlock->layout()->setContentsMargins(0, 0, 0, 0);
    body->addWidget(iconRow(kCalendarIcon, m_dateBlock));
    body->addWidget(divider());
    m_reminderRow = new TaskChipRow(m_body);
    m_reminderRow->setObjectName(QStringLiteral("reminders"));
    QWidget *reminderLine = iconRow(kBellIcon, m_reminderRow);
    reminderLine->setObjectName(QStringLiteral("reminderLine"));
    body->addWidget(reminderLine);
    m_bottomRow = new TaskChipRow(m_body);
    m_bottomRow->setObjectName(QStringLiteral("bottomRow"));
    body->addWidget(m_bottomRow);
    body->addSpacing(ui::ipx(200));
    body->addStretch(1);
    m_scroll->setWidget(m_body);
    // QScrollArea::setWidget switches the widget's background filling on, so this has to come
    // after it.
    m_body->setAutoFillBackground(false);
    m_column->addWidget(m_scroll, 1);

    connect(m_title, &QTextEdit::textChanged, this, [this] {
        const QString text = title();
        // Two lines at first, no limit once there is text, one line after it is emptied.
        static_cast<TaskTextField *>(m_title)->setMaxLines(text.isEmpty() ? 1 : 0);
        if (m_values.onTitleChanged)
            m_values.onTitleChanged(text);
        // The header is rebuilt only when the answer flips, not on each keystroke. With a
        // suggested title canSave stays true and the header is left alone.
        if (canSave() != m_titleCanSave) {
            m_titleCanSave = canSave();
            rebuildHeader();
        }
    });
    connect(m_description, &QTextEdit::textChanged, this, [this] {
        if (m_values.onDescriptionChanged)
            m_values.onDescriptionChanged(description());
        update();
    });
    ui::onStyleChanged(this, [this] { update(); });
    refresh();
    // After the first frame: the title takes the focus and opening the dialog counts as
    // the user's task action.
    QPointer<QTextEdit> titleField(m_title);
    state::ProviderContainer *container = &m_providers;
    ui::UiClock::instance().singleShot(0, this, [titleField, container] {
        if (titleField)
            titleField->setFocus(Qt::OtherFocusReason);
        recordTaskUserAction(*container);
    });
}

// A press on the panel takes the focus from the title or the description, so typing ends there.
// Focus held by another widget is left alone, and the base class still gets the event.
void TaskEditDialog::mousePressEvent(QMouseEvent *event)
{
    if (QWidget *focus = QApplication::focusWidget(); focus && (focus == m_title || focus == m_description))
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

QString TaskEditDialog::title() const
{
    return m_title->toPlainText();
}

QString TaskEditDialog::description() const
{
    return m_description->toPlainText();
}

// A suggested title is enough, since save falls back on it. m_title is tested because the
// constructor calls rebuildHeader, and so this, before the title field exists.
bool TaskEditDialog::canSave() const
{
    return (m_values.suggestedTitle && !m_values.suggestedTitle->isEmpty()) || (m_title && !m_title->toPlainText().isEmpty());
}

// The provider's clock comes first and the system time is the fallback. The opening dates, "Set
// date" and createdAt all go through here, so they follow the same clock.
QDateTime TaskEditDialog::now() const
{
    const TaskScreenClock clock = m_providers.read(taskScreenClockProvider);
    return clock ? clock() : QDateTime::currentDateTime();
}

// 60 minutes apply both when there is no settings reader and when the user has set no duration.
qint64 TaskEditDialog::defaultDurationMinutes() const
{
    const TaskUserSettingsReader settings = m_providers.read(taskUserSettingsProvider);
    const std::optional<qint64> minutes = settings ? settings().taskDefaultDurationInMinutes : std::nullopt;
    return minutes.value_or(60);
}

// Gives one reminder or none: the list stays empty when the user has no default for this kind of
// task, or when the chosen option has no fixed minutes.
QList<TaskReminder> TaskEditDialog::defaultReminders(bool allDay) const
{
    const TaskUserSettingsReader read = m_providers.read(taskUserSettingsProvider);
    const TaskUserSettings settings = read ? read() : TaskUserSettings();
    const std::optional<TaskReminderOptionType> option =
        allDay ? settings.defaultAllDayTaskReminderType : settings.defaultTaskReminderType;
    QList<TaskReminder> reminders;
    if (option) {
        if (const std::optional<int> minutes = reminderOffsetMinutes(*option))
            reminders.append(TaskReminder{QStringLiteral("push"), qint64(*minutes)});
    }
    return reminders;
}

// The header takes its actions when it is constructed, so a change in whether saving is possible
// is shown by putting a new header in the old one's place.
void TaskEditDialog::rebuildHeader()
{
    ui::HeaderAction close;
    close.key = QStringLiteral("close");
    close.icon = kClearIcon;
    close.onTap = [] {
        if (ui::RootHost *root = ui::UiGlobals::rootHost())
            root->pop();
    };
    ui::QuorinButtonTooltip closeTip;
    closeTip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::escape}, QStringLiteral("Close"))};
    close.options = closeTip;
    ui::HeaderAction check;
    check.key = QStringLiteral("save");
    check.icon = kCheckIcon;
    // Without a title to save, the action is left without a handler.
    if (canSave()) {
        QPointer<TaskEditDialog> self(this);
        check.onTap = [self] {
            if (self)
                self->save();
        };
    }
    auto *header = new ui::PanelHeader(QStringLiteral("Create Task"), {close}, {check});
    header->setObjectName(QStringLiteral("header"));
    if (m_header) {
        // replaceWidget returns the old layout item, which now belongs to the caller, hence the
        // delete. The old header itself is not deleted with it: it is hidden at once and destroyed
        // when control is back in the event loop.
        delete m_column->replaceWidget(m_header, header);
        m_header->hide();
        m_header->deleteLater();
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
}

// Rebuilds the date block, the reminder chips and the bottom row from the members. Methods that
// change one of those members call this afterwards, because the chips copy their values when they
// are made and would otherwise show and pass on old ones.
void TaskEditDialog::refresh()
{
    QPointer<TaskEditDialog> self(this);
    // Wraps a method without arguments as a chip callback that does nothing once the panel is
    // gone.
    auto act = [self](void (TaskEditDialog::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    // Returns a factory rather than a widget, so a date field is created only when its popup
    // opens. It starts from the value the chip was built with.
    auto datePopup = [self](const QDateTime &value, bool forEnd) {
        return [self, value, forEnd]() -> QWidget * {
            return new ui::DatePickerField(value, std::nullopt, ui::DateTimePickerMode::date,
                                           [self, forEnd](const QDateTime &picked) {
                                               if (!self)
                                                   return;
                                               if (forEnd)
                                                   self->pickEnd(picked);
                                               else
                                                   self->pickStart(picked);
                                           });
        };
    };

    // The date block, rebuilt.
    QLayout *blockLayout = m_dateBlock->layout();
    // This often runs inside the tap handler of one of the chips being removed. They are therefore
    // hidden now and deleted later, as an immediate delete would destroy the chip while its
    // handler is still running. The layout items can go at once.
    while (QLayoutItem *item = blockLayout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // Without a date the block offers just "Set date"; the duration, all-day and repeat chips are
    // not built. Reminders and colour below remain available.
    if (m_noDate) {
        auto *row = new TaskChipRow;
        row->setItems({chip(QStringLiteral("Set date"), QStringLiteral("setDateButton"), act(&TaskEditDialog::setDate),
                            {})});
        blockLayout->addWidget(row);
        row->show();
    } else {
        auto *chips = new TaskChipRow;
        chips->setObjectName(QStringLiteral("dateChips"));
        QList<QWidget *> items;
        // Both the start date chip and the end date chip get clearDate as their fourth argument,
        // so either one removes the whole date, not just its own half.
        ui::QuorinButton *startDate =
            chip(formatDayLabel(m_start), QStringLiteral("startDateChip"), {}, act(&TaskEditDialog::clearDate));
        QPointer<ui::QuorinButton> startDateGuard(startDate);
        // Assigned after the chip is made, because the handler needs the chip itself as the anchor
        // of its popup. The guard avoids a dangling pointer once refresh has replaced the chip.
        startDate->onTap = [startDateGuard, datePopup, start = m_start] {
            openBelow(startDateGuard, 296, datePopup(start, false), 300);
        };
        items << startDate;
        if (!m_isAllDay) {
            ui::QuorinButton *startTime = chip(formatTimeLabel(m_start), QStringLiteral("startTimeChip"), {}, {});
            QPointer<ui::QuorinButton> guard(startTime);
            startTime->onTap = [self, guard, start = m_start] {
                openBelow(guard, 248, [self, start]() -> QWidget * {
                    return new ui::DatePickerField(start, std::nullopt, ui::DateTimePickerMode::time,
                                                   [self](const QDateTime &picked) {
                                                       if (self)
                                                           self->pickStart(picked);
                                                   });
                }, 156);
            };
            items << startTime;
        }
        if (m_separateEndDate)
            items << nullptr;
        // A timed task shows its end day only after setDifferentEndDate has set the flag. An
        // all-day task shows it from the start, since it has no end time to show instead.
        if (m_separateEndDate || m_isAllDay) {
            ui::QuorinButton *endDate =
                chip(formatDayLabel(m_end), QStringLiteral("endDateChip"), {}, act(&TaskEditDialog::clearDate));
            QPointer<ui::QuorinButton> guard(endDate);
            endDate->onTap = [guard, datePopup, end = m_end] { openBelow(guard, 296, datePopup(end, true), 300); };
            items << endDate;
        }
        if (!m_isAllDay) {
            ui::QuorinButton *endTime = chip(formatTimeLabel(m_end), QStringLiteral("endTimeChip"), {}, {});
            QPointer<ui::QuorinButton> guard(endTime);
            endTime->onTap = [self, guard, end = m_end] {
                openBelow(guard, 248, [self, end]() -> QWidget * {
                    auto *box = new QWidget;
                    auto *column = new QVBoxLayout(box);
                    column->setContentsMargins(0, 0, 0, 0);
                    column->addWidget(new ui::DatePickerField(end, std::nullopt, ui::DateTimePickerMode::time,
                                                              [self](const QDateTime &picked) {
                                                                  if (self)
                                                                      self->pickEnd(picked);
                                                              }));
                    QPointer<QWidget> boxGuard(box);
                    column->addWidget(chip(QStringLiteral("Set Different End Date"),
                                           QStringLiteral("setDifferentEndDate"),
                                           [self, boxGuard] {
                                               if (self)
                                                   self->setDifferentEndDate();
                                               // The time popup closes.
                                               ui::RootHost *root = ui::UiGlobals::rootHost();
                                               // setDifferentEndDate has already rebuilt the chips,
                                               // including the one this popup was opened from. The
                                               // route is therefore looked up from the popup's own
                                               // box, and the guard covers the case that the box is
                                               // gone too.
                                               if (root && boxGuard) {
                                                   if (ui::Route *route = root->routeOf(boxGuard))
                                                       route->close();
                                               }
                                           },
                                           {}),
                                      0, Qt::AlignHCenter);
                    return box;
                }, 206);
            };
            items << endTime;
        }
        chips->setItems(items);
        blockLayout->addWidget(chips);
        chips->show();

        if (!m_isAllDay) {
            auto *durations = new TaskChipRow;
            durations->setObjectName(QStringLiteral("durations"));
            QList<QWidget *> quick;
            // Whole minutes, used to mark the matching quick duration: 10:00 to 11:30 is 90 and
            // marks "1h 30m", while a length of 50 minutes marks none.
            const qint64 length = m_start.secsTo(m_end) / 60;
            for (int minutes : quickDurations()) {
                quick << chip(quickDurationLabel(minutes), QStringLiteral("duration%1").arg(minutes),
                              [self, minutes] {
                                  if (self)
                                      self->pickDuration(minutes);
                              },
                              {}, length == minutes);
            }
            durations->setItems(quick);
            blockLayout->addWidget(durations);
        durations->show();
        }

        auto *flags = new TaskChipRow;
        QList<QWidget *> flagItems;
        flagItems << chip(QStringLiteral("All day"), QStringLiteral("allDayChip"), act(&TaskEditDialog::toggleAllDay),
                          {}, m_isAllDay);
        ui::QuorinButton *repeat = chip(repeatChooserLabel(m_rule, true, m_start), QStringLiteral("repeatChip"), {},
                                        {}, bool(m_rule));
        QPointer<ui::QuorinButton> repeatGuard(repeat);
        repeat->onTap = [self, repeatGuard] {
            if (!self)
                return;
            // Read at the tap, not captured when the chip was built, so the option list and the
            // option marked in it belong to the present start and rule.
            const QDateTime start = self->m_start;
            const RecurrenceOptionType current = currentRecurrenceOption(self->m_rule, start);
            openBelow(repeatGuard, 284, [self, start, current]() -> QWidget * {
                return recurrenceOptionList(start, current, [self](RecurrenceOptionType option) {
                    if (self)
                        self->chooseRepeat(option);
                });
            });
        };
        flagItems << repeat;
        flags->setItems(flagItems);
        blockLayout->addWidget(flags);
        flags->show();
    }

    // Reminders.
    QList<QWidget *> reminderChips;
    // Each chip remembers its index. That holds because the methods that change m_reminders call
    // refresh, which makes new chips with new indexes.
    for (int i = 0; i < m_reminders.size(); ++i) {
        reminderChips << chip(reminderOptionLabel(m_isAllDay, m_reminders[i].minutes.value_or(0)),
                              QStringLiteral("reminderChip%1").arg(i), {}, [self, i] {
                                  if (self)
                                      self->removeReminder(i);
                              });
    }
    static_cast<TaskChipRow *>(m_reminderRow)->setItems(reminderChips);
    // The parent is the row made by iconRow, so the bell icon disappears together with the empty
    // list.
    m_reminderRow->parentWidget()->setVisible(!m_reminders.isEmpty());

    // The colour chip and the reminder chooser.
    QList<QWidget *> bottom;
    auto *colorContent = new QWidget;
    auto *colorLayout = new QHBoxLayout(colorContent);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(colorContent, colorLayout, 6);
    auto *swatch = new QWidget;
    swatch->setObjectName(QStringLiteral("swatch"));
    ui::styleFixedSize(swatch, 12, 12);
    // The swatch paints a copy of the colour. setColor calls refresh, which makes a new swatch, so
    // this copy never has to change.
    const QColor color = m_color;
    ui::onStyleChanged(swatch, [swatch, color] {
        swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                                  .arg(colorToHex(color))
                                  .arg(ui::px(6)));
    });
    colorLayout->addWidget(swatch);
    auto *colorLabel = new ui::TextLabel(taskColorName(m_color), [] { return ui::bodySmallTextStyle(); },
                                         ui::ThemeColor(&ui::themeOutlineVariantColor));
    colorLabel->setObjectName(QStringLiteral("label"));
    colorLayout->addWidget(colorLabel);
    ui::QuorinButtonStyle colorStyle;
    colorStyle.padding = QMarginsF(8, 4, 8, 4);
    colorStyle.borderRadius = 6;
    colorStyle.backgroundColor = ui::ThemeColor(&ui::themeOutlineColor);
    colorStyle.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.08);
    colorStyle.cursor = Qt::PointingHandCursor;
    auto *colorChip = new ui::QuorinButton(colorStyle, ui::QuorinButtonAnimationType::scaleAndOpacity);
    colorChip->setChild(colorContent);
    colorChip->setObjectName(QStringLiteral("colorChip"));
    QPointer<ui::QuorinButton> colorGuard(colorChip);
    colorChip->onTap = [self, colorGuard] {
        if (!self || !colorGuard)
            return;
        // Whatever field has the focus gives it up before the picker opens.
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        showTaskColorPicker(colorGuard, self->m_color, [self](const QColor &picked) {
            if (self)
                self->setColor(picked);
        });
    };
    bottom << colorChip;

    ui::QuorinButton *reminder = chip(QStringLiteral("Reminder"), QStringLiteral("reminderButton"), {}, {});
    QPointer<ui::QuorinButton> reminderGuard(reminder);
    reminder->onTap = [self, reminderGuard] {
        if (!self)
            return;
        const bool allDay = self->m_isAllDay;
        // The same choices as addableReminderOptions offers on the detail screen, but written out
        // separately, so a change to one list does not reach the other.
        const QList<TaskReminderOptionType> offered =
            allDay ? QList<TaskReminderOptionType>{TaskReminderOptionType::nineHoursAfter,
                                                   TaskReminderOptionType::fifteenHoursBefore}
                   : QList<TaskReminderOptionType>{
                         TaskReminderOptionType::atTheStart,          TaskReminderOptionType::fiveMinutesBefore,
                         TaskReminderOptionType::tenMinutesBefore,    TaskReminderOptionType::thirtyMinutesBefore,
                         TaskReminderOptionType::hourBefore,          TaskReminderOptionType::dayBefore,
                         TaskReminderOptionType::custom};
        // The row's width is in real pixels, so it is divided by the size of one design unit
        // before being capped at 360. A row of 300 pixels with ui::px(1) = 1.25 gives 240. The
        // lower bound of 0.01 keeps the division away from zero.
        const double width = std::min(360.0, self->m_bottomRow->width() / std::max(0.01, ui::px(1)));
        openBelow(reminderGuard, width, [self, offered, allDay]() -> QWidget * {
            QList<QVariant> options;
            // The options travel as plain ints inside QVariant; both the label and the choice
            // callback cast them back to the enum.
            for (TaskReminderOptionType option : offered)
                options << QVariant::fromValue(int(option));
            auto *list = new ui::OptionList(options, [self](const QVariant &value) {
                if (self)
                    self->chooseReminder(TaskReminderOptionType(value.toInt()));
            });
            // Set before build is called, so the entries are built with these labels.
            list->labelOf = [allDay](const QVariant &value) {
                return reminderOffsetLabel(TaskReminderOptionType(value.toInt()), allDay);
            };
            list->build();
            return list;
        });
    };
    bottom << reminder;
    static_cast<TaskChipRow *>(m_bottomRow)->setItems(bottom);
    update();
}

// Starts over from the present time; the dates held before clearDate are not brought back. A timed
// task opened at 10:50 with the default of 60 minutes gets 11:00 to 12:00 if the clock still says
// 10:50.
void TaskEditDialog::setDate()
{
    const QDateTime current = now();
    if (m_isAllDay) {
        // An all-day task holds its last day: "Set date" gives today alone.
        m_start = dateOf(current);
        m_end = m_start;
    } else {
        m_start = nextQuarterHourOn(current.toLocalTime().date(), current);
        m_end = m_start.addSecs(defaultDurationMinutes() * 60);
    }
    m_noDate = false;
    refresh();
}

// Only the flag changes. The dates stay in the members, where save passes over them, and a chosen
// rule stays in force.
void TaskEditDialog::clearDate()
{
    m_noDate = true;
    refresh();
}

void TaskEditDialog::pickStart(const QDateTime &picked)
{
    if (m_isAllDay) {
        m_start = dateOf(picked);
        m_end = m_start;
    } else {
        // The length is kept in milliseconds: 10:00 to 11:30 with a picked start of 14:00 ends at
        // 15:30. An all-day task above shrinks to the picked day instead.
        const qint64 length = m_start.msecsTo(m_end);
        m_start = picked;
        m_end = picked.addMSecs(length);
        m_lastTimedStart = m_start;
        m_lastTimedEnd = m_end;
    }
    refresh();
    if (m_values.onStartChanged)
        m_values.onStartChanged(picked);
}

void TaskEditDialog::pickEnd(const QDateTime &picked)
{
    m_end = m_isAllDay ? dateOf(picked) : picked;
    // The end the user picked wins and the start gives way. With a start of 10:00, a picked end of
    // 09:00 and a default of 60 minutes, the start becomes 08:00; an all-day task becomes that
    // single day.
    if (m_start > m_end)
        m_start = m_isAllDay ? m_end : m_end.addSecs(-defaultDurationMinutes() * 60);
    if (!m_isAllDay) {
        m_lastTimedStart = m_start;
        m_lastTimedEnd = m_end;
    }
    refresh();
    // The listener gets the end as stored here, so midnight of the picked day for an all-day task,
    // and only after the panel has been redrawn.
    if (m_values.onEndChanged)
        m_values.onEndChanged(m_end);
}

// Moves the end and leaves the start: 10:00 with 45 gives 10:45. Its chips are built for timed
// tasks alone, so the result can also be kept as the last timed end.
void TaskEditDialog::pickDuration(int minutes)
{
    m_end = m_start.addSecs(qint64(minutes) * 60);
    m_lastTimedEnd = m_end;
    refresh();
}

void TaskEditDialog::setDifferentEndDate()
{
    m_separateEndDate = true;
    refresh();
}

void TaskEditDialog::toggleAllDay()
{
    m_isAllDay = !m_isAllDay;
    // Switching replaces the whole list with the defaults of the new kind, so reminders added by
    // hand are dropped as well.
    m_reminders = defaultReminders(m_isAllDay);
    if (!m_isAllDay) {
        // The days come from the all-day dates and the clock times from the last timed ones. A
        // task of 10:15 to 11:15 that was moved to 8 May while all-day returns as 8 May 10:15 to
        // 11:15.
        m_start = onDayAt(m_start, m_lastTimedStart);
        m_end = onDayAt(m_end, m_lastTimedEnd);
        m_lastTimedStart = m_start;
        m_lastTimedEnd = m_end;
    } else {
        // The start goes to midnight first, so the comparison below it catches only an end from an
        // earlier day. The last timed values are not touched, which keeps the clock times for
        // switching back.
        m_start = dateOf(m_start);
        m_end = m_end < m_start ? m_start : dateOf(m_end);
    }
    refresh();
    if (m_values.onAllDayChanged)
        m_values.onAllDayChanged(m_isAllDay);
}

// Custom opens its own dialog, which sets the rule later; the other options take effect at once. A
// ready-made rule is worked out from the start as it is at this moment.
void TaskEditDialog::chooseRepeat(RecurrenceOptionType option)
{
    switch (option) {
    case RecurrenceOptionType::doesNotRepeat: setRule(std::nullopt); return;
    case RecurrenceOptionType::custom: openCustomRecurrence(); return;
    default: setRule(recurrenceRuleForOption(option, m_start)); return;
    }
}

void TaskEditDialog::setRule(std::optional<RecurrenceRule> rule)
{
    m_rule = std::move(rule);
    refresh();
}

void TaskEditDialog::openCustomRecurrence()
{
    // The start and the rule are copied now, while the dialog is opened from a zero-delay timer,
    // after the handler that asked for it has returned. If the dialog is left without a choice,
    // m_rule stays as it was.
    const QDateTime start = m_start;
    const std::optional<RecurrenceRule> rule = m_rule;
    QPointer<TaskEditDialog> self(this);
    ui::UiClock::instance().singleShot(0, this, [self, start, rule] {
        calendar_editor::showCustomRecurrenceDialog(start, rule, [self](const RecurrenceRule &chosen) {
            if (self)
                self->setRule(chosen);
        });
    });
}

void TaskEditDialog::chooseReminder(TaskReminderOptionType option)
{
    if (option == TaskReminderOptionType::none)
        return;
    if (option == TaskReminderOptionType::custom) {
        openCustomReminder();
        return;
    }
    // Options without fixed minutes add nothing.
    if (const std::optional<int> minutes = reminderOffsetMinutes(option))
        addReminder(TaskReminder{QStringLiteral("popup"), qint64(*minutes)});
}

void TaskEditDialog::openCustomReminder()
{
    // The kind of task is fixed at the moment of asking, since the dialog opens from a zero-delay
    // timer. It starts from a reminder of 10 minutes.
    const bool allDay = m_isAllDay;
    QPointer<TaskEditDialog> self(this);
    ui::UiClock::instance().singleShot(0, this, [self, allDay] {
        calendar_editor::showCustomReminderDialog(calendar_editor::EditorReminder{QStringLiteral("popup"), 10}, allDay,
                                                  [self](const calendar_editor::EditorReminder &chosen) {
                                                      if (self)
                                                          self->addReminder(TaskReminder{chosen.method, chosen.minutes});
                                                  });
    });
}

void TaskEditDialog::addReminder(const TaskReminder &reminder)
{
    // A reminder equal to one in the list is dropped without a redraw, so the chips stay distinct.
    if (m_reminders.contains(reminder))
        return;
    m_reminders.append(reminder);
    refresh();
}

void TaskEditDialog::removeReminder(int index)
{
    // An index outside the list is ignored, which also covers a tap on a chip from before the last
    // redraw.
    if (index < 0 || index >= m_reminders.size())
        return;
    m_reminders.removeAt(index);
    refresh();
}

void TaskEditDialog::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void TaskEditDialog::save()
{
    // The typed title wins, then the suggested one. With neither, nothing is saved, which is the
    // same condition canSave applies to the header action.
    QString text = title();
    if (text.isEmpty() && m_values.suggestedTitle)
        text = *m_values.suggestedTitle;
    if (text.isEmpty())
        return;
    TaskEntity task;
    task.id = m_id;
    const TaskSessionReader session = m_providers.read(taskSessionProvider);
    if (session)
        task.ownerId = session().userId;
    task.title = text;
    task.description = description();
    // Start and end are left absent together for a task without a date. For an all-day task the
    // last day turns back into the day after: 10 May to 11 May is stored as ending on 12 May.
    if (!m_noDate) {
        task.startAt = m_start;
        task.endAt = m_isAllDay ? m_end.addDays(1) : m_end;
    }
    task.isAllDay = m_isAllDay;
    task.rrule = m_rule;
    // A missing date is tested before the rule, because a rule's end is worked out from m_start,
    // which does not count while the task has no date.
    if (m_noDate)
        task.recurrenceEndAt = taskSeriesWithoutEnd();
    else if (!m_rule)
        task.recurrenceEndAt = m_end;
    else
        task.recurrenceEndAt = taskRecurrenceEndAt(*m_rule, m_start);
    task.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    // Without a linked mail or message the task still gets an empty list object, not a null
    // pointer.
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(
        m_values.linkedMail ? QList<LinkedMailEntity>{*m_values.linkedMail} : QList<LinkedMailEntity>());
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(
        m_values.linkedMessage ? QList<LinkedMessageEntity>{*m_values.linkedMessage} : QList<LinkedMessageEntity>());
    task.reminders = std::make_shared<const QList<TaskReminder>>(m_reminders);
    task.backgroundColor = m_color;
    task.status = TaskStatus::none;
    task.createdAt = now();
    task.locallyChanged = true;

    CreateTaskOptions options;
    options.slotStart = m_openingStart;
    // The opening end gets its day back according to the opening kind, not the present one, since
    // the user may have switched all-day in between.
    options.slotEnd = m_openingAllDay ? m_openingEnd.addDays(1) : m_openingEnd;
    // The snack is asked for only when the task was made from a mail or a message.
    options.showSnack = m_values.linkedMail || m_values.linkedMessage;
    startTask(this,
              createFromPanel(TaskActions(m_providers), m_values.sourceType, m_values.tabType, task, options),
              "the task panel's save", [] { closeRoutesAboveTheFirst(); });
}

// Returns null without building a panel when there is no root host to show it on.
ui::ModalDialogRoute *showTaskEditDialog(state::ProviderContainer &providers, TaskEditDialogValues values,
                                         QSizeF size)
{
    if (!ui::UiGlobals::rootHost())
        return nullptr;
    ui::AppDialogOptions options;
    options.size = size;
    // The builder gets a pointer to the container but its own copy of the values. The container
    // therefore has to outlive the dialog, while the caller's values need not.
    state::ProviderContainer *container = &providers;
    return ui::showAppDialog([container, values]() -> QWidget * { return new TaskEditDialog(*container, values); },
                             options);
}

} // namespace quorin::task
