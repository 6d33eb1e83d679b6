/*
 * Shows one popup that edits either an event or a task and lets the user flip between the two.
 * Only one editor exists in use at a time: a flip discards it and builds the other from a shared
 * set of remembered fields, which the editors' change callbacks keep up to date. The switch is
 * rebuilt along with the editor and handed to it, so the highlighted button matches the side on
 * show. The event editor comes from a factory supplied through a provider, and without that
 * factory the popup shows the task side.
 */
#include "app/features/task/ui/task_editor_popup.h"

#include "app/features/task/ui/task_edit_dialog.h"
#include "app/features/task/ui/task_popup_values.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorin::task {

namespace {

constexpr char32_t kEventGlyph = 59406;
constexpr char32_t kTaskGlyph = 59413;

// The switch's band: two equal buttons 16 apart over a one-pixel bottom border.
class SwitchHeader : public QWidget {
public:
    SwitchHeader()
    {
        // The border colour is read at paint time, so a repaint is enough to follow a theme
        // change.
        ui::onStyleChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Rows count from 0, so the last one is height() - 1: in a band 52 high the border is
        // drawn at y = 51.
        painter.fillRect(QRect(0, height() - 1, width(), 1), ui::themeOutlineColor());
    }
};

// Builds one half of the switch. The shown side gets the primary fill with its matching text
// colour, the other a faint fill. These colours are fixed here, so a change of side needs a new
// button.
ui::QuorinButton *headerButton(const QString &text, char32_t glyph, bool shown)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(10, 6, 10, 6);
    style.borderRadius = 8;
    style.height = 32;
    style.cursor = Qt::PointingHandCursor;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    style.backgroundColor = shown ? ui::ThemeColor(&ui::currentPrimaryColor) : ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    auto *content = new QWidget;
    // Lets presses on the icon and text pass through to the button underneath, which handles the
    // tap.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, row, 6);
    const ui::ThemeColor color = shown ? ui::ThemeColor(&ui::themeOnPrimaryColor) : ui::ThemeColor(&ui::themeOnSurfaceColor);
    // Equal stretches before and after keep the icon and text centred together.
    row->addStretch(1);
    row->addWidget(new ui::IconView(glyph, 16, color), 0, Qt::AlignVCenter);
    row->addWidget(new ui::TextLabel(text, [] { return ui::bodyMediumTextStyle(); }, color, nullptr), 0, Qt::AlignVCenter);
    row->addStretch(1);
    button->setChild(content);
    button->setSelected(shown);
    return button;
}

} // namespace

