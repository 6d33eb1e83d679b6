/*
 * Edits one task, or drafts a new one, in a popup whose whole state is a single set of values that
 * is written to storage only when the popup closes. Typing changes those values directly; the
 * other controls change them through helpers and then rebuild the part below the text fields. Each
 * edit also sends the opener a draft. Confirm, cancel, duplicate and delete all go through one
 * close step, and the route's close callback then stores the values once, unless they were
 * discarded. Status changes and deletion bypass that path and act on the stored task at once.
 */
#include "app/features/task/ui/task_detail_popup.h"

#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/core/text_case.h"
#include "app/core/analytics/analytics.h"
#include "app/core/backend/backend_start.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/task/ui/linked_items.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_detail_chips.h"
#include "app/features/task/ui/task_detail_parts.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/features/task/ui/task_popup_sides.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/key_router.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::task {

// Hooks the popup runs beside its own work. storeOnClose reads them from here and checks that the
// hook is set before it calls it.
const state::Provider<std::shared_ptr<TaskPopupSides>> taskPopupSidesProvider{
    QStringLiteral("taskPopupSidesProvider"), [](state::Ref &) { return std::make_shared<TaskPopupSides>(); }};

namespace {

constexpr char32_t kCloseGlyph = 59423;
constexpr char32_t kConfirmGlyph = 59414;
constexpr char32_t kReminderGlyph = 59528;
constexpr char32_t kDuplicateGlyph = 59430;
constexpr char32_t kDeleteGlyph = 59594;
constexpr char32_t kDescriptionGlyph = 59438;
constexpr char32_t kDateGlyph = 59590;

constexpr int kStatusThrottleMs = 50;

ui::QuorinButtonTooltip tooltip(TabType tab, const QString &label, ui::KeyList keys = {},
                                QList<ui::KeyList> alternatives = {})
{
    return taskControlTooltip(tab, label, std::move(keys), std::move(alternatives));
}

// The description, date and reminder rows share these margins, which keeps their icons in one
// column.
QWidget *iconRow(char32_t glyph, QWidget *content, bool alignTop = true)
{
    return taskIconRow(glyph, content, QMarginsF(12, 6, 12, 6), alignTop);
}

ui::QuorinButtonStyle rowButtonStyle()
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(6, 4, 6, 4);
    style.borderRadius = 6;
    style.height = 28;
    style.cursor = Qt::PointingHandCursor;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    return style;
}

// These coroutines take their arguments by value because they go on after the popup has closed: a
// reference to one of its members could outlive it across the await. onSaved runs only after
// createTask has finished, and not at all when that throws.
QCoro::Task<> saveThenReport(TaskActions actions, CalendarTaskEditSourceType source, TabType tab, TaskEntity task,
                             CreateTaskOptions options, std::function<void()> onSaved)
{
    co_await actions.createTask(source, tab, std::move(task), std::move(options));
    if (onSaved)
        onSaved();
}

QCoro::Task<> deleteThroughActions(TaskActions actions, CalendarTaskEditSourceType source, TabType tab, TaskEntity task)
{
    co_await actions.deleteTask(source, tab, std::move(task), false);
}

QCoro::Task<> toggleThroughActions(TaskActions actions, TabType tab, TaskEntity task, ToggleTaskOptions options)
{
    co_await actions.toggleTaskStatus(tab, std::move(task), std::move(options));
}

} // namespace

