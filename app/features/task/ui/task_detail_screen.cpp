/*
 * Builds the full-page editor of one task and stores its edits without a general save button. The
 * fields and controls write into m_values, while m_task keeps the task as it was opened and is
 * what the edits are compared with. A control's edit passes through controlChanged, which redraws
 * the lower sections and, unless the task repeats, starts the save timer; a text edit starts it
 * when its field loses the focus. Edits of a repeating task wait for their own button, the way
 * back or a change of tab. These paths meet in runSave, which decides whether anything is worth
 * storing and starts the store.
 */
#include "app/features/task/ui/task_detail_screen.h"

#include "app/features/task/application/task_user_action.h"

#include "app/core/start_task.h"
#include "app/core/tab_type.h"
#include "app/core/text_case.h"
#include "app/core/backend/backend_start.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/ui/linked_items.h"
#include "app/features/task/ui/task_color_name.h"
#include "app/features/task/ui/task_color_picker.h"
#include "app/features/task/ui/task_detail_chips.h"
#include "app/features/task/ui/task_detail_parts.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/key_router.h"
#include "app/ui/keyed_item_list_view.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/scrollable_page.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::task {

namespace {

constexpr char32_t kGoBackGlyph = 59580;
constexpr char32_t kCloseGlyph = 59423;
constexpr char32_t kReminderGlyph = 59528;
constexpr char32_t kDuplicateGlyph = 59430;
constexpr char32_t kDeleteGlyph = 59594;
constexpr char32_t kDescriptionGlyph = 59438;
constexpr char32_t kDateGlyph = 59590;
constexpr char32_t kSetDateGlyph = 59395;
constexpr char32_t kSaveRecurringGlyph = 59558;

ui::LogicalKey letterKey(char16_t letter)
{
    // The letter's character code is taken as the key value, so u'd' becomes 100. Callers pass the
    // lower-case letter, since an upper-case one would give a different value.
    return static_cast<ui::LogicalKey>(letter);
}

ui::QuorinButtonTooltip tooltip(const QString &label, ui::KeyList keys = {}, QList<ui::KeyList> alternatives = {})
{
    return taskControlTooltip(TabType::task, label, std::move(keys), std::move(alternatives));
}

// A thin line in the outline colour, `indent` from the left.
class Divider : public QWidget {
public:
    explicit Divider(double indent = 0, QWidget *parent = nullptr) : QWidget(parent), m_indent(indent)
    {
        setFixedHeight(1);
        // The colour and the indent's pixel size are read while painting, so a repaint is enough
        // to follow a style change.
        ui::onStyleChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The indent comes off the width as well, so the line still ends at the right edge: in a
        // widget 300 pixels wide, an indent of 24 pixels paints from 24 for 276 pixels.
        painter.fillRect(QRect(ui::ipx(m_indent), 0, width() - ui::ipx(m_indent), 1), ui::themeOutlineColor());
    }

private:
    double m_indent;
};

QWidget *iconRow(char32_t glyph, QWidget *content, QWidget *, bool alignTop = true)
{
    return taskIconRow(glyph, content, QMarginsF(16, 8, 16, 8), alignTop);
}

// The arguments are taken by value because the coroutine may still be suspended after its caller
// has returned; references could dangle by then.
QCoro::Task<> saveThroughActions(TaskActions actions, TaskEntity task, CreateTaskOptions options)
{
    co_await actions.createTask(CalendarTaskEditSourceType::drag, TabType::task, std::move(task), std::move(options));
}

QCoro::Task<> deleteThroughActions(TaskActions actions, TaskEntity task)
{
    co_await actions.deleteTask(CalendarTaskEditSourceType::addTaskTop, TabType::task, std::move(task), false);
}

} // namespace

