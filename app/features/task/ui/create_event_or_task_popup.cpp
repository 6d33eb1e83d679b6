/*
 * Keeps an event draft and a task draft side by side while only one of them has a widget on
 * screen. The constructor fills both drafts and calls buildSide, which creates the shown side's
 * widget from its draft; edits return through onDraftChanged into the same draft. switchToTask and
 * switchToEvent first copy the fields into the other draft and then run buildSide again, so the
 * new widget starts from what was typed. Closing ends in storeOnClose, which lets the shown side
 * store once.
 */
#include "app/features/task/ui/create_event_or_task_popup.h"

#include "app/features/task/ui/task_detail_parts.h"
#include "app/features/task/ui/task_detail_popup.h"
#include "app/features/task/ui/task_popup_values.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/button_tooltip.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QHBoxLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace quorin::task {

namespace {

constexpr char32_t kEventGlyph = 59406;
constexpr char32_t kTaskGlyph = 59413;

// The shown side's button is filled with the primary colour and the other with the popup's fill.
// The choice is fixed when the button is built, which is why a switch rebuilds both buttons.
ui::QuorinButtonStyle switchStyle(bool shown)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(10, 4, 10, 4);
    style.borderRadius = 6;
    style.height = 28;
    style.cursor = Qt::PointingHandCursor;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    style.backgroundColor = shown ? ui::ThemeColor(&ui::currentPrimaryColor) : ui::ThemeColor(&ui::popupFillColor);
    style.shadows = {ui::popupShadow()};
    return style;
}