// The order matters here: the settings are read first because the opening values depend on them,
// the values fill the fields and the body, and only then are the fields connected.
TaskDetailPopup::TaskDetailPopup(state::ProviderContainer &providers, TaskDetailPopupInputs inputs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("task_detail_popup"));
    if (const TaskUserSettingsReader read = providers.read(taskUserSettingsProvider))
        m_settings = read();
    TaskPopupOpening opening;
    opening.task = m_inputs.task;
    opening.isAllDay = m_inputs.isAllDay;
    opening.start = m_inputs.start;
    opening.end = m_inputs.end;
    opening.occurrenceDate = m_inputs.occurrenceDate;
    opening.suggestedDescription = m_inputs.suggestedDescription;
    opening.timedStart = m_inputs.timedStart;
    opening.timedEnd = m_inputs.timedEnd;
    opening.hasChanges = m_inputs.hasChanges;
    m_values = openTaskPopup(opening, m_settings, now());
    // The read only tests whether the date formatting is ready; its value is dropped, and an
    // exception means that it is not.
    try {
        (void)providers.read(backend::dateFormattingProvider);
        m_textsReady = true;
    } catch (...) {
        // The repeat chip reads "Repeat" until the popup opens again.
    }

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    column->addWidget(m_toolbar);

    // Title.
    auto *titleBox = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleBox);
    ui::styleMargins(titleBox, titleLayout, QMarginsF(12, 10, 12, 4));
    m_title = new GrowingTextField(m_inputs.suggestedTitle.value_or(QStringLiteral("Task title")),
                                 [] { return ui::boldTextStyle(ui::themeTitleMediumStyle()); }, std::nullopt);
    m_title->setObjectName(QStringLiteral("task_popup_title"));
    m_title->setPlainText(m_values.title);
    titleLayout->addWidget(m_title);
    column->addWidget(titleBox);

    // Description, 1 to 5 lines.
    m_description = new GrowingTextField(QStringLiteral("Description"), [] { return ui::bodyMediumTextStyle(); }, 5);
    m_description->setObjectName(QStringLiteral("task_popup_description"));
    m_description->setPlainText(m_values.description);
    column->addWidget(iconRow(kDescriptionGlyph, m_description));

    // Linked mails and chat messages: the task's, and the item a new task is made from.
    TaskEntity linked = m_inputs.task ? *m_inputs.task : TaskEntity();
    // The linked lists are shared and constant, so the list is copied, extended and put behind a
    // new pointer. This changes only the local copy used to build the cards; storeOnClose hands
    // the new link to the saved task separately.
    if (m_inputs.linkedMail) {
        QList<LinkedMailEntity> mails = linked.mails();
        mails.append(*m_inputs.linkedMail);
        linked.linkedMails = std::make_shared<const QList<LinkedMailEntity>>(mails);
    }
    if (m_inputs.linkedMessage) {
        QList<LinkedMessageEntity> messages = linked.messages();
        messages.append(*m_inputs.linkedMessage);
        linked.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>(messages);
    }
    for (LinkedItemCard *card : buildLinkedItemCards(m_providers, linked, nullptr, {m_inputs.tabType, false}))
        column->addWidget(card);

    auto *body = new QWidget;
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    column->addWidget(body);
    rebuildBody();

    // Connected after setPlainText has filled the fields, or opening the popup would already count
    // as a change and closing it untouched would save the task.
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] {
        m_values.title = m_title->toPlainText();
        m_values.changed = true;
        // An emptied title is reported as no title, so the opener can tell it from a typed one.
        if (m_inputs.onTitleChanged)
            m_inputs.onTitleChanged(m_values.title.isEmpty() ? std::nullopt : std::optional<QString>(m_values.title));
        sendDraft();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_values.description = m_description->toPlainText();
        m_values.changed = true;
        sendDraft();
    });
    m_title->installEventFilter(this);
    m_description->installEventFilter(this);

    if (m_inputs.isCreate || !m_inputs.task)
        m_title->setFocus(Qt::OtherFocusReason);
}

// The fields are child widgets and are destroyed after this destructor's body, when the popup's
// own members are already gone. Cutting the filter and the signals first keeps a late event from
// reaching them. Nothing is stored here: saving belongs to the close step, and onClosed only tells
// the opener that the popup is gone.
TaskDetailPopup::~TaskDetailPopup()
{
    m_title->removeEventFilter(this);
    m_description->removeEventFilter(this);
    disconnect(m_title, nullptr, this, nullptr);
    disconnect(m_description, nullptr, this, nullptr);
    if (m_inputs.onClosed)
        m_inputs.onClosed();
}