TaskDetailScreen::TaskDetailScreen(state::ProviderContainer &providers, const TaskEntity &task,
                                   std::function<void()> onClose, bool reopenFlag, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_task(task), m_onClose(std::move(onClose)),
      m_saveTimer(new QTimer(this)), m_shell(currentShellNotifiers())
{
    setObjectName(QStringLiteral("task_detail_screen"));
    if (const TaskUserSettingsReader read = providers.read(taskUserSettingsProvider))
        m_settings = read();
    const TaskScreenClock clock = providers.read(taskScreenClockProvider);
    // This has to come before buildPage, which fills the fields, the swatch and the sections from
    // m_values. Without a clock from the provider the system time is used.
    m_values = openTaskDetail(task, m_settings, clock ? clock() : QDateTime::currentDateTime());
    // Only whether the read throws matters here, so its result is dropped. m_textsReady is later
    // handed to the repeat chip's text.
    try {
        (void)providers.read(backend::dateFormattingProvider);
        m_textsReady = true;
    } catch (...) {
        // The rule texts stay "Repeat" until the screen is opened again.
    }

    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(kSaveDelayMs);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { runSave(); });

    buildPage(reopenFlag);

    if (m_shell) {
        // The listener holds a guarded pointer, so a tab change reported after the screen is gone
        // does nothing.
        QPointer<TaskDetailScreen> self(this);
        m_tabSubscription = m_shell->currentTab.listen([self] {
            if (self)
                self->currentTabChanged();
        });
    }
}

// The order matters. The fields are cut off first so that their last focus and text events can't
// reach a half-destroyed screen, then the tab listener is closed, and the pending save runs while
// the members it reads still exist. With the save timer idle, flushSave stores nothing.
TaskDetailScreen::~TaskDetailScreen()
{
    // The fields lose the focus as they go: this screen no longer hears of it.
    m_title->removeEventFilter(this);
    m_description->removeEventFilter(this);
    disconnect(m_title, nullptr, this, nullptr);
    disconnect(m_description, nullptr, this, nullptr);
    m_tabSubscription.close();
    // A change made just before the screen went is stored all the same.
    flushSave();
}

qint64 TaskDetailScreen::defaultDuration() const
{
    return m_settings.defaultDurationMinutes();
}

