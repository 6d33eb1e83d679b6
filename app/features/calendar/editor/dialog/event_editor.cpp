/*
 * Builds the event editor and keeps its widgets in step with EventEditorController, which holds
 * the state being edited. The title, location and description fields are made once and write their
 * edits to the controller; the header and the sections below the fields are replaced whenever the
 * controller signals a change, so typing keeps its cursor and focus. Replaced controls are found
 * again by name through m_controls. The functions at the end fill EventEditorInputs and show the
 * editor in a modal route, or return it for embedding.
 */
#include "app/features/calendar/editor/dialog/event_editor.h"

#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/choice_box.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/calendar/editor/dialog/event_editor_controller.h"
#include "app/features/calendar/editor/event/delete_event_dialog.h"
#include "app/features/calendar/editor/event/event_popup_sections.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/editor/fields/location_field.h"
#include "app/ui/app_icons.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/panel_header.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::event_editor {

using namespace quorin::ui;
using calendar_editor::fieldChip;
using calendar_editor::fieldPopupButton;

namespace {

constexpr char32_t kCloseIcon = 59416;
constexpr char32_t kCheckIcon = 59414;
constexpr char32_t kDeleteIcon = 59594;
constexpr char32_t kDuplicateIcon = 59430;
constexpr char32_t kClockIcon = 59541;
constexpr char32_t kLocationIcon = 59538;
constexpr char32_t kDescriptionIcon = 59438;
constexpr char32_t kBellIcon = 59563;
constexpr char32_t kRepeatIcon = 59540;
constexpr char32_t kDropDownIcon = 59682;
constexpr char32_t kRemoveIcon = 59420;
// Lengths in minutes. Each gets a chip in the date section, filled when the event is exactly that
// long.
constexpr int kDurationPresets[] = {15, 30, 45, 60, 75, 90, 120};
constexpr int kShowcaseCompletionMs = 1000;

// A section row: an icon at the left of its content.
QWidget *sectionRow(char32_t icon, QWidget *content)
{
    // The icon is aligned to the top, so it stays beside the first line when the content grows
    // taller; the content takes all the remaining width.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconView(icon, 18, ThemeColor(&secondaryTextColor)), 0, Qt::AlignTop);
    layout->addWidget(content, 1);
    styleSpacing(row, layout, 12);
    return row;
}

// A thin line in the theme's outline colour. Its height is held at one pixel or more, so that a
// small scale cannot round it away, and the colour is looked up at each paint, so the update on a
// style change is enough to recolour it.
class Divider : public QWidget {
public:
    Divider() { onStyleChanged(this, [this] { setFixedHeight(std::max(1, ipx(1))); update(); }); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), themeOutlineColor()); }
};

// A wrapping line of chips: rows of at most `perRow` items, 8 apart, rows 6 apart.
struct ChipLines {
    // Has no parent until the caller places it in a layout, which then takes it over.
    QWidget *widget;
    QVBoxLayout *rows;
    // The line being filled. It is null until the first chip or newLine(), so a ChipLines that is
    // never used yields an empty widget.
    QHBoxLayout *row = nullptr;
    ChipLines()
    {
        widget = new QWidget;
        rows = new QVBoxLayout(widget);
        rows->setContentsMargins(0, 0, 0, 0);
        styleSpacing(widget, rows, 6);
    }
    // Opens the first line when needed. Nothing wraps by width here: the caller decides where a
    // line ends by calling newLine().
    void add(QWidget *item)
    {
        if (!row)
            newLine();
        row->addWidget(item);
    }
    // The stretch closes the line before it, which keeps its chips at the left at their own width
    // instead of spreading them out.
    void newLine()
    {
        if (row)
            row->addStretch(1);
        row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        styleSpacing(widget, row, 8);
        rows->addLayout(row);
    }
    // Call once, after the last chip: it gives the open line the closing stretch that newLine()
    // gives the earlier ones.
    QWidget *done()
    {
        if (row)
            row->addStretch(1);
        return widget;
    }
};

// Only the small cross reacts to a press; the text beside it is a plain label. The callback moves
// into the button and so lives as long as the chip.
QWidget *removableChip(const QString &text, std::function<void()> onRemove)
{
    auto *chip = new QWidget;
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextLabel(text, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor)));
    QuorinButtonStyle look;
    look.borderRadius = 4;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    look.cursor = Qt::PointingHandCursor;
    auto *remove = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    remove->setChild(new IconView(kRemoveIcon, 14, ThemeColor(&secondaryTextColor)));
    remove->onTap = std::move(onRemove);
    row->addWidget(remove);
    styleSpacing(chip, row, 4);
    return chip;
}