// A clock from the provider takes the place of the system time, so the opening values, drafts and
// saved tasks all follow the same source.
QDateTime TaskDetailPopup::now() const
{
    const TaskScreenClock clock = m_providers.read(taskScreenClockProvider);
    return clock ? clock() : QDateTime::currentDateTime();
}

qint64 TaskDetailPopup::defaultDuration() const
{
    return m_settings.defaultDurationMinutes();
}

void TaskDetailPopup::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown again after being hidden; the focus and the first reports belong to
    // the first time only.
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Asked for again because a field that is not yet visible, as in the constructor, cannot take
    // the keyboard.
    if (m_inputs.isCreate || !m_inputs.task)
        m_title->setFocus(Qt::OtherFocusReason);
    // After the first frame the opener learns the colour and the title.
    QPointer<TaskDetailPopup> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->m_inputs.onColorChanged)
            self->m_inputs.onColorChanged(self->m_values.color);
        if (self->m_inputs.onTitleChanged)
            self->m_inputs.onTitleChanged(self->m_values.title.isEmpty() ? std::nullopt
                                                                         : std::optional<QString>(self->m_values.title));
        recordTaskUserAction(self->m_providers);
    });
}

void TaskDetailPopup::buildToolbar()
{
    QPointer<TaskDetailPopup> self(this);
    // Turns a method into a callback that does nothing once the popup has been destroyed.
    auto guarded = [self](void (TaskDetailPopup::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    const TabType tab = m_inputs.tabType;
    QList<ui::HeaderAction> actions;
    // Duplicating and deleting need a stored task, so a new one gets neither button.
    if (editsExistingTask()) {
        ui::HeaderAction duplicate;
        duplicate.key = QStringLiteral("task_popup_duplicate");
        duplicate.icon = kDuplicateGlyph;
        duplicate.onTap = guarded(&TaskDetailPopup::duplicateTask);
        duplicate.options = tooltip(tab, QStringLiteral("Duplicate"), {ui::LogicalKey::control, static_cast<ui::LogicalKey>(u'd')});
        ui::HeaderAction remove;
        remove.key = QStringLiteral("task_popup_delete");
        remove.icon = kDeleteGlyph;
        remove.onTap = [self] {
            if (!self)
                return;
            // The keys keep editing the text while a field has the focus; a click always deletes.
            const QSet<ui::LogicalKey> &held = ui::KeyRouter::instance().pressedKeys();
            // Click and shortcut arrive in the same callback, so the held keys tell them apart.
            // Control+Backspace with the cursor in the title sets byKeys and leaves the task
            // alone; the same keys with neither field focused delete it.
            const bool byKeys = held.contains(ui::LogicalKey::backspace) || held.contains(ui::LogicalKey::deleteKey);
            if (byKeys && (self->m_title->hasFocus() || self->m_description->hasFocus()))
                return;
            self->deleteTask();
        };
        remove.options = tooltip(tab, QStringLiteral("Delete"), {ui::LogicalKey::control, ui::LogicalKey::backspace},
                                 {{ui::LogicalKey::control, ui::LogicalKey::deleteKey}});
        actions << duplicate << remove;
    }
    ui::HeaderAction confirm;
    confirm.key = QStringLiteral("task_popup_confirm");
    confirm.icon = kConfirmGlyph;
    confirm.onTap = guarded(&TaskDetailPopup::confirm);
    confirm.options = tooltip(tab, QStringLiteral("Confirm"), {ui::LogicalKey::enter});
    actions << confirm;
    // The global tab has no cancel button; storeOnClose saves nothing there, whichever way the
    // popup closes.
    if (tab != TabType::global) {
        ui::HeaderAction cancel;
        cancel.key = QStringLiteral("task_popup_cancel");
        cancel.icon = kCloseGlyph;
        cancel.onTap = guarded(&TaskDetailPopup::cancel);
        cancel.options = tooltip(tab, QStringLiteral("Cancel"), {ui::LogicalKey::escape});
        actions << cancel;
    }
    m_toolbar = new ui::PanelHeader(QString(), {}, actions, ui::ThemeColor(&ui::popupFillColor));
    m_toolbar->setObjectName(QStringLiteral("task_popup_toolbar"));
}

QWidget *TaskDetailPopup::control(const QString &key) const
{
    return findChild<QWidget *>(key);
}

// Replaces the date, reminder and bottom rows with ones made from the current values, so texts
// fixed at build time, such as captions and tooltips, become right again. The title and
// description lie outside this part and keep their cursor, selection and focus.
void TaskDetailPopup::rebuildBody()
{
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The rebuild is often started by a chip or button inside the row being replaced, and
            // deleting it at once would destroy it in the middle of its own callback. Hiding it
            // takes it off the screen until the event loop deletes it.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so each is released
        // separately.
        delete item;
    }
    m_dateBlock = buildDateBlock();
    m_bodyLayout->addWidget(m_dateBlock);
    m_reminderBlock = m_values.reminders.isEmpty() ? nullptr : buildReminderBlock();
    if (m_reminderBlock)
        m_bodyLayout->addWidget(m_reminderBlock);
    m_bottomRow = buildBottomRow();
    m_bodyLayout->addWidget(m_bottomRow);
}

// removeDates stays unset, which leaves the date chips without a remove control: the dates can be
// changed here but not taken away.
QWidget *TaskDetailPopup::buildDateBlock()
{
    QPointer<TaskDetailPopup> self(this);
    TaskDateChipActions actions;
    actions.pickStart = [self](const QDateTime &start) {
        if (self)
            self->pickStart(start);
    };
    actions.pickEnd = [self](const QDateTime &end) {
        if (self)
            self->pickEnd(end);
    };
    actions.setAllDay = [self](bool allDay) {
        if (self)
            self->setAllDay(allDay);
    };
    actions.setRule = [self](std::optional<RecurrenceRule> rule) {
        if (self)
            self->setRule(std::move(rule));
    };
    return iconRow(kDateGlyph,
                   taskDateChips(m_values.start, m_values.end, m_values.allDay, m_values.rule, m_textsReady, actions),
                   false);
}

QWidget *TaskDetailPopup::buildReminderBlock()
{
    QPointer<TaskDetailPopup> self(this);
    auto *flow = new TaskDetailChipFlow;
    for (qsizetype i = 0; i < m_values.reminders.size(); ++i) {
        const TaskReminder &reminder = m_values.reminders.at(i);
        // The index is copied into the callback and stays right because adding or removing a
        // reminder rebuilds the row. After the first of three is removed, the other two get new
        // chips with the indexes 0 and 1.
        flow->addChip(taskDetailReminderChip(taskReminderCaption(m_values.allDay, reminder.minutes.value_or(0)), [self, i] {
            if (self)
                self->removeReminder(i);
        }));
    }
    return iconRow(kReminderGlyph, flow, false);
}

QWidget *TaskDetailPopup::buildBottomRow()
{
    QPointer<TaskDetailPopup> self(this);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    ui::styleMargins(row, layout, QMarginsF(8, 4, 8, 8));
    ui::styleSpacing(row, layout, 4);

    auto *swatch = new ui::QuorinButton(rowButtonStyle(), ui::QuorinButtonAnimationType::scaleAndOpacity);
    swatch->setObjectName(QStringLiteral("task_popup_color"));
    // No second callback is given, so this is a plain swatch and not a done box.
    swatch->setChild(new TaskColorBox([self] { return self ? self->m_values.color : QColor(); }, {}));
    swatch->setOptions(tooltip(m_inputs.tabType, taskColorTooltipText(m_values.color)));
    swatch->onTap = [self, swatch] {
        if (!self)
            return;
        showTaskColorPicker(swatch, self->m_values.color, [self](const QColor &color) {
            if (self)
                self->pickColor(color);
        });
    };
    layout->addWidget(swatch);

    auto *reminder = new ui::PopupAnchor(new ui::IconView(kReminderGlyph, 16), ui::PopupMenuLocation::bottom,
                                         rowButtonStyle(), ui::ContextMenuActionType::tap);
    reminder->setObjectName(QStringLiteral("task_popup_add_reminder"));
    reminder->width = 284;
    reminder->options = tooltip(m_inputs.tabType, QStringLiteral("Add reminder"));
    // A copy is enough: switching all-day rebuilds this row, and the new button offers the options
    // and labels of the new mode.
    const bool allDay = m_values.allDay;
    reminder->content = [self, allDay]() -> QWidget * {
        QList<QVariant> items;
        // The options travel through the list as integers and are cast back in both callbacks
        // below.
        for (TaskReminderOptionType option : addableReminderOptions(allDay))
            items << QVariant::fromValue(int(option));
        auto *list = new ui::OptionList(items, [self](const QVariant &value) {
            if (self)
                self->addReminderOption(TaskReminderOptionType(value.toInt()));
        });
        list->labelOf = [allDay](const QVariant &value) {
            return reminderOffsetLabel(TaskReminderOptionType(value.toInt()), allDay);
        };
        list->build();
        return list;
    };
    reminder->build();
    layout->addWidget(reminder);
    layout->addStretch(1);

    if (editsExistingTask()) {
        auto *status = new ui::QuorinButton(rowButtonStyle(), ui::QuorinButtonAnimationType::scaleAndOpacity);
        status->setObjectName(QStringLiteral("task_popup_status"));
        auto *content = new QWidget;
        // Presses pass through the box and its label to the button around them, which alone
        // handles the tap.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        ui::styleSpacing(content, line, 6);
        // Any status other than none fills the box, the same test that statusText uses for the
        // label.
        line->addWidget(new TaskColorBox([self] { return self ? self->m_values.color : QColor(); },
                                     [self] { return self && self->m_values.status != TaskStatus::none; }));
        auto *label = new ui::TextLabel(statusText(), [] { return ui::bodyMediumTextStyle(); },
                                        ui::ThemeColor(&ui::themeOnSurfaceColor), nullptr);
        label->setObjectName(QStringLiteral("task_popup_status_text"));
        line->addWidget(label);
        status->setChild(content);
        status->onTap = [self] {
            if (self)
                self->toggleStatus();
        };
        layout->addWidget(status);
    }
    return row;
}

// The text names what a press will do, not the present state: a task that is done reads "Mark
// undone".
QString TaskDetailPopup::statusText() const
{
    return m_values.status == TaskStatus::none ? QStringLiteral("Mark done") : QStringLiteral("Mark undone");
}

// Searches only the current date block, so replaced rows still waiting for deletion do not add
// their texts.
QStringList TaskDetailPopup::dateChipTexts() const
{
    QStringList texts;
    if (m_dateBlock) {
        for (const TaskDetailChipFlow *flow : m_dateBlock->findChildren<TaskDetailChipFlow *>())
            texts << flow->texts();
    }
    return texts;
}

QStringList TaskDetailPopup::reminderChipTexts() const
{
    QStringList texts;
    if (m_reminderBlock) {
        for (const TaskDetailChipFlow *flow : m_reminderBlock->findChildren<TaskDetailChipFlow *>())
            texts << flow->texts();
    }
    return texts;
}

QString TaskDetailPopup::repeatChipText() const
{
    return taskDetailRepeatText(m_values.rule, m_textsReady, m_values.start);
}

// Hands the opener the task as it would look with the present values. Nothing is stored by this,
// and it runs for each change of the text as well as for the chips.
void TaskDetailPopup::sendDraft()
{
    if (m_inputs.onDraftChanged)
        m_inputs.onDraftChanged(taskPopupDraft(m_values, m_inputs.task, m_settings, now()));
}

// The common end of every edit made outside the text fields. The values must already be changed
// when this is called, since the new rows, the date report and the draft are all made from them.
// Pass true only when the start, end or all-day state changed; rules, reminders and colours pass
// false. Typing does not come through here, as it needs no new rows.
void TaskDetailPopup::edited(bool datesChanged)
{
    m_values.changed = true;
    rebuildBody();
    if (datesChanged && m_inputs.onDatesChanged)
        m_inputs.onDatesChanged(m_values.start, m_values.end, m_values.allDay);
    sendDraft();
}

void TaskDetailPopup::pickStart(const QDateTime &start)
{
    setTaskDetailStart(m_values, start);
    edited(true);
}

void TaskDetailPopup::pickEnd(const QDateTime &end)
{
    setTaskDetailEnd(m_values, end, defaultDuration());
    edited(true);
}

void TaskDetailPopup::setAllDay(bool allDay)
{
    setTaskDetailAllDay(m_values, allDay);
    edited(true);
}

void TaskDetailPopup::setRule(std::optional<RecurrenceRule> rule)
{
    setTaskDetailRule(m_values, std::move(rule));
    edited(false);
}

void TaskDetailPopup::addReminderOption(TaskReminderOptionType option)
{
    if (option == TaskReminderOptionType::custom) {
        QPointer<TaskDetailPopup> self(this);
        // After the option list has closed.
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            openCustomTaskReminder(self->m_values.allDay, [self](const TaskReminder &reminder) {
                if (self)
                    self->addReminder(reminder);
            });
        });
        return;
    }
    // An option that stands for no reminder adds nothing.
    if (const std::optional<TaskReminder> reminder = reminderOfOption(option))
        addReminder(*reminder);
}