// The remembered fields are filled before build(), which reads them for the first editor. The
// suggested title is not among them; it goes to each editor separately from a typed title.
TaskEditorPopup::TaskEditorPopup(state::ProviderContainer &providers, TaskEditorPopupInputs inputs, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_inputs(std::move(inputs)),
      m_sides(providers.read(taskPopupSidesProvider))
{
    setObjectName(QStringLiteral("task_editor_popup"));
    m_remembered.description = cleanSuggestedDescription(m_inputs.suggestedDescription);
    m_remembered.start = m_inputs.start;
    m_remembered.end = m_inputs.end;
    m_remembered.isAllDay = m_inputs.isAllDay;
    // The event side opens only if it was asked for and a factory exists. With isEvent true but no
    // factory, the bracket is false and the task side is shown.
    m_showsTask = !(m_inputs.isEvent && m_sides && m_sides->eventEditor.makeEditor);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    build();
}

// Offers the switch only when an event editor can be made and a calendar account is reported. A
// missing account check counts as no account. The answer is asked afresh on each call.
bool TaskEditorPopup::hasSwitch() const
{
    if (!m_sides || !m_sides->eventEditor.makeEditor || !m_sides->eventEditor.hasCalendarAccount)
        return false;
    return m_sides->eventEditor.hasCalendarAccount();
}

QWidget *TaskEditorPopup::buildHeader()
{
    // Cleared first so that, without a switch, neither pointer still refers to a button of the
    // previous header.
    m_eventButton = nullptr;
    m_taskButton = nullptr;
    if (!hasSwitch())
        return nullptr;
    auto *header = new SwitchHeader;
    header->setObjectName(QStringLiteral("task_editor_switch"));
    auto *row = new QHBoxLayout(header);
    ui::styleMargins(header, row, QMarginsF(16, 10, 16, 10));
    ui::styleSpacing(header, row, 16);
    // The tap handlers hold a guarded pointer, which turns null if the popup is destroyed.
    QPointer<TaskEditorPopup> self(this);
    m_eventButton = headerButton(QStringLiteral("Event"), kEventGlyph, !m_showsTask);
    m_eventButton->setObjectName(QStringLiteral("editor_popup_event"));
    m_eventButton->onTap = [self] {
        if (self)
            self->switchToEvent();
    };
    m_taskButton = headerButton(QStringLiteral("Task"), kTaskGlyph, m_showsTask);
    m_taskButton->setObjectName(QStringLiteral("editor_popup_task"));
    m_taskButton->onTap = [self] {
        if (self)
            self->switchToTask();
    };
    // Equal stretch factors share the width: at 420 wide, less 32 of margins and the gap of 16,
    // each button gets 186.
    row->addWidget(m_eventButton, 1);
    row->addWidget(m_taskButton, 1);
    return header;
}

// Replaces the current editor with one for the side in m_showsTask. Callers set that flag first.
void TaskEditorPopup::build()
{
    if (m_editor) {
        // A flip starts in the tap handler of a button inside the old editor, so deletion waits
        // for the event loop. Hiding it now keeps the two editors from showing together.
        m_editor->hide();
        m_editor->deleteLater();
    }
    QWidget *header = buildHeader();
    QPointer<TaskEditorPopup> self(this);
    // The editors write what is typed into the remembered values, without a redraw.
    auto remember = [self](auto member) {
        // Takes a pointer to a field and returns a callback that assigns to it, so one helper
        // serves text, dates and the all-day flag.
        return [self, member](const auto &value) {
            if (self)
                self->m_remembered.*member = value;
        };
    };
    if (m_showsTask) {
        TaskEditDialogValues values;
        values.start = m_remembered.start;
        values.end = m_remembered.end;
        values.isAllDay = m_remembered.isAllDay;
        // The day is taken in local time: a start of 22:30 UTC on the 3rd, seen at UTC+2, is 00:30
        // on the 4th, giving midnight of the 4th.
        values.occurrenceDate = QDateTime(m_remembered.start.toLocalTime().date(), QTime(0, 0), Qt::LocalTime);
        values.tabType = m_inputs.tabType;
        values.sourceType = m_inputs.sourceType;
        values.suggestedTitle = m_inputs.suggestedTitle;
        values.title = m_remembered.title;
        values.description = m_remembered.description;
        values.linkedMessage = m_inputs.linkedMessage;
        values.linkedMail = m_inputs.linkedMail;
        values.switchControl = header;
        values.onTitleChanged = remember(&EventEditorFields::title);
        values.onDescriptionChanged = remember(&EventEditorFields::description);
        values.onStartChanged = remember(&EventEditorFields::start);
        values.onEndChanged = remember(&EventEditorFields::end);
        values.onAllDayChanged = remember(&EventEditorFields::isAllDay);
        m_editor = new TaskEditDialog(m_providers, values);
    } else {
        EventEditorSettings settings;
        settings.tabType = m_inputs.tabType;
        settings.sourceType = m_inputs.sourceType;
        settings.suggestedTitle = m_inputs.suggestedTitle;
        settings.linkedMessage = m_inputs.linkedMessage;
        settings.linkedMail = m_inputs.linkedMail;
        settings.header = header;
        settings.onTitleChanged = remember(&EventEditorFields::title);
        settings.onDescriptionChanged = remember(&EventEditorFields::description);
        settings.onStartChanged = remember(&EventEditorFields::start);
        settings.onEndChanged = remember(&EventEditorFields::end);
        settings.onAllDayChanged = remember(&EventEditorFields::isAllDay);
        // The task side is given no calendar, so the key stays here untouched during a flip and
        // reaches the next event editor through m_remembered.
        settings.onCalendarChanged = [self](const QString &key) {
            if (self)
                self->m_remembered.calendarKey = key;
        };
        m_editor = m_sides->eventEditor.makeEditor(m_remembered, settings);
        // The header has no parent yet, so when no editor is returned to take it over, it must be
        // freed here. Deleting a null header does nothing.
        if (!m_editor)
            delete header;
    }
    if (m_editor)
        m_column->addWidget(m_editor);
}

// Tapping the side already shown returns early and leaves the current editor in place.
void TaskEditorPopup::switchToTask()
{
    if (m_showsTask)
        return;
    m_showsTask = true;
    build();
}

void TaskEditorPopup::switchToEvent()
{
    // The account is checked again because it may have gone since the button was built.
    // hasSwitch() also ensures that m_sides and its factory exist before build() uses them.
    if (!m_showsTask || !hasSwitch())
        return;
    m_showsTask = false;
    build();
}

void TaskEditorPopup::mousePressEvent(QMouseEvent *event)
{
    // Only focus held by a widget inside this popup is dropped; focus elsewhere in the application
    // is left alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

// Returns null when there is no root host to show the dialog in.
ui::ModalDialogRoute *showTaskEditorPopup(state::ProviderContainer &providers, TaskEditorPopupInputs inputs)
{
    if (!ui::UiGlobals::rootHost())
        return nullptr;
    ui::AppDialogOptions options;
    options.size = QSizeF(420, 640);
    state::ProviderContainer *container = &providers;
    // The inputs are copied into the builder, but the container is held by pointer and must still
    // exist when the popup is created and while it is open.
    return ui::showAppDialog([container, inputs]() -> QWidget * { return new TaskEditorPopup(*container, inputs); },
                             options);
}

} // namespace quorin::task