// A rounded square in a calendar's own colour, which does not follow the theme. The size is kept
// unscaled and turned into pixels again at each style change.
class ColorSquare : public QWidget {
public:
    ColorSquare(QColor color, double size) : m_color(std::move(color)), m_size(size)
    {
        onStyleChanged(this, [this] { setFixedSize(ipx(m_size), ipx(m_size)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawRoundedRect(rect(), px(4), px(4));
    }

private:
    QColor m_color;
    double m_size;
};

} // namespace

EventEditor::EventEditor(state::ProviderContainer &container, EventEditorInputs inputs, QWidget *parent)
    : QWidget(parent)
{
    // Taken out before the inputs are moved into the controller, because a moved-from object
    // should no longer be read.
    QWidget *headerExtra = inputs.header;
    // Created before any widget, since everything below reads its state. As a child of the editor
    // it is destroyed along with it, which is why the callbacks stored in popups and dialogs hold
    // it through a QPointer.
    m_controller = new EventEditorController(container, std::move(inputs), this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // This first header goes in at position 0, so the extra header widget added next lands below
    // it and stays there when later headers replace the first.
    rebuildHeader();
    if (headerExtra)
        m_column->addWidget(headerExtra);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("editorBody"));
    // The body is the guided tour's step on linked chats; the step takes a second to complete.
    event_popup::attachLinkedChatShowcase(m_scroll, kShowcaseCompletionMs);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    styleQtWidget(m_scroll->verticalScrollBar());
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(body);
    styleMargins(this, m_rows, QMarginsF(16, 12, 16, 12));
    styleSpacing(this, m_rows, 10);
    m_scroll->setWidget(body);
    // The scroll area fills its widget unless told otherwise after setWidget.
    body->setAutoFillBackground(false);
    m_column->addWidget(m_scroll, 1);

    const EventEditorState &state = m_controller->state();
    // Read once for the three text fields, whose enabled state is set only here. The header and
    // the sections ask canEdit() again at every rebuild.
    const bool editable = m_controller->canEdit();
    QPointer<EventEditor> self(this);

    m_title = new QLineEdit(body);
    m_title->setFrame(false);
    m_title->setText(state.title);
    m_title->setPlaceholderText(state.titleHint.value_or(QStringLiteral("Event title")));
    m_title->setEnabled(editable);
    m_title->setObjectName(QStringLiteral("titleField"));
    TextFieldLook titleLook;
    titleLook.text = [] { return themeTitleMediumStyle(); };
    titleLook.horizontalPadding = 0;
    styleTextField(m_title, titleLook);
    // textEdited reports only the user's typing, not setText(), so filling the field from code
    // does not write back to the controller. The state is read again after setTitle() because the
    // hint may have changed with the title; an empty hint gives way to the standard placeholder.
    connect(m_title, &QLineEdit::textEdited, this, guarded("event editor textEdited", [this](const QString &text) {
        m_controller->setTitle(text);
        const EventEditorState &now = m_controller->state();
        m_title->setPlaceholderText(now.titleHint && !now.titleHint->isEmpty() ? *now.titleHint
                                                                               : QStringLiteral("Event title"));
    }));
    m_rows->addWidget(m_title);
    m_rows->addWidget(new Divider);

    calendar_editor::LocationField::Inputs location;
    // An empty location is passed on as no text at all rather than as an empty string.
    location.initialText = state.location.isEmpty() ? std::nullopt : std::optional<QString>(state.location);
    location.large = true;
    location.enabled = editable;
    location.textStyle = [] { return bodyLargeTextStyle(); };
    location.onChanged = [self](const QString &text) {
        if (self)
            self->m_controller->setLocation(text);
    };
    m_location = new calendar_editor::LocationField(std::move(location));
    m_rows->addWidget(sectionRow(kLocationIcon, m_location));
    m_rows->addWidget(new Divider);

    m_description = new QPlainTextEdit;
    m_description->setPlaceholderText(QStringLiteral("Description"));
    m_description->setPlainText(state.description);
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setEnabled(editable);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    styleQtWidget(m_description);
    // The field is between one and five text lines high, plus 10 scaled pixels. With a line
    // spacing of 20 and a scale of 1 that is 30 to 110; longer text scrolls inside it. The bounds
    // depend on the font, so they are computed again at each style change.
    onStyleChanged(m_description, [this] {
        const QFontMetrics metrics(m_description->font());
        m_description->setMinimumHeight(metrics.lineSpacing() + ipx(10));
        m_description->setMaximumHeight(metrics.lineSpacing() * 5 + ipx(10));
    });
    // QPlainTextEdit also emits textChanged when only formatting changes, so the text is compared
    // with the state first and an unchanged description does not reach the controller.
    connect(m_description, &QPlainTextEdit::textChanged, this, guarded("event editor textChanged", [this] {
        if (m_description->toPlainText() != m_controller->state().description)
            m_controller->setDescription(m_description->toPlainText());
    }));
    m_rows->addWidget(sectionRow(kDescriptionIcon, m_description));
    m_rows->addWidget(new Divider);

    // This container stays for the editor's whole life; rebuildSections() replaces only what is in
    // it, which leaves the text fields above untouched.
    m_sections = new QWidget(body);
    m_sectionRows = new QVBoxLayout(m_sections);
    m_sectionRows->setContentsMargins(0, 0, 0, 0);
    styleSpacing(m_sections, m_sectionRows, 10);
    m_sections->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_rows->addWidget(m_sections);
    // Free room under the last row.
    m_rows->addSpacing(ipx(200));
    m_rows->addStretch(1);
    // Fills the sections for the first time, before the signals are connected; from then on the
    // controller's changed signal does it.
    rebuildSections();

    connect(m_controller, &EventEditorController::changed, this, guarded("event editor changed", [this] {
        rebuildHeader();
        rebuildSections();
    }));
    // The busy state shows only in the header, as the spinner and the inactive duplicate button,
    // so the sections are left alone.
    connect(m_controller, &EventEditorController::busyChanged, this, guarded("event editor busyChanged", [this](bool) { rebuildHeader(); }));
    // A new event starts with the cursor in its title. The focus is set from the event loop
    // because the editor is not on screen yet while its constructor runs.
    if (!m_controller->inputs().event) {
        QTimer::singleShot(0, m_title, guarded("event editor timer", [title = QPointer<QLineEdit>(m_title)] {
            if (title)
                title->setFocus(Qt::OtherFocusReason);
        }));
    }
    // After the first frame: the calendar use for the time-saved statistics.
    QTimer::singleShot(0, this, guarded("event editor timer 2", [self, &container] {
        // The container is captured by reference, so the object itself must still exist when the
        // timer fires; isDisposed() only tells whether it can still be read. The timer is dropped
        // if the editor is destroyed first.
        if (!self || container.isDisposed())
            return;
        const std::shared_ptr<EventEditorSource> source = container.read(eventEditorSourceProvider);
        // The source may leave this callback empty, in which case nothing is recorded.
        if (source->recordCalendarUserAction)
            source->recordCalendarUserAction();
    }));
}

EventEditor::~EventEditor() = default;

// The same 420 by 640 that showEventEditor() asks of its dialog, scaled here because a size hint
// is in real pixels.
QSize EventEditor::sizeHint() const
{
    return QSize(ipx(420), ipx(640));
}

// Runs for presses that no child widget has taken. The ancestor test limits the effect to focus
// inside this editor, so a focused widget elsewhere keeps it.
void EventEditor::mousePressEvent(QMouseEvent *event)
{
    runGuarded("EventEditor::mousePressEvent", [&] {
        // A tap on an empty part takes the keyboard focus from the text fields.
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
        QWidget::mousePressEvent(event);
    });
}

// A later widget under the same name replaces the earlier one, which is how names keep pointing at
// the current controls after a rebuild.
void EventEditor::remember(const QString &name, QWidget *widget)
{
    m_controls.insert(name, widget);
}

// An unknown name gives null, so the callers below can cast the result without testing it first.
QWidget *EventEditor::control(const QString &name) const
{
    return m_controls.value(name).data();
}

QuorinButton *EventEditor::saveButton() const
{
    return qobject_cast<QuorinButton *>(control(QStringLiteral("save")));
}

QuorinButton *EventEditor::duplicateButton() const
{
    return qobject_cast<QuorinButton *>(control(QStringLiteral("duplicate")));
}

QuorinButton *EventEditor::deleteButton() const
{
    return qobject_cast<QuorinButton *>(control(QStringLiteral("delete")));
}

// Filled by buildReminderSection() in the order of the reminders, so it is as current as the last
// rebuild.
QStringList EventEditor::reminderTexts() const
{
    return m_reminderTexts;
}

// Filled by buildGuestSection(). From 6 guests on it starts with the two summary lines, and the
// names follow only while the list is expanded.
QStringList EventEditor::guestTexts() const
{
    return m_guestTexts;
}

// Works because rebuildHeader() forgets the spinner's name before each new header, and only a
// header built while the controller is busy registers it again.
bool EventEditor::showsSaveSpinner() const
{
    return control(QStringLiteral("saveSpinner")) != nullptr;
}

// Saving and duplicating share the controller's save(); its argument is false here and true for a
// duplicate. Both tasks are started with the controller as owner.
void EventEditor::pressSave()
{
    startTask(m_controller, m_controller->save(false), "the event editor's save");
}

void EventEditor::pressDuplicate()
{
    startTask(m_controller, m_controller->save(true), "the event editor's duplicate");
}

void EventEditor::pressDelete()
{
    // Repeats the condition under which the header offers the button, so a call from elsewhere
    // does nothing for a new or read-only event.
    if (!m_controller->inputs().event || !m_controller->canEdit())
        return;
    QPointer<EventEditorController> controller(m_controller);
    // A repeating event goes straight to deleteEvent(); only an event without a recurrence rule is
    // confirmed through the dialog below.
    if (m_controller->state().recurrence) {
        startTask(m_controller, m_controller->deleteEvent(), "the event editor's delete");
        return;
    }
    event_popup::showDeleteEventDialog([controller]() -> QCoro::Task<> {
        if (controller) {
            // The task is kept in a local variable, so it lives in the coroutine until the await
            // has finished.
            auto deleting = controller->deleteEvent();
            co_await deleting;
        }
    });
}

// Collects the actions that fit the current state, builds a new header from them and swaps it for
// the old one. Existing and editable decide separately: deleting needs both, duplicating needs
// only an existing event, and saving needs only the right to edit. A read-only event can therefore
// still be duplicated.
void EventEditor::rebuildHeader()
{
    QList<HeaderAction> leading;
    HeaderAction close;
    close.key = QStringLiteral("close");
    close.icon = kCloseIcon;
    QuorinButtonTooltip closeTip;
    closeTip.items = {QuorinButtonTooltipItem({LogicalKey::escape}, QStringLiteral("Close"))};
    close.options = closeTip;
    QPointer<EventEditor> self(this);
    close.onTap = [self] {
        if (self)
            calendar_editor::closeDialogOf(self);
    };
    leading << close;
    QList<HeaderAction> trailing;
    const bool existing = m_controller->inputs().event.has_value();
    const bool editable = m_controller->canEdit();
    if (existing && editable) {
        HeaderAction remove;
        remove.key = QStringLiteral("delete");
        remove.icon = kDeleteIcon;
        remove.onTap = [self] {
            if (self)
                self->pressDelete();
        };
        trailing << remove;
    }
    if (existing) {
        HeaderAction duplicate;
        duplicate.key = QStringLiteral("duplicate");
        duplicate.icon = kDuplicateIcon;
        // While a save runs the button keeps its place but gets no handler, so it cannot start a
        // second save.
        if (!m_controller->isBusy())
            duplicate.onTap = [self] {
                if (self)
                    self->pressDuplicate();
            };
        trailing << duplicate;
    }
    if (editable) {
        HeaderAction save;
        save.key = QStringLiteral("save");
        if (m_controller->isBusy()) {
            // While a save runs the button shows the spinner and takes no press.
            save.child = [this]() -> QWidget * {
                auto *spinner = new LoadingSpinner(18);
                remember(QStringLiteral("saveSpinner"), spinner);
                return spinner;
            };
        } else {
            save.icon = kCheckIcon;
            // Without a handler the check mark is still shown but does nothing; it gets one at the
            // first rebuild after canSave() turns true.
            if (m_controller->canSave())
                save.onTap = [self] {
                    if (self)
                        self->pressSave();
                };
        }
        trailing << save;
    }
    // Must come before the new header is made: building it can call the save action's child
    // factory, which registers the new spinner under this name.
    m_controls.remove(QStringLiteral("saveSpinner"));
    auto *header = new PanelHeader(m_controller->title(), leading, trailing);
    // The first call inserts the header at the top; later calls replace it in place, so whatever
    // follows in the column keeps its position.
    if (m_header) {
        m_column->replaceWidget(m_header, header);
        m_header->hide();
        // Deleted later, not at once, because the rebuild can be caused by a press on one of this
        // header's own buttons, which must survive until its handler returns. Hiding it first
        // keeps both headers from showing together.
        m_header->deleteLater();
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
    // The header's trailing widgets are matched to the actions by position, so both lists must
    // stay in the same order. Each button is registered under its action's key, such as "save" or
    // "delete".
    const QList<QWidget *> &buttons = header->trailingWidgets();
    for (qsizetype i = 0; i < buttons.size() && i < trailing.size(); ++i)
        remember(trailing[i].key.value_or(QString()), buttons[i]);
}

// The names of the header's controls are kept, since the header is rebuilt on its own and may
// still be current. All other names belong to the widgets removed below. keys() returns a copy, so
// entries can be removed during the loop.
void EventEditor::rebuildSections()
{
    for (const QString &name : m_controls.keys())
        if (name != u"save" && name != u"duplicate" && name != u"delete" && name != u"saveSpinner")
            m_controls.remove(name);
    // takeAt() hands over the layout item but not its widget, so each is disposed of separately.
    // The widget is hidden and deleted later because a control inside it may have triggered this
    // rebuild and may still be in its handler.
    while (QLayoutItem *item = m_sectionRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Each section keeps its own height: the body scrolls instead of squeezing them.
    auto add = [this](QWidget *section) {
        section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        m_sectionRows->addWidget(section);
    };
    add(buildDateSection());
    add(new Divider);
    // Null when there are no calendars to choose from; the divider is then left out too, so two
    // lines do not meet.
    if (QWidget *calendars = buildCalendarSection()) {
        add(calendars);
        add(new Divider);
    }
    add(buildGuestSection());
    add(new Divider);
    // Null when the event has no reminders. No divider follows, so the add row comes directly
    // below the reminder chips.
    if (QWidget *reminders = buildReminderSection())
        add(reminders);
    add(buildAddRow());
}

// Labels are taken from the state as it is now, while each popup's content is built when it opens
// and reads the times then. Every change goes through the controller, whose signal rebuilds this
// section with new labels.
QWidget *EventEditor::buildDateSection()
{
    const EventEditorState &state = m_controller->state();
    const calendar_editor::EventTimes &t = state.times;
    const bool editable = m_controller->canEdit();
    QPointer<EventEditorController> controller(m_controller);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    styleSpacing(content, column, 8);

    ChipLines chips;
    // Returns a factory, not a picker. The flag chooses which end of the event the picker shows
    // and which controller method receives the day.
    auto dayPicker = [controller](bool end) {
        return [controller, end]() -> QWidget * {
            if (!controller)
                return nullptr;
            const calendar_editor::EventTimes &now = controller->state().times;
            return new DatePickerField(end ? now.end : now.start, std::nullopt, DateTimePickerMode::date,
                                       [controller, end](const QDateTime &day) {
                                           if (!controller)
                                               return;
                                           if (end)
                                               controller->onEventEndChanged(day);
                                           else
                                               controller->onEventStartChanged(day);
                                       });
        };
    };
    // Like the day picker, but choosing a time; the end's version also carries the button that
    // brings up a separate end day.
    auto timePicker = [controller](bool end) {
        return [controller, end]() -> QWidget * {
            if (!controller)
                return nullptr;
            const calendar_editor::EventTimes &now = controller->state().times;
            auto *picker = new DatePickerField(end ? now.end : now.start, std::nullopt, DateTimePickerMode::time,
                                               [controller, end](const QDateTime &time) {
                                                   if (!controller)
                                                       return;
                                                   if (end)
                                                       controller->onEventEndChanged(time);
                                                   else
                                                       controller->onEventStartChanged(time);
                                               });
            // The start's popup is just the picker. The end's is a box in which the picker takes
            // the height left over by the button.
            if (!end)
                return picker;
            auto *box = new QWidget;
            auto *rows = new QVBoxLayout(box);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->addWidget(picker, 1);
            QuorinButtonStyle look;
            look.height = 42;
            look.borderRadius = 8;
            look.backgroundColor = ThemeColor(&surfaceVariantColor);
            look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
            look.shadows = {popupShadow()};
            look.cursor = Qt::PointingHandCursor;
            auto *different = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
            different->setObjectName(QStringLiteral("differentEndDate"));
            auto *label = new QWidget;
            auto *row = new QHBoxLayout(label);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new IconView(kClockIcon, 16, ThemeColor(&secondaryTextColor)));
            row->addWidget(new TextLabel(QStringLiteral("Set Different End Date"), [] { return bodyMediumTextStyle(); },
                                         ThemeColor(&themeOutlineVariantColor)));
            different->setChild(label);
            different->onTap = [controller, different] {
                if (!controller)
                    return;
                // The state changes first, then the popup that holds the button is closed. The new
                // end day chip appears with the next rebuild of this section.
                controller->showDifferentEndDate();
                calendar_editor::closeDialogOf(different);
            };
            rows->addWidget(different);
            return box;
        };
    };
    // A timed event has its start day, start time and end time on one line. With a different end
    // date the end day joins in and starts a second line together with the end time. An all-day
    // event has no time chips, just its two days.
    auto *startDay = fieldPopupButton(formatDayLabel(t.start), 296, 300, dayPicker(false), editable);
    remember(QStringLiteral("startDay"), startDay);
    chips.add(startDay);
    if (!t.isAllDay) {
        auto *startTime = fieldPopupButton(formatTimeLabel(t.start), 248, 156, timePicker(false), editable);
        remember(QStringLiteral("startTime"), startTime);
        chips.add(startTime);
    }
    if (state.differentEndDate || t.isAllDay) {
        if (state.differentEndDate)
            chips.newLine();
        auto *endDay = fieldPopupButton(formatDayLabel(t.end), 296, 300, dayPicker(true), editable);
        remember(QStringLiteral("endDay"), endDay);
        chips.add(endDay);
    }
    if (!t.isAllDay) {
        // This popup is 50 higher than the start time's (206 against 156), which makes room for
        // the 42-high button below the picker.
        auto *endTime = fieldPopupButton(formatTimeLabel(t.end), 248, 206, timePicker(true), editable);
        remember(QStringLiteral("endTime"), endTime);
        chips.add(endTime);
    }
    column->addWidget(chips.done());

    // An all-day event has no length in minutes to choose, so it gets no preset chips.
    if (!t.isAllDay) {
        auto *presets = new QWidget;
        auto *row = new QHBoxLayout(presets);
        row->setContentsMargins(0, 0, 0, 0);
        styleSpacing(presets, row, 6);
        // A chip is filled only on an exact match: a 45-minute event fills the 45 chip, a
        // 50-minute one fills none.
        const qint64 length = calendar_editor::eventLengthMinutes(t);
        for (int minutes : kDurationPresets) {
            auto *chip = fieldChip(calendar_editor::durationPresetLabel(minutes), length == minutes, [controller, minutes] {
                if (controller)
                    controller->applyDurationPreset(minutes);
            });
            chip->setButtonEnabled(editable);
            remember(QStringLiteral("duration%1").arg(minutes), chip);
            row->addWidget(chip);
        }
        row->addStretch(1);
        column->addWidget(presets);
    }

    auto *last = new QWidget;
    auto *row = new QHBoxLayout(last);
    row->setContentsMargins(0, 0, 0, 0);
    styleSpacing(last, row, 6);
    auto *allDay = fieldChip(QStringLiteral("All day"), t.isAllDay, [controller] {
        if (controller)
            controller->toggleAllDay();
    });
    allDay->setButtonEnabled(editable);
    remember(QStringLiteral("allDay"), allDay);
    row->addWidget(allDay);
    // The repeat chip: the rule's words (or "Repeat") and the list of presets.
    const QString repeatText = repeatChooserLabel(state.recurrence, true, t.start);
    const bool filled = state.recurrence.has_value();
    QPointer<EventEditor> self(this);
    // The list is made when the popup opens, so it marks the option that fits the rule and start
    // of that moment. Options travel as int in QVariant and are cast back for the labels and in
    // chooseRecurrenceOption().
    auto *repeat = fieldPopupButton(repeatText, 296, 260, [self]() -> QWidget * {
        if (!self)
            return nullptr;
        const EventEditorState &now = self->m_controller->state();
        QList<QVariant> options;
        for (RecurrenceOptionType option : kRecurrenceOptionTypes)
            options << QVariant(int(option));
        auto *list = new OptionList(options, [self](const QVariant &chosen) {
            if (self)
                self->chooseRecurrenceOption(chosen.toInt());
        });
        list->current = QVariant(int(currentRecurrenceOption(now.recurrence, now.times.start)));
        // Copied, since the label function stays with the list while the state it comes from may
        // change.
        const QDateTime start = now.times.start;
        list->labelOf = [start](const QVariant &v) { return recurrenceOptionLabel(RecurrenceOptionType(v.toInt()), start); };
        list->rowHeight = 36;
        list->build();
        return list;
    }, editable);
    // With a rule set, the chip gets the primary colour as its fill, so a repeating event stands
    // out from the plain "Repeat" chip.
    if (filled) {
        QuorinButtonStyle look;
        look.padding = QMarginsF(7, 5, 7, 5);
        look.borderRadius = 6;
        look.backgroundColor = ThemeColor(&currentPrimaryColor);
        look.cursor = Qt::PointingHandCursor;
        repeat->button()->setStyle(look);
    }
    remember(QStringLiteral("repeat"), repeat);
    row->addWidget(new IconView(kRepeatIcon, 16, ThemeColor(&secondaryTextColor)));
    row->addWidget(repeat);
    row->addStretch(1);
    column->addWidget(last);
    return sectionRow(kClockIcon, content);
}

// Three cases: no repetition clears the rule, a preset builds its rule from the event's start, and
// custom leaves the rule alone until its dialog is applied. Closing that dialog therefore changes
// nothing.
void EventEditor::chooseRecurrenceOption(int option)
{
    const auto type = RecurrenceOptionType(option);
    const QDateTime start = m_controller->state().times.start;
    if (type == RecurrenceOptionType::doesNotRepeat) {
        m_controller->setRecurrence(std::nullopt);
        return;
    }
    if (type != RecurrenceOptionType::custom) {
        m_controller->setRecurrence(recurrenceRuleForOption(type, start));
        return;
    }
    QPointer<EventEditorController> controller(m_controller);
    const std::optional<RecurrenceRule> current = m_controller->state().recurrence;
    // Opened from the event loop, not from inside the option list's callback, so the popup can
    // finish handling the choice first. Start and rule are copies from the time of the choice, and
    // the controller is tested again when the dialog hands its rule over.
    QTimer::singleShot(0, m_controller, guarded("event editor timer 3", [controller, start, current] {
        calendar_editor::showCustomRecurrenceDialog(start, current, [controller](const RecurrenceRule &rule) {
            if (controller)
                controller->setRecurrence(rule);
        });
    }));
}

// Offers the same choice twice: a drop-down with the current calendar's name, which is shown but
// disabled for a read-only event, and, when editing is allowed, a line with one chip per calendar.
QWidget *EventEditor::buildCalendarSection()
{
    const EventEditorState &state = m_controller->state();
    if (state.calendars.isEmpty())
        return nullptr;
    const bool editable = m_controller->canEdit();
    QPointer<EventEditorController> controller(m_controller);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    styleSpacing(content, column, 8);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // With no calendar chosen the square is grey and the name beside it is empty.
    const QColor chosenColor = state.calendar ? QColor(state.calendar->backgroundColor) : QColor(Qt::gray);
    top->addWidget(new ColorSquare(chosenColor, 20));
    auto *name = new QWidget;
    auto *nameRow = new QHBoxLayout(name);
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->addWidget(new TextLabel(state.calendar ? state.calendar->name : QString(), [] { return bodyMediumTextStyle(); },
                                     ThemeColor(&themeOutlineVariantColor)));
    nameRow->addWidget(new IconView(kDropDownIcon, 16, ThemeColor(&secondaryTextColor)));
    QuorinButtonStyle look;
    look.padding = QMarginsF(6, 4, 6, 4);
    look.borderRadius = 6;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
    look.cursor = Qt::PointingHandCursor;
    auto *dropDown = new PopupAnchor(name, PopupMenuLocation::bottom, look, ContextMenuActionType::tap);
    dropDown->width = 260;
    dropDown->enabled = editable;
    // The closures below work on these copies, so they do not refer to controller state that may
    // change while the popup is open.
    const QList<CalendarEntity> calendars = state.calendars;
    const std::optional<CalendarEntity> chosen = state.calendar;
    // Takes the keyboard focus from a text field before the popup shows, so typing no longer goes
    // into that field.
    dropDown->onOpen = [] {
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
    };
    dropDown->content = [controller, calendars, chosen]() -> QWidget * {
        // The options are positions in the copied list. The row builder and the selection callback
        // hold the same copy, so a position means the same calendar in both.
        QList<QVariant> items;
        for (qsizetype i = 0; i < calendars.size(); ++i)
            items << QVariant(int(i));
        auto *list = new OptionList(items, [controller, calendars](const QVariant &v) {
            if (controller)
                controller->selectCalendar(calendars.value(v.toInt()));
        });
        // If the chosen calendar is not in the list, indexOf() gives -1, which matches no row, and
        // nothing is marked.
        if (chosen)
            list->current = QVariant(int(calendars.indexOf(*chosen)));
        list->rowBuilder = [calendars](const QVariant &v) -> QWidget * {
            const CalendarEntity &c = calendars[v.toInt()];
            auto *row = new QWidget;
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new ColorSquare(QColor(c.backgroundColor), 16));
            auto *label = new TextLabel(c.name, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
            label->setMaxLines(1);
            layout->addWidget(label, 1);
            styleSpacing(row, layout, 8);
            return row;
        };
        list->rowHeight = 36;
        // Called last, once the current choice, the row builder and the row height are all set.
        list->build();
        return list;
    };
    dropDown->build();
    remember(QStringLiteral("calendar"), dropDown);
    top->addWidget(dropDown);
    top->addStretch(1);
    column->addLayout(top);
    if (editable) {
        // Keeps the chips on one line of fixed height: when they are wider than the editor they
        // extend sideways inside this area, which shows no scroll bars, instead of widening the
        // dialog.
        auto *chipsBox = new QScrollArea;
        chipsBox->setFrameShape(QFrame::NoFrame);
        chipsBox->setWidgetResizable(true);
        chipsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipsBox->viewport()->setAutoFillBackground(false);
        auto *chips = new QWidget;
        chips->setAutoFillBackground(false);
        auto *row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        styleSpacing(chips, row, 6);
        for (const CalendarEntity &calendar : calendars) {
            // Compared by key and not as whole entities, so a calendar still counts as chosen when
            // its other fields differ.
            const bool selected = chosen && calendarKey(*chosen) == calendarKey(calendar);
            QuorinButtonStyle chipLook;
            chipLook.borderRadius = 6;
            chipLook.cursor = Qt::PointingHandCursor;
            const QColor background(calendar.backgroundColor);
            // A calendar without a text colour of its own gets white text on its fill. This colour
            // is used only while the chip is selected; the others use the theme's.
            const QColor foreground = calendar.foregroundColor.isEmpty() ? QColor(Qt::white) : QColor(calendar.foregroundColor);
            if (selected) {
                // One more on each side than the unselected chip, which has a border 1 wide: 6 + 1
                // = 7 and 4 + 1 = 5. The chip thus keeps its size when it is selected.
                chipLook.padding = QMarginsF(7, 5, 7, 5);
                chipLook.backgroundColor = ThemeColor(background);
            } else {
                chipLook.padding = QMarginsF(6, 4, 6, 4);
                chipLook.borderTop = ButtonBorder{ThemeColor(&themeOutlineColor), 1};
                chipLook.hoverColor = ThemeColor(&themeScrimColor, 0.5);
            }
            auto *chip = new QuorinButton(chipLook, QuorinButtonAnimationType::scaleAndOpacity);
            chip->setChild(new TextLabel(calendar.name, [] { return bodyMediumTextStyle(); },
                                         selected ? ThemeColor(foreground)
                                                  : ThemeColor(&themeOutlineVariantColor)));
            chip->onTap = [controller, calendar] {
                if (controller)
                    controller->selectCalendar(calendar);
            };
            row->addWidget(chip);
        }
        row->addStretch(1);
        chipsBox->setWidget(chips);
        chips->setAutoFillBackground(false);
        onStyleChanged(chipsBox, [chipsBox] { chipsBox->setFixedHeight(ipx(32)); });
        column->addWidget(chipsBox);
    }
    return sectionRow(kLocationIcon, content);
}

// Shows up to 5 guests by name; from 6 on a summary comes first, and the names and the input
// appear only when it is expanded. If the user is among the guests, the answer bar follows in
// either case.
QWidget *EventEditor::buildGuestSection()
{
    const EventEditorState &state = m_controller->state();
    const bool editable = m_controller->canEdit();
    QPointer<EventEditorController> controller(m_controller);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    styleSpacing(content, column, 6);
    m_guestTexts.clear();
    const qsizetype count = state.attendees.size();
    if (count >= 6) {
        // Other answers are counted in none of the three, so the numbers may add up to less than
        // the total: 7 guests with one such answer may read 4 Yes, 1 No, 1 Awaiting.
        int yes = 0, no = 0, awaiting = 0;
        for (const EventAttendeeEntity &guest : state.attendees) {
            if (guest.responseStatus == EventAttendeeResponseStatus::accepted)
                ++yes;
            else if (guest.responseStatus == EventAttendeeResponseStatus::declined)
                ++no;
            else if (guest.responseStatus == EventAttendeeResponseStatus::needsAction)
                ++awaiting;
        }
        QuorinButtonStyle look;
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        look.hoverColor = ThemeColor(&themeScrimColor, 0.5);
        look.borderRadius = 6;
        auto *summary = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
        auto *texts = new QWidget;
        auto *lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        const QString head = QString::number(count) + QStringLiteral(" Guests");
        const QString counts = QStringLiteral("%1 Yes, %2 No, %3 Awaiting").arg(yes).arg(no).arg(awaiting);
        lines->addWidget(new TextLabel(head, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor)));
        lines->addWidget(new TextLabel(counts, [] { return bodySmallTextStyle(); }, ThemeColor(&secondaryTextColor)));
        summary->setChild(texts);
        summary->onTap = [controller] {
            if (controller)
                controller->toggleGuestsExpanded();
        };
        remember(QStringLiteral("guestSummary"), summary);
        m_guestTexts << head << counts;
        column->addWidget(summary);
    }
    if (state.guestsExpanded || count < 6) {
        ChipLines tags;
        // Each chip remembers its guest's position. That position holds only for the list as it is
        // now, so the section has to be rebuilt after a change to the guests before another chip
        // is used.
        for (qsizetype i = 0; i < count; ++i) {
            const EventAttendeeEntity &guest = state.attendees[i];
            // An empty display name counts as missing, and the address is shown instead; a guest
            // with neither gets an empty text.
            const QString text = guest.displayName && !guest.displayName->isEmpty() ? *guest.displayName
                                                                                    : guest.email.value_or(QString());
            m_guestTexts << text;
            if (editable)
                tags.add(removableChip(text, [controller, i] {
                    if (controller)
                        controller->removeGuest(i);
                }));
            else
                tags.add(new TextLabel(text, [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor)));
            // Starts a new line after every third guest, so 5 guests take one line of three and
            // one of two.
            if ((i + 1) % 3 == 0)
                tags.newLine();
        }
        column->addWidget(tags.done());
        if (editable) {
            auto *input = new QLineEdit;
            input->setFrame(false);
            input->setPlaceholderText(QStringLiteral("Add guest"));
            input->setObjectName(QStringLiteral("guestInput"));
            TextFieldLook look;
            look.text = [] { return bodyMediumTextStyle(); };
            look.horizontalPadding = 0;
            styleTextField(input, look);
            auto *suggestions = new QWidget;
            suggestions->setObjectName(QStringLiteral("guestSuggestions"));
            auto *rows = new QVBoxLayout(suggestions);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            // Stays hidden, and so takes no room, until a search finds someone.
            suggestions->setVisible(false);
            // Shows the contacts found for the text; a later text's answer replaces an earlier one.
            auto showSuggestions = [controller, suggestions, input](const QList<EventAttendeeEntity> &found) {
                // Only direct children are deleted here, because each row deletes its own
                // children; including those in the search would delete them twice.
                qDeleteAll(suggestions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
                for (const EventAttendeeEntity &suggestion : found) {
                    auto *button = event_popup::buildGuestSuggestionRow(suggestion, [controller, input, suggestion] {
                        if (!controller)
                            return;
                        // clear() does not emit textEdited, so the handler below does not run and
                        // the suggestion rows, this one included, are not deleted in the middle of
                        // the tap. The guest is then added from the event loop, so a rebuild it
                        // causes also waits until the tap is over.
                        input->clear();
                        QTimer::singleShot(0, controller, guarded("event editor timer 4", [controller, suggestion] {
                            if (controller)
                                controller->pickGuestSuggestion(suggestion);
                        }));
                    });
                    suggestions->layout()->addWidget(button);
                }
                suggestions->setVisible(!found.isEmpty());
            };
            // Numbers the searches. It is shared because the handler counts it up while the
            // answers still on their way compare against it.
            auto query = std::make_shared<int>(0);
            // A delimiter closes an address; Backspace in the empty input takes the last guest.
            connect(input, &QLineEdit::textEdited, input, guarded("event editor textEdited 2", [controller, input, query, showSuggestions](const QString &text) {
                if (!controller)
                    return;
                // Every edit takes a new number, even one that starts no search. If the answer to
                // search 1 arrives after search 2 was asked, 1 no longer equals 2 and the answer
                // is dropped; a delimiter or an emptied input cancels pending answers in the same
                // way.
                const int asked = ++*query;
                // The test for empty text comes first because back() needs at least one character.
                if (text.isEmpty() || text.back() == QLatin1Char(',') || text.back() == QLatin1Char(' ')) {
                    showSuggestions({});
                } else {
                    // The task is started with the input as its owner, as its result is of use
                    // only while this input exists.
                    startTask(input, controller->findGuestSuggestions(text), "the event editor's guest suggestions",
                              std::function<void(QList<EventAttendeeEntity>)>(
                                  [query, asked, showSuggestions](QList<EventAttendeeEntity> found) {
                                      if (asked == *query)
                                          showSuggestions(found);
                                  }));
                }
                if (text.isEmpty())
                    return;
                const QChar last = text.back();
                if (last != QLatin1Char(',') && last != QLatin1Char(' '))
                    return;
                // Cuts off the delimiter and surrounding spaces: "ann," becomes "ann". A delimiter
                // alone leaves nothing and adds no guest.
                const QString email = text.left(text.size() - 1).trimmed();
                if (email.isEmpty())
                    return;
                EventAttendeeEntity guest;
                guest.email = email;
                // Added from the event loop, so that a rebuild of this section does not replace
                // the input while its own signal is still being handled.
                QTimer::singleShot(0, controller, [controller, guest] {
                    if (controller)
                        controller->addGuest(guest);
                });
            }));
            remember(QStringLiteral("guestInput"), input);
            column->addWidget(input);
            remember(QStringLiteral("guestSuggestions"), suggestions);
            column->addWidget(suggestions);
        }
    }
    // "Going?" for the user's own entry; the buttons answer an existing event's invitation.
    if (const std::optional<EventAttendeeEntity> self = m_controller->selfGuest()) {
        event_popup::AnswerBarState answers;
        answers.current = self->responseStatus;
        answers.pending = state.pendingResponse;
        answers.spinnerSize = 20;
        // For a new event there is no invitation to answer yet, so the bar shows the user's status
        // without a callback.
        if (m_controller->inputs().event) {
            answers.onAnswer = [controller](EventAttendeeResponseStatus answer) {
                if (controller)
                    startTask(controller->respond(answer), "answering an invitation from the editor");
            };
        }
        QWidget *bar = event_popup::buildAnswerBar(answers);
        remember(QStringLiteral("answerBar"), bar);
        column->addWidget(bar);
    }
    return sectionRow(kDescriptionIcon, content);
}

QWidget *EventEditor::buildReminderSection()
{
    const EventEditorState &state = m_controller->state();
    // Cleared before the early return, so that an event whose last reminder was removed does not
    // keep reporting the old texts.
    m_reminderTexts.clear();
    if (state.reminders.isEmpty())
        return nullptr;
    QPointer<EventEditorController> controller(m_controller);
    ChipLines chips;
    for (qsizetype i = 0; i < state.reminders.size(); ++i) {
        // The same offset is worded differently for timed and all-day events, so the label needs
        // both values. A reminder without minutes is labelled as 0.
        const QString text = reminderOptionLabel(state.times.isAllDay, state.reminders[i].minutes.value_or(0));
        m_reminderTexts << text;
        // The position is valid for the current list only; as with the guests, the chips have to
        // be rebuilt after each removal.
        chips.add(removableChip(text, [controller, i] {
            if (controller)
                controller->removeReminder(i);
        }));
        // Breaks after every chip, which puts each reminder on a line of its own.
        chips.newLine();
    }
    return sectionRow(kBellIcon, chips.done());
}

// The value -1 stands for the custom entry and opens the dialog; any other value is taken directly
// as the minutes of a "popup" reminder.
void EventEditor::chooseReminder(qint64 minutes)
{
    if (minutes != -1) {
        m_controller->addReminder(EventReminderEntity{QStringLiteral("popup"), minutes});
        return;
    }
    QPointer<EventEditorController> controller(m_controller);
    const bool isAllDay = m_controller->state().times.isAllDay;
    // The dialog waits for the event loop, so the menu's own callback has returned before it
    // opens. Whether the event is all-day was read at the time of the choice and decides which
    // form the dialog takes.
    QTimer::singleShot(0, m_controller, guarded("event editor timer 5", [controller, isAllDay] {
        calendar_editor::showCustomReminderDialog(
            calendar_editor::EditorReminder{QStringLiteral("popup"), 10}, isAllDay,
            [controller](const calendar_editor::EditorReminder &reminder) {
                if (controller)
                    controller->addReminder(EventReminderEntity{reminder.method, reminder.minutes});
            });
    }));
}

QWidget *EventEditor::buildAddRow()
{
    const EventEditorState &state = m_controller->state();
    const bool editable = m_controller->canEdit();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    styleSpacing(row, layout, 8);
    QPointer<EventEditor> self(this);
    if (editable) {
        const bool isAllDay = state.times.isAllDay;
        // The offsets and their wording depend on whether the event is all-day. The flag is
        // captured here, and toggling all-day rebuilds this row with the new one.
        auto *reminder = fieldPopupButton(QStringLiteral("Reminder"), 360, 260, [self, isAllDay]() -> QWidget * {
            QList<QVariant> items;
            for (qint64 minutes : editorReminderOffsets(isAllDay))
                items << QVariant(minutes);
            auto *list = new OptionList(items, [self](const QVariant &v) {
                if (self)
                    self->chooseReminder(v.toLongLong());
            });
            list->labelOf = [isAllDay](const QVariant &v) { return reminderOptionLabel(isAllDay, v.toLongLong()); };
            list->rowHeight = 36;
            list->build();
            return list;
        });
        reminder->onOpen = [] {
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
        };
        remember(QStringLiteral("reminderMenu"), reminder);
        layout->addWidget(reminder);
    }
    const bool isNew = !m_controller->inputs().event;
    // The conference has three states: none, the value kConferenceAdded, and any other value,
    // which is a link to show. The first two use the toggle chip, filled in the second case; a
    // link replaces it with a removable chip.
    const bool linkIsExisting = state.conference && *state.conference != QLatin1String(kConferenceAdded);
    if ((isNew || editable || state.conference) && !linkIsExisting) {
        QPointer<EventEditorController> controller(m_controller);
        auto *conference = fieldChip(QStringLiteral("Conference"), state.conference.has_value(), [controller] {
            if (controller)
                controller->toggleConference();
        });
        // On a read-only existing event the chip can appear only because a conference is set, and
        // it then cannot be pressed.
        conference->setButtonEnabled(editable || isNew);
        remember(QStringLiteral("conference"), conference);
        layout->addWidget(conference);
    }
    if (linkIsExisting) {
        QString link = *state.conference;
        // Drops the scheme from the chip's text only; the state keeps the whole link. The length
        // to cut comes from the prefix that matched, 8 or 7 characters.
        for (const char *scheme : {"https://", "http://"})
            if (link.startsWith(QLatin1String(scheme)))
                link = link.mid(int(qstrlen(scheme)));
        QPointer<EventEditorController> controller(m_controller);
        auto *chip = removableChip(link, [controller] {
            if (controller)
                controller->removeConference();
        });
        remember(QStringLiteral("conferenceLink"), chip);
        layout->addWidget(chip);
    }
    layout->addStretch(1);
    return row;
}

// The container is held by pointer and must outlive the dialog. The inputs sit in a shared
// pointer, so copying the factory does not copy them; each editor built from it receives its own
// copy.
ui::ModalDialogRoute *showEventEditor(state::ProviderContainer &container, EventEditorInputs inputs)
{
    state::ProviderContainer *providers = &container;
    auto shared = std::make_shared<EventEditorInputs>(std::move(inputs));
    AppDialogOptions options;
    options.size = QSizeF(420, 640);
    return showAppDialog([providers, shared]() -> QWidget * { return new EventEditor(*providers, *shared); }, options);
}

// Leaving the event unset is what makes the editor treat it as new: no delete or duplicate button,
// and the title takes the focus. The date is the day of the given start.
ui::ModalDialogRoute *openNewEventEditor(state::ProviderContainer &container, const QDateTime &start,
                                         const QDateTime &end, bool isAllDay, TabType tab,
                                         CalendarTaskEditSourceType source)
{
    EventEditorInputs inputs;
    inputs.start = start;
    inputs.end = end;
    inputs.isAllDay = isAllDay;
    inputs.date = start.date();
    inputs.tab = tab;
    inputs.sourceType = source;
    return showEventEditor(container, std::move(inputs));
}

ui::ModalDialogRoute *openExistingEventEditor(state::ProviderContainer &container, const EventEntity &event,
                                              const QDateTime &occurrenceStart, TabType tab)
{
    EventEditorInputs inputs;
    inputs.event = event;
    // For a repeating event this is the day of the occurrence that was opened, which may differ
    // from the event's own start. An invalid occurrence falls back to that start.
    inputs.date = occurrenceStart.isValid() ? occurrenceStart.date() : eventStartAt(event).date();
    inputs.tab = tab;
    inputs.sourceType = CalendarTaskEditSourceType::editOriginal;
    return showEventEditor(container, std::move(inputs));
}

// Shows nothing by itself and creates no modal route. The given parent owns the editor; with a
// null parent the caller does.
EventEditor *makeEmbeddedEventEditor(state::ProviderContainer &container, EventEditorInputs inputs, QWidget *parent)
{
    auto *editor = new EventEditor(container, std::move(inputs), parent);
    // Embedded, the host decides what closes: the editor closes the routes above the first.
    return editor;
}

} // namespace quorin::event_editor