void TaskDetailPopup::addReminder(const TaskReminder &reminder)
{
    // When the values did not take the reminder, nothing is rebuilt and the task does not count as
    // changed.
    if (addTaskDetailReminder(m_values, reminder))
        edited(false);
}

void TaskDetailPopup::removeReminder(qsizetype index)
{
    removeTaskDetailReminder(m_values, index);
    edited(false);
}

void TaskDetailPopup::pickColor(const QColor &color)
{
    setTaskDetailColor(m_values, color);
    // The opener gets the colour directly as well as in the draft that edited() sends.
    if (m_inputs.onColorChanged)
        m_inputs.onColorChanged(m_values.color);
    edited(false);
}

// The one way out for all buttons and keys. With discard set, the mark must be in place before the
// route closes, because the close callback reads it in storeOnClose. The owner's closeRoute comes
// first, then the route around the popup; with neither, the values are stored directly, as no
// close callback would do it.
void TaskDetailPopup::close(bool discard)
{
    if (discard) {
        m_discard = true;
        m_title->clearFocus();
        m_description->clearFocus();
    }
    if (closeRoute) {
        closeRoute();
        return;
    }
    if (ui::Route *route = routeAround(this)) {
        route->close();
        return;
    }
    storeOnClose();
}

void TaskDetailPopup::confirm()
{
    close(false);
}