void TaskDetailScreen::buildPage(bool reopenFlag)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const bool wide = ui::KeyedItemListScope::of(parentWidget()).isWide();
    QPointer<TaskDetailScreen> self(this);
    // Wraps a member function for the header's callbacks, which are kept outside this class. The
    // QPointer turns null when the screen is destroyed, and the call is then skipped.
    auto guarded = [self](void (TaskDetailScreen::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };

    ui::ScrollablePageSettings settings;
    settings.hideBackAction = true;
    ui::HeaderAction back;
    back.key = QStringLiteral("task_detail_back");
    back.icon = wide ? kCloseGlyph : kGoBackGlyph;
    back.onTap = guarded(&TaskDetailScreen::goBack);
    back.options = tooltip(wide ? QStringLiteral("Close") : QStringLiteral("Go back"), {ui::LogicalKey::escape});
    settings.leadingActions << back;
    ui::HeaderAction divider;
    divider.separator = true;
    settings.leadingActions << divider;

    ui::HeaderAction color;
    color.key = QStringLiteral("task_detail_color");
    color.square = true;
    // The box is given a function instead of a colour, so it can ask for the current one whenever
    // it needs it. controlChanged therefore only has to call update() on the swatch kept here.
    color.child = [self] {
        auto *swatch = new TaskColorBox([self] { return self ? self->m_values.color : QColor(); });
        if (self)
            self->m_colorSwatch = swatch;
        return swatch;
    };
    color.onTap = [self] {
        if (!self)
            return;
        showTaskColorPicker(self->headerAction(QStringLiteral("task_detail_color")), self->m_values.color,
                            [self](const QColor &picked) {
                                if (self)
                                    self->pickColor(picked);
                            });
    };
    color.options = tooltip(taskColorTooltipText(m_values.color));
    settings.leadingActions << color;

    ui::HeaderAction reminder;
    reminder.key = QStringLiteral("task_detail_add_reminder");
    reminder.icon = kReminderGlyph;
    reminder.popupWidth = 180;
    reminder.options = tooltip(QStringLiteral("Add reminder"));
    // The list is made when the content is asked for, so it offers the options that suit the
    // all-day state of that moment. If the screen is gone, an empty widget is returned in place of
    // null.
    reminder.popupContent = [self]() -> QWidget * {
        if (!self)
            return new QWidget;
        QList<QVariant> items;
        for (TaskReminderOptionType option : addableReminderOptions(self->m_values.allDay))
            items << QVariant::fromValue(int(option));
        // Copied so that the labels keep to the same all-day state the options were chosen for,
        // and so that labelOf doesn't need the screen.
        const bool allDay = self->m_values.allDay;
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
    settings.leadingActions << reminder << divider;

    ui::HeaderAction duplicate;
    duplicate.key = QStringLiteral("task_detail_duplicate");
    duplicate.icon = kDuplicateGlyph;
    duplicate.onTap = guarded(&TaskDetailScreen::duplicateTask);
    duplicate.options = tooltip(QStringLiteral("Dupliacte"), {ui::LogicalKey::control, letterKey(u'd')});
    settings.leadingActions << duplicate;

    ui::HeaderAction remove;
    remove.key = QStringLiteral("task_detail_delete");
    remove.icon = kDeleteGlyph;
    remove.onTap = guarded(&TaskDetailScreen::deleteTask);
    remove.options = tooltip(QStringLiteral("Delete"), {ui::LogicalKey::control, ui::LogicalKey::backspace},
                             {{ui::LogicalKey::control, ui::LogicalKey::deleteKey}});
    settings.leadingActions << remove;

    // Title.
    auto *titleBox = new QWidget;
    auto *titleLayout = new QVBoxLayout(titleBox);
    ui::styleMargins(titleBox, titleLayout, QMarginsF(16, 16, 16, 16));
    m_title = new GrowingTextField(QStringLiteral("Task title"),
                                   [] { return ui::boldTextStyle(ui::themeTitleMediumStyle()); }, std::nullopt, titleBox);
    m_title->setObjectName(QStringLiteral("task_detail_title"));
    m_title->setPlainText(m_values.title);
    titleLayout->addWidget(m_title);
    settings.sections << titleBox << new Divider(0);

    // Description.
    m_description = new GrowingTextField(QStringLiteral("Description"), [] { return ui::bodyMediumTextStyle(); });
    m_description->setObjectName(QStringLiteral("task_detail_description"));
    m_description->setPlainText(m_values.description);
    settings.sections << iconRow(kDescriptionGlyph, m_description, nullptr) << new Divider(24);

    // Linked mails and chat messages.
    m_cards = buildLinkedItemCards(m_providers, m_task, nullptr);
    for (LinkedItemCard *card : std::as_const(m_cards))
        settings.sections << card;

    // Dates, reminders and the explicit save: rebuilt after every change.
    auto *sections = new QWidget;
    // These sections have a layout of their own so that rebuilding them leaves the text fields
    // alone. rebuildSections runs on every keystroke, and recreating the fields there would lose
    // the focus and the cursor.
    m_sectionsLayout = new QVBoxLayout(sections);
    m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
    m_sectionsLayout->setSpacing(0);
    settings.sections << sections;

    m_page = new ui::ScrollablePage(settings, this);
    column->addWidget(m_page);

    // Connected only after setPlainText has filled both fields, so opening a task doesn't count as
    // an edit. Typing updates m_values and the sections, which lets the button for recurring
    // changes appear at once, but it doesn't start the save timer; that waits for the field to
    // lose the focus.
    connect(m_title, &QPlainTextEdit::textChanged, this, [this] {
        setTaskDetailTitle(m_values, m_title->toPlainText());
        rebuildSections();
    });
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        m_values.description = m_description->toPlainText();
        m_values.changed = true;
        rebuildSections();
    });
    m_title->installEventFilter(this);
    m_description->installEventFilter(this);

    m_keyScope = new ui::TabKeyEventScope(this);
    m_keyScope->tab = static_cast<int>(TabType::task);
    m_keyScope->whileEditing = true;
    m_keyScope->onKeyDown = [self](const ui::KeyEventInfo &info) {
        if (!self || info.key != ui::LogicalKey::tab)
            return false;
        // More than one held key means a chord such as Ctrl+Tab, which is left for other handlers.
        // Tab alone moves between the two fields.
        const QSet<ui::LogicalKey> &held = ui::KeyRouter::instance().pressedKeys();
        if (held.size() > 1)
            return false;
        return self->handleScreenKey(Qt::Key_Tab);
    };

    rebuildSections();
    // The focus is asked for again in the first showEvent, because the page is normally still
    // hidden while it is being built.
    m_focusOnShow = reopenFlag;
    if (reopenFlag)
        m_title->setFocus(Qt::OtherFocusReason);
}

void TaskDetailScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusOnShow) {
        // Cleared at once so that later shows, for example after a tab change, leave the focus
        // where it is.
        m_focusOnShow = false;
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *TaskDetailScreen::headerAction(const QString &key) const
{
    return m_page->findChild<QWidget *>(key);
}

bool TaskDetailScreen::isUnchanged() const
{
    return isTaskDetailUnchanged(m_values, m_task);
}

namespace {

// Compares what a reader would see, so a missing value equals an empty one: no description matches
// an empty description, and no reminders match an empty list. Colours are compared by their ARGB
// text, and a task without a colour gives an empty text that matches no real colour.
bool sameAsShown(const TaskEntity &a, const TaskEntity &b)
{
    const auto reminders = [](const TaskEntity &task) { return task.reminders ? *task.reminders : QList<TaskReminder>(); };
    const auto color = [](const TaskEntity &task) {
        return task.backgroundColor ? task.backgroundColor->name(QColor::HexArgb) : QString();
    };
    return a.id == b.id && taskDisplayTitle(a) == taskDisplayTitle(b)
           && a.description.value_or(QString()) == b.description.value_or(QString()) && taskStartAt(a) == taskStartAt(b)
           && taskEndAt(a) == taskEndAt(b) && taskIsAllDay(a) == taskIsAllDay(b) && a.rrule == b.rrule
           && a.status == b.status && reminders(a) == reminders(b) && color(a) == color(b);
}

} // namespace

// A task also counts as shown when it equals one of the recent saves in m_stored. A save that
// comes back from the store can thus be recognised as this screen's own, although m_task still
// holds the opened state.
bool TaskDetailScreen::showsTask(const TaskEntity &task) const
{
    if (sameAsShown(task, m_task))
        return true;
    return std::any_of(m_stored.cbegin(), m_stored.cend(),
                       [&task](const TaskEntity &stored) { return sameAsShown(task, stored); });
}

bool TaskDetailScreen::hasPendingSave() const
{
    return m_saveTimer->isActive();
}

void TaskDetailScreen::scheduleTaskDetailSave()
{
    // Starting a running timer begins its delay again, so a quick run of edits ends in one save,
    // kSaveDelayMs after the last of them.
    m_saveTimer->start();
}

// Runs a waiting save now instead of later. An idle timer means nothing was scheduled, and then
// unsaved edits stay unsaved; callers that must store regardless call runSave themselves.
void TaskDetailScreen::flushSave()
{
    if (!m_saveTimer->isActive())
        return;
    m_saveTimer->stop();
    runSave();
}

void TaskDetailScreen::runSave()
{
    // A task is not stored while its title is empty, whatever else was edited.
    if (!m_values.changed || m_values.title.isEmpty())
        return;
    // Edits that were taken back again, such as a colour changed and then restored, need no store.
    // A duplicate goes on even when it equals m_task, because being equal is what makes it a copy.
    if (isUnchanged() && !m_values.duplicate)
        return;
    CreateTaskOptions options;
    // The previous task is left out for a duplicate, so the actions aren't told that this save
    // replaces m_task.
    if (!m_values.duplicate)
        options.previousTask = m_task;
    options.slotStart = m_values.openingStart;
    // An all-day slot gets one day more at its end: if openingEnd is 4 March, slotEnd becomes 5
    // March. A timed slot passes its end unchanged.
    options.slotEnd = m_values.openingAllDay ? m_values.openingEnd.addDays(1) : m_values.openingEnd;
    TaskEntity task = taskFromDetail(m_values, m_task, m_settings);
    // Copied before the task is moved into the save below. With the limit of 8, the ninth save
    // pushes out the oldest.
    m_stored.append(task);
    // Only the latest few can still come back from the store.
    if (m_stored.size() > 8)
        m_stored.removeFirst();
    startTask(saveThroughActions(TaskActions(m_providers), std::move(task), options), "saving a task's details");
    recordTaskUserAction(m_providers);
}

void TaskDetailScreen::controlChanged()
{
    rebuildSections();
    if (m_colorSwatch)
        m_colorSwatch->update();
    // A control's edit to a repeating task is not stored by itself. rebuildSections has just added
    // the button that stores it, provided something really differs.
    if (!isRecurring())
        scheduleTaskDetailSave();
}

// Calls runSave directly, because flushSave would skip the edits of a repeating task, for which no
// timer may be running. The timer is stopped first so that the same edits aren't stored a second
// time.
void TaskDetailScreen::currentTabChanged()
{
    if (!m_shell || m_shell->currentTab.value() == TabType::task)
        return;
    // Leaving the task tab stores what is pending, whatever the rule.
    m_saveTimer->stop();
    runSave();
}

void TaskDetailScreen::closeAfterSave()
{
    // A second press during the delay is ignored, so m_onClose isn't called twice for one closing.
    if (m_closing)
        return;
    m_closing = true;
    // The save runs first; the close follows once it has started.
    QPointer<TaskDetailScreen> self(this);
    // This delay is as long as the save timer's, so either may fire first. flushSave covers both
    // cases: it runs the save if it is still waiting and does nothing if it has already run.
    QTimer::singleShot(kSaveDelayMs, this, [self] {
        if (!self)
            return;
        self->flushSave();
        self->m_closing = false;
        if (self->m_onClose)
            self->m_onClose();
    });
}

void TaskDetailScreen::goBack()
{
    // Without a repeat rule the pending save can run at once and the page closes in the same call.
    // A repeating task goes through the timer instead, so going back stores its edits too, even if
    // its save button was never pressed.
    if (!isRecurring()) {
        flushSave();
        if (m_onClose)
            m_onClose();
        return;
    }
    scheduleTaskDetailSave();
    closeAfterSave();
}

void TaskDetailScreen::saveRecurringChanges()
{
    scheduleTaskDetailSave();
    closeAfterSave();
}

void TaskDetailScreen::duplicateTask()
{
    duplicateTaskDetail(m_values);
    // Scheduled here and not through controlChanged, which would hold the copy of a repeating task
    // back.
    scheduleTaskDetailSave();
}

void TaskDetailScreen::deleteTask()
{
    // A save still waiting would otherwise run after the delete has started and could store the
    // task again. The stopped timer also keeps the destructor from saving. The delete is given
    // m_task, not the edited values.
    m_saveTimer->stop();
    startTask(deleteThroughActions(TaskActions(m_providers), m_task), "deleting a task");
    recordTaskUserAction(m_providers);
}

void TaskDetailScreen::pickStart(const QDateTime &start)
{
    setTaskDetailStart(m_values, start);
    controlChanged();
}

void TaskDetailScreen::pickEnd(const QDateTime &end)
{
    setTaskDetailEnd(m_values, end, defaultDuration());
    controlChanged();
}

void TaskDetailScreen::removeDates()
{
    unscheduleTaskDetail(m_values);
    controlChanged();
}

void TaskDetailScreen::setDate()
{
    const TaskScreenClock clock = m_providers.read(taskScreenClockProvider);
    scheduleTaskDetail(m_values, clock ? clock() : QDateTime::currentDateTime(), defaultDuration());
    controlChanged();
}

void TaskDetailScreen::setAllDay(bool allDay)
{
    setTaskDetailAllDay(m_values, allDay);
    controlChanged();
}

void TaskDetailScreen::setRule(std::optional<RecurrenceRule> rule)
{
    setTaskDetailRule(m_values, std::move(rule));
    controlChanged();
}

void TaskDetailScreen::addReminderOption(TaskReminderOptionType option)
{
    // The custom option has no fixed offset, so it opens a picker and the reminder arrives later
    // through the callback, when the screen may already be gone. Any other option is turned into a
    // reminder here, and one that yields none adds nothing.
    if (option == TaskReminderOptionType::custom) {
        QPointer<TaskDetailScreen> self(this);
        openCustomTaskReminder(m_values.allDay, [self](const TaskReminder &reminder) {
            if (self)
                self->addReminder(reminder);
        });
        return;
    }
    if (const std::optional<TaskReminder> reminder = reminderOfOption(option))
        addReminder(*reminder);
}

void TaskDetailScreen::addReminder(const TaskReminder &reminder)
{
    // An equal reminder already listed changes nothing.
    if (addTaskDetailReminder(m_values, reminder))
        controlChanged();
}

void TaskDetailScreen::removeReminder(qsizetype index)
{
    removeTaskDetailReminder(m_values, index);
    controlChanged();
}

void TaskDetailScreen::pickColor(const QColor &color)
{
    setTaskDetailColor(m_values, color);
    // The header isn't part of what controlChanged rebuilds, so the tooltip naming the colour has
    // to be replaced here.
    if (auto *action = qobject_cast<ui::QuorinButton *>(headerAction(QStringLiteral("task_detail_color"))))
        action->setOptions(tooltip(taskColorTooltipText(m_values.color)));
    controlChanged();
}

void TaskDetailScreen::rebuildSections()
{
    while (QLayoutItem *item = m_sectionsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A rebuild often starts inside a click on one of these very widgets, such as a
            // reminder chip being removed, so deleting it now would pull it away under its own
            // handler. It is hidden at once so that old and new sections don't show together until
            // the deferred delete runs.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_dateSection = buildDateSection();
    m_sectionsLayout->addWidget(m_dateSection);
    m_sectionsLayout->addWidget(new Divider(0));
    // Reset because the old section is about to be deleted. reminderChipTexts relies on null here
    // to mean that no reminders are shown.
    m_reminderSection = nullptr;
    if (!m_values.reminders.isEmpty()) {
        m_reminderSection = buildReminderSection();
        m_sectionsLayout->addWidget(m_reminderSection);
        m_sectionsLayout->addWidget(new Divider(0));
    }
    m_saveRecurring = nullptr;
    if (isRecurring() && !isUnchanged()) {
        auto *box = new QWidget;
        auto *layout = new QHBoxLayout(box);
        ui::styleMargins(box, layout, QMarginsF(16, 12, 16, 12));
        QPointer<TaskDetailScreen> self(this);
        m_saveRecurring = filledTaskDetailButton(kSaveRecurringGlyph, QStringLiteral("Save recurring changes"),
                                                 tooltip(QStringLiteral("Save recurring changes"),
                                                         {ui::LogicalKey::control, ui::LogicalKey::enter}),
                                                 [self] {
                                                     if (self)
                                                         self->saveRecurringChanges();
                                                 });
        m_saveRecurring->setObjectName(QStringLiteral("task_detail_save_recurring"));
        layout->addWidget(m_saveRecurring, 1);
        m_sectionsLayout->addWidget(box);
    }
}

QWidget *TaskDetailScreen::buildDateSection()
{
    QPointer<TaskDetailScreen> self(this);
    // An undated task gets the single chip that dates it, and returns before the date, all-day and
    // repeat chips are made.
    if (m_values.unscheduled) {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        ui::styleSpacing(content, column, 8);
        auto *setDate = taskDetailChip(QStringLiteral("Set date"), kSetDateGlyph, false);
        setDate->setObjectName(QStringLiteral("task_detail_set_date"));
        setDate->onTap = [self] {
            if (self)
                self->setDate();
        };
        column->addWidget(setDate, 0, Qt::AlignLeft);
        return iconRow(kDateGlyph, content, nullptr, false);
    }

    TaskDateChipActions actions;
    actions.pickStart = [self](const QDateTime &picked) {
        if (self)
            self->pickStart(picked);
    };
    actions.pickEnd = [self](const QDateTime &picked) {
        if (self)
            self->pickEnd(picked);
    };
    actions.removeDates = [self] {
        if (self)
            self->removeDates();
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
                   nullptr, false);
}

QWidget *TaskDetailScreen::buildReminderSection()
{
    QPointer<TaskDetailScreen> self(this);
    auto *flow = new TaskDetailChipFlow;
    for (qsizetype i = 0; i < m_values.reminders.size(); ++i) {
        const TaskReminder &reminder = m_values.reminders.at(i);
        // Each chip remembers its position, which stays right only because every removal rebuilds
        // the section. With three reminders the chips hold 0, 1 and 2; after 0 is removed, the
        // other two are made again with 0 and 1.
        flow->addChip(taskDetailReminderChip(taskReminderCaption(m_values.allDay, reminder.minutes.value_or(0)), [self, i] {
            if (self)
                self->removeReminder(i);
        }));
    }
    return iconRow(kReminderGlyph, flow, nullptr, false);
}

QStringList TaskDetailScreen::dateChipTexts() const
{
    QStringList texts;
    if (!m_dateSection)
        return texts;
    for (const TaskDetailChipFlow *flow : m_dateSection->findChildren<TaskDetailChipFlow *>())
        texts << flow->texts();
    // An undated task shows "Set date" alone.
    if (texts.isEmpty()) {
        for (const ui::TextLabel *label : m_dateSection->findChildren<ui::TextLabel *>(QStringLiteral("chip_text")))
            texts << label->text();
    }
    return texts;
}

QStringList TaskDetailScreen::reminderChipTexts() const
{
    if (!m_reminderSection)
        return {};
    QStringList texts;
    for (const TaskDetailChipFlow *flow : m_reminderSection->findChildren<TaskDetailChipFlow *>())
        texts << flow->texts();
    return texts;
}

QString TaskDetailScreen::repeatChipText() const
{
    return taskDetailRepeatText(m_values.rule, m_textsReady, m_values.start);
}

bool TaskDetailScreen::handleScreenKey(int key)
{
    if (key != Qt::Key_Tab)
        return false;
    // Tab goes round between the two fields. With neither focused nothing moves, yet the key still
    // counts as handled, so Tab doesn't wander into the header or the chips.
    if (m_title->hasFocus())
        m_description->setFocus(Qt::TabFocusReason);
    else if (m_description->hasFocus())
        m_title->setFocus(Qt::TabFocusReason);
    return true;
}

bool TaskDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    const bool title = watched == m_title;
    const bool description = watched == m_description;
    if (!title && !description)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out so that Enter on the number pad counts as a key without
        // modifiers.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Tab && modifiers == Qt::NoModifier)
            return handleScreenKey(Qt::Key_Tab);
        if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            static_cast<QWidget *>(watched)->clearFocus();
            return true;
        }
        // A plain Return ends editing of the title, and the focus loss it causes is what schedules
        // the save below. With Shift or another modifier the key goes on to the field, and in the
        // description Return always does.
        if (title && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            m_title->clearFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !isRecurring()) {
        // Compares the edited field with the opened task, so merely clicking in and out starts no
        // save. A missing title or description counts as empty.
        const bool differs = title ? m_values.title != taskDisplayTitle(m_task).value_or(QString())
                                   : m_values.description != m_task.description.value_or(QString());
        if (differs)
            scheduleTaskDetailSave();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quorin::task