ui::QuorinButton *switchButton(const QString &text, char32_t glyph, bool shown, char16_t letter, TabType tab)
{
    auto *button = new ui::QuorinButton(switchStyle(shown), ui::QuorinButtonAnimationType::scaleAndOpacity);
    auto *content = new QWidget;
    // Presses on the icon or the text fall through to the button; otherwise this child widget
    // would be hit first.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, row, 6);
    const ui::ThemeColor color = shown ? ui::ThemeColor(&ui::themeOnPrimaryColor) : ui::ThemeColor(&ui::themeOnSurfaceColor);
    row->addWidget(new ui::IconView(glyph, 14, color), 0, Qt::AlignVCenter);
    auto *label = new ui::TextLabel(text, [] { return ui::bodyMediumTextStyle(); }, color, nullptr);
    label->setObjectName(QStringLiteral("switch_text"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    button->setChild(content);
    button->setSelected(shown);
    ui::QuorinButtonTooltip tip;
    // The letter is cast straight to a key, so it has to be that key's own code: u'e' is passed on
    // as 101, listed together with control.
    tip.items = {ui::QuorinButtonTooltipItem({ui::LogicalKey::control, static_cast<ui::LogicalKey>(letter)}, text)};
    tip.tab = static_cast<int>(tab);
    button->setOptions(tip);
    return button;
}

} // namespace

TaskEntity newTaskDraft(const QDateTime &start, const QDateTime &end, bool isAllDay, const TaskUserSettings &settings,
                        const QDateTime &now)
{
    TaskEntity draft;
    // The id is made here, before anything is stored, and stays with the draft while the popup
    // moves between its sides.
    draft.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    draft.ownerId = settings.userId;
    draft.startAt = start;
    draft.endAt = end;
    draft.isAllDay = isAllDay;
    // The list fields get empty lists rather than null pointers.
    draft.excludedRecurrenceDate = std::make_shared<const QList<QDateTime>>();
    draft.recurrenceEndAt = end;
    draft.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    draft.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    QList<TaskReminder> reminders;
    // All-day and timed tasks have separate default reminders. With no default set, or one for
    // which reminderOfOption gives nothing, the draft simply has no reminder.
    const std::optional<TaskReminderOptionType> option =
        isAllDay ? settings.defaultAllDayTaskReminderType : settings.defaultTaskReminderType;
    if (option) {
        if (const std::optional<TaskReminder> reminder = reminderOfOption(*option))
            reminders.append(*reminder);
    }
    draft.reminders = std::make_shared<const QList<TaskReminder>>(reminders);
    // A missing or unreadable hex value gives an invalid QColor, which selects the default colour.
    // Going through name() drops any alpha: "#80FF0000" ends up as the opaque "#ff0000".
    QColor color = settings.taskColorHex ? QColor(*settings.taskColorHex) : QColor();
    draft.backgroundColor = color.isValid() ? QColor(color.name()) : defaultTaskColor();
    draft.createdAt = now;
    draft.locallyChanged = true;
    return draft;
}

// The container is kept by reference and read again whenever a task side is built, so it must
// outlive the popup. The inputs are moved into m_inputs, and the body reads them only from there.
CreateEventOrTaskPopup::CreateEventOrTaskPopup(state::ProviderContainer &providers, CreateEventOrTaskInputs inputs,
                                               QWidget *parent)
    : QWidget(parent), m_providers(providers), m_inputs(std::move(inputs)),
      m_sides(providers.read(taskPopupSidesProvider))
{
    setObjectName(QStringLiteral("create_event_or_task_popup"));
    // Without a settings reader the default-constructed settings stand, and the draft is still
    // built.
    TaskUserSettings settings;
    if (const TaskUserSettingsReader read = providers.read(taskUserSettingsProvider))
        settings = read();
    // The clock can be replaced through its provider; the system time is used only when the
    // provider gives none. The same now serves the creation time and the suggested hours.
    const TaskScreenClock clock = providers.read(taskScreenClockProvider);
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    m_description = cleanSuggestedDescription(m_inputs.suggestedDescription);

    const EventPopupSide *eventSide = m_sides ? &m_sides->eventPopup : nullptr;
    // An event side without a canDraft check counts as able to draft; one without makePopup does
    // not. The answer is taken once here and holds for the popup's life.
    m_canDraftEvent = eventSide && eventSide->makePopup && (!eventSide->canDraft || eventSide->canDraft());
    // Without an event draft the event side cannot show: the popup opens on the task side.
    m_showsTask = !(m_inputs.isEvent && m_canDraftEvent);

    m_eventDraft = EventDraftFields{QString(), m_description, m_inputs.start, m_inputs.end, m_inputs.isAllDay, std::nullopt};
    m_taskDraft = newTaskDraft(m_inputs.start, m_inputs.end, m_inputs.isAllDay, settings, now);
    // The timed range is the pair of hours to use when an all-day item becomes timed. An all-day
    // opening has no hours of its own, so one is made up: if the next quarter is 10:15 and the
    // default duration is 30 minutes, it is 10:15 to 10:45.
    if (m_inputs.isAllDay) {
        m_timedStart = nextQuarterHour(now);
        m_timedEnd = m_timedStart.addSecs(settings.defaultDurationMinutes() * 60);
    } else {
        m_timedStart = m_inputs.start;
        m_timedEnd = m_inputs.end;
    }

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(this, m_column, 8);
    buildSide();
    // The opener hears of the initial side too. This runs inside the constructor, before the
    // caller has the popup's pointer.
    if (m_inputs.onTypeChanged)
        m_inputs.onTypeChanged(m_showsTask);
}

CreateEventOrTaskPopup::~CreateEventOrTaskPopup()
{
    // Reports that the widget is gone, not that its route closed. Nothing is stored from here;
    // that must have happened through storeOnClose.
    if (m_inputs.onClosed)
        m_inputs.onClosed();
}

TaskDetailPopup *CreateEventOrTaskPopup::taskSide() const
{
    // Defined here because QPointer casts to TaskDetailPopup, which needs the full type, and the
    // header only declares it.
    return m_taskSide.data();
}

void CreateEventOrTaskPopup::rebuildSwitch()
{
    // The switch's buttons may be running the tap that got here: they go after it.
    if (m_switch) {
        m_column->removeWidget(m_switch);
        // deleteLater leaves the old row alive until the event loop runs, so it is hidden now to
        // keep it from showing beside the new one.
        m_switch->hide();
        m_switch->deleteLater();
    }
    m_switch = nullptr;
    m_eventButton = nullptr;
    m_taskButton = nullptr;
    if (!m_canDraftEvent)
        return;
    m_switch = new QWidget;
    auto *row = new QHBoxLayout(m_switch);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(m_switch, row, 8);
    // The tap handlers hold a guarded pointer, so a tap that arrives after the popup is destroyed
    // does nothing.
    QPointer<CreateEventOrTaskPopup> self(this);
    m_eventButton = switchButton(QStringLiteral("Event"), kEventGlyph, !m_showsTask, u'e', m_inputs.tabType);
    m_eventButton->setObjectName(QStringLiteral("create_popup_event"));
    m_eventButton->onTap = [self] {
        if (self)
            self->switchToEvent();
    };
    m_taskButton = switchButton(QStringLiteral("Task"), kTaskGlyph, m_showsTask, u't', m_inputs.tabType);
    m_taskButton->setObjectName(QStringLiteral("create_popup_task"));
    m_taskButton->onTap = [self] {
        if (self)
            self->switchToTask();
    };
    row->addWidget(m_eventButton);
    row->addWidget(m_taskButton);
    row->addStretch(1);
    // Index 0 keeps the switch on top whatever else the column holds; the sides are appended below
    // it.
    m_column->insertWidget(0, m_switch);
}

void CreateEventOrTaskPopup::buildSide()
{
    // The hidden side is torn down and stores nothing.
    for (QWidget *side : {static_cast<QWidget *>(m_taskSide.data()), m_eventSide.data()}) {
        if (!side)
            continue;
        m_column->removeWidget(side);
        side->hide();
        side->deleteLater();
    }
    // The old widgets still exist until deleteLater takes effect, so the pointers would not clear
    // themselves yet. Clearing them keeps storeOnClose from reaching a side that is being torn
    // down.
    m_taskSide.clear();
    m_eventSide.clear();
    rebuildSwitch();
    QPointer<CreateEventOrTaskPopup> self(this);
    if (m_showsTask) {
        TaskDetailPopupInputs inputs;
        inputs.tabType = m_inputs.tabType;
        inputs.sourceType = m_inputs.sourceType;
        inputs.task = m_taskDraft;
        // These three are the values the popup was opened with; later edits travel in the draft
        // above.
        inputs.isAllDay = m_inputs.isAllDay;
        inputs.start = m_inputs.start;
        inputs.end = m_inputs.end;
        // The draft's own day: dates moved on the event side stay where they were moved to.
        const QDateTime draftStart = taskStartAt(m_taskDraft).value_or(m_inputs.start);
        // Midnight of the start's local day: a start at 14:30 local time becomes 00:00 of that
        // same day. A draft without a start uses the opening one.
        inputs.occurrenceDate = QDateTime(draftStart.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
        inputs.suggestedTitle = m_inputs.suggestedTitle;
        inputs.suggestedDescription = m_description;
        inputs.linkedMessage = m_inputs.linkedMessage;
        inputs.linkedMail = m_inputs.linkedMail;
        inputs.onSaved = m_inputs.onSaved;
        inputs.onTitleChanged = m_inputs.onTitleChanged;
        inputs.onColorChanged = m_inputs.onColorChanged;
        inputs.onDatesChanged = m_inputs.onDatesChanged;
        inputs.onDraftChanged = [self](const TaskEntity &draft) {
            if (!self)
                return;
            self->m_changed = true;
            self->m_taskDraft = draft;
            // Only timed edits update the remembered hours. Turning the draft into an all-day one
            // therefore leaves the last timed range in place for turning it back.
            if (!taskIsAllDay(draft)) {
                self->m_timedStart = taskDisplayStart(draft);
                self->m_timedEnd = taskDisplayEnd(draft);
            }
        };
        inputs.isCreate = true;
        inputs.timedStart = m_timedStart;
        inputs.timedEnd = m_timedEnd;
        inputs.hasChanges = m_changed;
        // A description given here opens the popup; a switch hands the draft's own.
        if (m_taskDraft.description)
            inputs.suggestedDescription = m_taskDraft.description;
        m_taskSide = new TaskDetailPopup(m_providers, std::move(inputs));
        m_column->addWidget(m_taskSide);
        return;
    }
    // Reached only with m_canDraftEvent true, which implies that m_sides and makePopup are set;
    // the call below relies on that.
    EventPopupSettings settings;
    settings.tabType = m_inputs.tabType;
    settings.sourceType = m_inputs.sourceType;
    settings.suggestedTitle = m_inputs.suggestedTitle;
    settings.suggestedDescription = m_description;
    settings.linkedMessage = m_inputs.linkedMessage;
    settings.linkedMail = m_inputs.linkedMail;
    settings.timedStart = m_timedStart;
    settings.timedEnd = m_timedEnd;
    settings.hasChanges = m_changed;
    settings.onSaved = m_inputs.onSaved;
    settings.onTitleChanged = m_inputs.onTitleChanged;
    settings.onColorChanged = m_inputs.onColorChanged;
    settings.onDatesChanged = m_inputs.onDatesChanged;
    settings.onDraftChanged = [self](const EventDraftFields &draft) {
        if (!self)
            return;
        self->m_changed = true;
        self->m_eventDraft = draft;
        if (!draft.isAllDay) {
            self->m_timedStart = draft.start;
            self->m_timedEnd = draft.end;
        }
    };
    settings.close = [self](bool discard) {
        if (self)
            self->closeRoute(discard);
    };
    m_eventSide = m_sides->eventPopup.makePopup(m_eventDraft, settings);
    // If makePopup returns null, the column is left with the switch alone, and storeOnClose finds
    // no event widget to store.
    if (m_eventSide)
        m_column->addWidget(m_eventSide);
}

// Does nothing when the task is already shown. Otherwise the new side counts as changed, even if
// nothing was typed.
void CreateEventOrTaskPopup::switchToTask()
{
    if (m_showsTask)
        return;
    m_showsTask = true;
    m_changed = true;
    // The event draft's fields carry over; the task keeps its reminders and colour.
    TaskChanges changes;
    changes.title = m_eventDraft.title;
    changes.description = m_eventDraft.description;
    changes.startAt = m_eventDraft.start;
    changes.endAt = m_eventDraft.end;
    changes.isAllDay = m_eventDraft.isAllDay;
    // An unset rrule in the changes cannot say that the rule was removed, so an event without one
    // asks for the clearing outright. A task that repeated before and lost its rule on the event
    // side ends up without a rule.
    if (m_eventDraft.rule)
        changes.rrule = m_eventDraft.rule;
    else
        changes.clearRrule = true;
    m_taskDraft = copyTask(m_taskDraft, changes);
    buildSide();
    if (m_inputs.onTypeChanged)
        m_inputs.onTypeChanged(true);
}

// Ignored when the event is already shown or cannot be drafted, so m_showsTask is never false
// without an event side to build.
void CreateEventOrTaskPopup::switchToEvent()
{
    if (!m_showsTask || !m_canDraftEvent)
        return;
    m_showsTask = false;
    m_changed = true;
    // The event's title and description are plain strings, so a missing value on the task becomes
    // an empty one.
    m_eventDraft.title = taskDisplayTitle(m_taskDraft).value_or(QString());
    m_eventDraft.description = m_taskDraft.description.value_or(QString());
    // A task without a start or an end leaves the event draft's earlier value in place, so the
    // event does not lose its dates.
    if (const auto start = taskStartAt(m_taskDraft))
        m_eventDraft.start = *start;
    if (const auto end = taskEndAt(m_taskDraft))
        m_eventDraft.end = *end;
    m_eventDraft.isAllDay = taskIsAllDay(m_taskDraft);
    m_eventDraft.rule = m_taskDraft.rrule;
    buildSide();
    if (m_inputs.onTypeChanged)
        m_inputs.onTypeChanged(false);
}

// A discard sticks: a later call with false does not undo it. The flag has to be set before the
// route closes, because closing is what leads to storeOnClose. Outside a route nobody would make
// that call, so it is made directly.
void CreateEventOrTaskPopup::closeRoute(bool discard)
{
    m_eventDiscarded = m_eventDiscarded || discard;
    if (ui::Route *route = routeAround(this))
        route->close();
    else
        storeOnClose();
}

void CreateEventOrTaskPopup::storeOnClose()
{
    if (m_stored)
        return;
    // Set before storing, so a second call made while the store is running returns at once.
    m_stored = true;
    if (m_showsTask) {
        if (m_taskSide)
            m_taskSide->storeOnClose();
        return;
    }
    // The discard flag concerns the event side only; a shown task is stored by the branch above
    // whatever the flag says.
    if (!m_eventDiscarded && m_eventSide && m_sides && m_sides->eventPopup.storeOnClose)
        m_sides->eventPopup.storeOnClose(m_eventSide);
}

ui::DismissBarrierRoute *showCreateEventOrTaskPopup(state::ProviderContainer &providers, const TaskPopupPlace &place,
                                                    CreateEventOrTaskInputs inputs)
{
    auto *popup = new CreateEventOrTaskPopup(providers, std::move(inputs));
    // The route keeps this callback, and the popup may be destroyed before it runs; the guarded
    // pointer then turns it into a no-op.
    QPointer<CreateEventOrTaskPopup> guarded(popup);
    return showTaskPopupRoute(place, popup, [guarded] {
        if (guarded)
            guarded->storeOnClose();
    });
}

} // namespace quorin::task