void TaskDetailPopup::cancel()
{
    close(true);
}

// No copy is made here: the values are turned into a duplicate and the normal close saves them.
// storeOnClose sees the duplicate mark and leaves out previousTask, so the stored task is not
// treated as the one being edited.
void TaskDetailPopup::duplicateTask()
{
    if (!editsExistingTask())
        return;
    duplicateTaskDetail(m_values);
    close(false);
}

void TaskDetailPopup::deleteTask()
{
    if (!editsExistingTask())
        return;
    // All that the deletion needs is copied before closing, since the popup may not outlive its
    // route. Closing with discard comes first so that pending edits are not saved for a task that
    // is about to be deleted.
    const TaskEntity task = *m_inputs.task;
    state::ProviderContainer &providers = m_providers;
    const CalendarTaskEditSourceType source = m_inputs.sourceType;
    const TabType tab = m_inputs.tabType;
    close(true);
    startTask(deleteThroughActions(TaskActions(providers), source, tab, task), "deleting a task from its popup");
}

void TaskDetailPopup::toggleStatus()
{
    if (!editsExistingTask())
        return;
    // The tag carries the task's id, so quick repeated presses are throttled per task and do not
    // hold back another one.
    const QString tag = QStringLiteral("toggleTaskStatus") + m_inputs.task->id.value_or(QString());
    QPointer<TaskDetailPopup> self(this);
    named::throttle(tag, named::Duration(kStatusThrottleMs), this, [self] {
        if (!self)
            return;
        QList<TaskEntity> calendarTasks;
        try {
            if (const auto controller = self->m_providers.notifier(calendarTaskListControllerProvider))
                calendarTasks = controller->tasks();
        } catch (...) {
            // Without the calendars' list no stored occurrence is found.
        }
        // The task to change can differ from the one the popup was opened with, for example a
        // stored occurrence found among the calendars' tasks. Without a target nothing happens.
        const std::optional<TaskEntity> target =
            taskPopupStatusTarget(*self->m_inputs.task, self->m_values.status, calendarTasks);
        if (!target)
            return;
        // The status still holds the value from before the press, so none means that the task is
        // being marked done; undoing it records no event.
        if (self->m_values.status == TaskStatus::none)
            startTask(trackEvent(self->m_inputs.tabType == TabType::task ? QStringLiteral("task_button_done")
                                                                        : QStringLiteral("home_task_button_done")),
                      "task done event");
        ToggleTaskOptions options;
        // The dates as shown (a sample task's stored dates are moved for showing).
        options.slotEnd = target->occurrenceEnd ? target->occurrenceEnd : taskEndAt(*target);
        options.slotStart = target->occurrenceStart ? target->occurrenceStart : taskStartAt(*target);
        // The new status is shown when the action reports it, not at the press. It does not set
        // the changed mark, so a status change alone gives storeOnClose nothing to save.
        options.onStatus = [self](TaskStatus status) {
            if (!self)
                return;
            self->m_values.status = status;
            self->rebuildBody();
        };
        startTask(toggleThroughActions(TaskActions(self->m_providers), self->m_inputs.tabType, *target, options),
                  "marking a task done from its popup");
    });
}

// Saves the values when the popup closes, at most once: the first call settles the outcome, even
// if it was a discard, and later calls return at once.
void TaskDetailPopup::storeOnClose()
{
    if (m_stored)
        return;
    m_stored = true;
    if (m_discard || m_inputs.tabType == TabType::global)
        return;
    // The suggestion is only the title field's placeholder, so it becomes the real title here.
    // With "Invoice" suggested and nothing typed, the task is saved as "Invoice", and the changed
    // mark lets it past the next check.
    if (m_values.title.isEmpty() && m_inputs.suggestedTitle && !m_inputs.suggestedTitle->isEmpty()) {
        m_values.title = *m_inputs.suggestedTitle;
        m_values.changed = true;
    }
    // Without a title or a suggestion nothing is saved, whatever else was edited.
    if (!m_values.changed || m_values.title.isEmpty())
        return;
    const TaskEntity task =
        taskPopupSaved(m_values, m_inputs.task, m_inputs.linkedMail, m_inputs.linkedMessage, m_settings, now());
    if (const auto sides = m_providers.read(taskPopupSidesProvider); sides && sides->rememberTaskCreated)
        sides->rememberTaskCreated();
    CreateTaskOptions options;
    // previousTask is what marks the save as an edit; a new task or a duplicate goes without it.
    if (!m_inputs.isCreate && !m_values.duplicate)
        options.previousTask = m_inputs.task;
    // The slot is the one the popup opened with, not the edited one. An all-day end is kept as the
    // last day, while the slot ends a day later: 3 to 4 May gives an end of 5 May.
    options.slotStart = m_values.openingStart;
    options.slotEnd = m_values.openingAllDay ? m_values.openingEnd.addDays(1) : m_values.openingEnd;
    // "Task created" with its Undo (which deletes) is for a new task or a copy: after an
    // edit it would take the edited task away.
    options.showSnack = m_inputs.tabType != TabType::task && !options.previousTask;
    startTask(saveThenReport(TaskActions(m_providers), m_inputs.sourceType, m_inputs.tabType, task, options,
                             m_inputs.onSaved),
              "saving a task from its popup");
}

// Handles keys before the text fields do; returning true keeps the field from also acting on them.
// Enter confirms in both fields, and Escape cancels only from the title. Other combinations, such
// as Shift+Enter in the title, go on to the field.
bool TaskDetailPopup::eventFilter(QObject *watched, QEvent *event)
{
    const bool title = watched == m_title;
    const bool description = watched == m_description;
    if ((title || description) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad's Enter carries a modifier of its own, which is dropped so that it counts as
        // a plain Enter.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && modifiers == Qt::NoModifier) {
            confirm();
            return true;
        }
        if (description && enter && modifiers == Qt::ShiftModifier) {
            // Inserts a real new paragraph, where the field itself would put a line separator
            // inside the current one.
            m_description->textCursor().insertText(QStringLiteral("\n"));
            return true;
        }
        if (title && key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            cancel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shows content beside an anchor or at a point and takes charge of it even on failure: without a
// root host it is deleted, null is returned and onClose never runs.
ui::DismissBarrierRoute *showTaskPopupRoute(const TaskPopupPlace &place, QWidget *content, std::function<void()> onClose)
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root) {
        delete content;
        return nullptr;
    }
    // The rectangle ends up in the root's coordinates. One given together with an anchor widget is
    // relative to that widget and is mapped; without a rectangle the whole widget counts; a
    // rectangle alone is taken as already being in root coordinates. With neither it stays invalid
    // and place.topLeft is used.
    QRectF anchorRect;
    if (place.anchor && place.anchorRect.isValid())
        anchorRect = QRectF(QRect(place.anchor->mapTo(root, place.anchorRect.topLeft()), place.anchorRect.size()));
    else if (place.anchor)
        anchorRect = QRectF(QRect(place.anchor->mapTo(root, QPoint(0, 0)), place.anchor->size()));
    else if (place.anchorRect.isValid())
        anchorRect = QRectF(place.anchorRect);
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    // If the content has been destroyed by the time it is asked for, the request gets null and not
    // a dangling pointer.
    QPointer<QWidget> guarded(content);
    request.content = [guarded]() -> QWidget * { return guarded.data(); };
    request.width = place.width;
    request.radius = 12;
    if (anchorRect.isValid()) {
        request.location = ui::PopupMenuLocation::right;
        // Places the popup 8 to the right of the anchor with the tops level: an anchor at x 100
        // and 50 wide gives 158 at normal scale.
        request.anchor = QPointF(anchorRect.right() + ui::px(8), anchorRect.top());
        request.anchorSize = anchorRect.size();
    } else {
        request.location = ui::PopupMenuLocation::point;
        request.anchor = QPointF(place.topLeft);
    }
    request.onClose = std::move(onClose);
    return ui::showAnchoredPopup(request);
}

ui::DismissBarrierRoute *showTaskDetailPopup(state::ProviderContainer &providers, const TaskPopupPlace &place,
                                             const TaskEntity &task, const QDateTime &occurrenceDate, TabType tabType,
                                             CalendarTaskEditSourceType sourceType)
{
    TaskDetailPopupInputs inputs;
    inputs.tabType = tabType;
    inputs.sourceType = sourceType;
    inputs.task = task;
    // Without a valid occurrence date the task's own displayed start stands in for it.
    inputs.occurrenceDate = occurrenceDate.isValid() ? occurrenceDate : taskDisplayStart(task);
    auto *popup = new TaskDetailPopup(providers, std::move(inputs));
    QPointer<TaskDetailPopup> guarded(popup);
    // Saving hangs on the route's close, so a close that did not come from cancel or delete keeps
    // the edits just as confirm does.
    return showTaskPopupRoute(place, popup, [guarded] {
        if (guarded)
            guarded->storeOnClose();
    });
}

} // namespace quorin::task
