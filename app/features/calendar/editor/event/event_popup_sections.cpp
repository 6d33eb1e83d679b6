/*
 * Builds the event popup's widgets for repeating, reminders, guests and the user's own answer. The
 * builders read the values held by a shared EventPopupModel, and taps go back to that model's
 * operations. Tap callbacks and timers hold the model weakly and lock it when they run, so one
 * that outlives the popup does nothing. Text typed for a guest either ends a tag or starts a
 * numbered search, and an answer is shown only while its number is still the latest. Widgets with
 * several states are redrawn by refresh(), which replaces their children instead of changing them.
 */
#include "app/features/calendar/editor/event/event_popup_sections.h"

#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/features/calendar/editor/event/event_popup_icons.h"
#include "app/features/calendar/editor/event/event_popup_model.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/loading_spinner.h"
#include "app/ui/option_list.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_showcase.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace quorin::event_popup {

using namespace quorin::ui;

namespace {

// A chip that has the same size filled (margin 7 by 5) and outlined (6 by 4 and a 1 px border).
QuorinButtonStyle chipLook(bool filled)
{
    QuorinButtonStyle look;
    look.borderRadius = 6;
    look.cursor = Qt::PointingHandCursor;
    if (filled) {
        look.padding = QMarginsF(7, 5, 7, 5);
        look.backgroundColor = ThemeColor(&currentPrimaryColor);
    } else {
        // Padding and border width belong together: a border of 2 would need 5 by 4 less 1, that
        // is 5 by 3, to keep the outer 7 by 5 of the filled chip.
        look.padding = QMarginsF(6, 4, 6, 4);
        look.borderTop = ButtonBorder{ThemeColor(&themeOutlineColor), 1};
    }
    return look;
}

// The button is returned without a parent, so the caller has to add it to a layout, which then
// takes it over. An empty tooltip leaves the button's options untouched.
QuorinButton *iconButton(char32_t code, double size, std::function<void()> onTap, const QString &tooltip = {})
{
    QuorinButtonStyle look;
    look.padding = QMarginsF(2, 2, 2, 2);
    look.borderRadius = 4;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.6);
    look.cursor = Qt::PointingHandCursor;
    auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    button->setChild(new IconView(code, size, ThemeColor(&secondaryTextColor)));
    button->onTap = std::move(onTap);
    if (!tooltip.isEmpty()) {
        QuorinButtonTooltip tip;
        tip.title = tooltip;
        button->setOptions(tip);
    }
    return button;
}

// Gives no mark when the answer is absent, and also for a value outside the four cases, which the
// last return catches. A caller that gets a mark therefore knows that the optional holds an
// answer.
std::optional<char32_t> answerMark(const std::optional<EventAttendeeResponseStatus> &answer)
{
    if (!answer)
        return std::nullopt;
    switch (*answer) {
    case EventAttendeeResponseStatus::accepted: return icons::kAccepted;
    case EventAttendeeResponseStatus::declined: return icons::kDeclined;
    case EventAttendeeResponseStatus::tentative: return icons::kTentative;
    case EventAttendeeResponseStatus::needsAction: return icons::kWaiting;
    }
    return std::nullopt;
}

// Takes a plain status, so a caller with an optional has to check it first; refresh() does so
// through answerMark(). The three real answers have fixed colours, while an open one follows the
// theme.
ThemeColor answerColor(EventAttendeeResponseStatus answer)
{
    switch (answer) {
    case EventAttendeeResponseStatus::accepted: return ThemeColor(QColor(0x4C, 0xAF, 0x50));
    case EventAttendeeResponseStatus::declined: return ThemeColor(QColor(0xF4, 0x43, 0x36));
    case EventAttendeeResponseStatus::tentative: return ThemeColor(QColor(0xFF, 0xEB, 0x3B));
    case EventAttendeeResponseStatus::needsAction: return ThemeColor(&themeOnBackgroundColor);
    }
    return ThemeColor(&themeOnBackgroundColor);
}

// Returns a plain colour because the chips are painted through a QPalette, which cannot follow the
// theme by itself. The caller has to ask again when the style changes.
QColor chipFill()
{
    return currentBrightness() == Brightness::dark ? themeInversePrimaryColor() : themeScrimColor();
}

} // namespace

// ---- Repeat chooser ---------------------------------------------------------------

void onRecurrenceOptionChosen(const std::shared_ptr<EventPopupModel> &model, RecurrenceOptionType option)
{
    if (option != RecurrenceOptionType::custom) {
        model->onRecurrenceOptionChosen(option);
        return;
    }
    const std::weak_ptr<EventPopupModel> weak = model;
    // After the option list has closed.
    QTimer::singleShot(0, guarded("event popup sections timer", [weak] {
        // The popup may have closed between the tap and this call, as the timer fires only once
        // control is back in the event loop.
        const std::shared_ptr<EventPopupModel> popup = weak.lock();
        if (!popup)
            return;
        // Start and recurrence are read now, not at the tap. The callback captures the weak
        // pointer and not `popup`, so an open dialog does not keep the model alive, and a rule
        // chosen after the model is gone is dropped.
        calendar_editor::showCustomRecurrenceDialog(popup->values().start, popup->values().recurrence,
                                                    [weak](const RecurrenceRule &rule) {
                                                        if (const auto target = weak.lock())
                                                            target->setRecurrence(rule);
                                                    });
    }));
}

QWidget *buildRepeatChooser(const std::shared_ptr<EventPopupModel> &model)
{
    const EventPopupValues &v = model->values();
    // The filled look needs both a rule and ready texts. With a rule set but textsReady still
    // false, the chip stays outlined and its label keeps the dim colour.
    const bool withRule = v.recurrence && v.textsReady;
    const QString text = repeatChooserLabel(v.recurrence, v.textsReady, v.start);
    auto *label = new TextLabel(text, [] { return bodyMediumTextStyle(); },
                                withRule ? ThemeColor(&themeOnPrimaryColor) : ThemeColor(&themeOutlineVariantColor));
    auto *anchor = new PopupAnchor(label, PopupMenuLocation::bottom, chipLook(withRule), ContextMenuActionType::tap);
    anchor->setObjectName(QStringLiteral("repeatChooser"));
    anchor->width = 284;
    anchor->offset = QPointF(0, 6);
    anchor->enabled = model->editable();
    const std::weak_ptr<EventPopupModel> weak = model;
    // Reads the model afresh each time it is called, so the list marks the recurrence of that
    // moment and not the one the chip was built with.
    anchor->content = [weak]() -> QWidget * {
        const std::shared_ptr<EventPopupModel> popup = weak.lock();
        if (!popup)
            return nullptr;
        QList<QVariant> items;
        // Options travel through the list as ints inside a QVariant. The pick handler, `current`
        // and labelOf have to use the same conversion, or the marked row and the labels would no
        // longer match the choice.
        for (RecurrenceOptionType option : kRecurrenceOptionTypes)
            items << QVariant(int(option));
        auto *list = new OptionList(items, [weak](const QVariant &picked) {
            if (const auto target = weak.lock())
                onRecurrenceOptionChosen(target, RecurrenceOptionType(picked.toInt()));
        });
        const QDateTime start = popup->values().start;
        list->current = QVariant(int(currentRecurrenceOption(popup->values().recurrence, start)));
        // Captures a copy of the start, so making labels needs neither the model nor the reference
        // to its values.
        list->labelOf = [start](const QVariant &item) { return recurrenceOptionLabel(RecurrenceOptionType(item.toInt()), start); };
        list->rowHeight = 36;
        list->build();
        return list;
    };
    anchor->build();
    return anchor;
}

// ---- Reminders --------------------------------------------------------------------

void onReminderOptionChosen(const std::shared_ptr<EventPopupModel> &model, ReminderOptionType option)
{
    if (option != ReminderOptionType::custom) {
        model->chooseReminderOption(option);
        return;
    }
    const std::weak_ptr<EventPopupModel> weak = model;
    // A zero timer runs after the current event has been handled, so the dialog does not open from
    // inside the tap on the list that is closing.
    QTimer::singleShot(0, guarded("event popup sections timer 2", [weak] {
        const std::shared_ptr<EventPopupModel> popup = weak.lock();
        if (!popup)
            return;
        // All-day is read when the timer fires, so the dialog gets the event's state at opening.
        // The reminder it hands back is reduced to method and minutes before it goes to the model.
        calendar_editor::showCustomReminderDialog(std::nullopt, popup->values().isAllDay,
                                                  [weak](const calendar_editor::EditorReminder &reminder) {
                                                      if (const auto target = weak.lock())
                                                          target->addReminder({reminder.method, reminder.minutes});
                                                  });
    }));
}

QWidget *buildReminderRow(const std::shared_ptr<EventPopupModel> &model, int index, const EventReminderEntity &reminder)
{
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    styleMargins(box, line, QMarginsF(6, index > 0 ? 8 : 0, 10, 0));
    line->setSpacing(0);
    // A reminder without minutes is labelled as one of 0 minutes. The same number can read
    // differently for all-day events, hence the flag.
    auto *label = new TextLabel(reminderOptionLabel(model->values().isAllDay, reminder.minutes.value_or(0)),
                                [] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor));
    line->addWidget(label, 1);
    const std::weak_ptr<EventPopupModel> weak = model;
    // The index is fixed when the row is built, so rows have to be rebuilt after a removal. Of
    // rows 0, 1 and 2, removing 0 leaves the last reminder at position 1 while its old button
    // would still ask for 2.
    auto *remove = iconButton(icons::kRemove, 12, [weak, index] {
        if (const auto target = weak.lock())
            target->removeReminderAt(index);
    });
    remove->setObjectName(QStringLiteral("removeReminder"));
    line->addWidget(remove, 0, Qt::AlignVCenter);
    // The fixed height includes the top margin set above: 24 for the first row and 24 + 8 = 32 for
    // later ones, which leaves 24 for the content in both. Change the two 8s together.
    onStyleChanged(box, [box, index] { box->setFixedHeight(ipx(24 + (index > 0 ? 8 : 0))); });
    return box;
}

// ---- Guests -----------------------------------------------------------------------

QuorinButton *buildGuestSuggestionRow(const EventAttendeeEntity &suggestion, std::function<void()> onPick)
{
    QuorinButtonStyle look;
    look.height = 46;
    look.padding = QMarginsF(12, 6, 12, 6);
    look.borderRadius = 6;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.6);
    look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    look.cursor = Qt::PointingHandCursor;
    auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A contact without an e-mail gets an empty first line, not a missing one. The name is added
    // below only if there is one, and the button's height of 46 stays the same either way.
    column->addWidget(new TextLabel(suggestion.email.value_or(QString()), [] { return bodyMediumTextStyle(); },
                                    ThemeColor(&themeOutlineVariantColor)));
    if (suggestion.displayName && !suggestion.displayName->isEmpty()) {
        addStyledSpacing(content, column, 4);
        column->addWidget(new TextLabel(*suggestion.displayName, [] { return bodySmallTextStyle(); },
                                        ThemeColor(&secondaryTextColor)));
    }
    button->setChild(content);
    button->onTap = std::move(onPick);
    return button;
}

// Creates the fixed frame once, from top to bottom: chips, text input, problem line, suggestions.
// refresh() comes last because it uses the chip holder, the input and the suggestion holder, and
// later calls only swap the contents of the two holders.
GuestInput::GuestInput(std::shared_ptr<EventPopupModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    styleSpacing(this, column, 8);
    m_chips = new QWidget;
    // A layout created with a widget as parent installs itself there. refresh() casts this one
    // back to QVBoxLayout, so its type must not change without that cast.
    new QVBoxLayout(m_chips);
    m_chips->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);
    m_input = new QLineEdit;
    m_input->setObjectName(QStringLiteral("guestInput"));
    m_input->setPlaceholderText(QStringLiteral("Add guest"));
    m_input->setFrame(false);
    styleQtWidget(m_input, QtWidgetLook{[] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor),
                                        ThemeColor(QColor(0, 0, 0, 0))});
    m_input->installEventFilter(this);
    // textEdited reports the user's edits only, not setText() or clear(). That lets endTag()
    // rewrite the field without starting a search or wiping the message it is about to show.
    connect(m_input, &QLineEdit::textEdited, this, guarded("event popup sections textEdited", [this](const QString &text) {
        m_problem.clear();
        m_problemLabel->hide();
        // A comma or space counts only at the end of the text: "ann," ends a tag, while a pasted
        // "ann,bob" is searched as one string. An emptied field goes on to search() too, and its
        // new number outdates the search for the letters just deleted.
        if (!text.isEmpty() && (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(' ')))) {
            endTag();
            return;
        }
        search(text);
    }));
    column->addWidget(m_input);
    auto *problem = new TextLabel(QString(), [] { return bodySmallTextStyle(); }, ThemeColor(&schemeAccentColor));
    // Kept as a plain QWidget pointer. endTag() casts it back to TextLabel, which holds because
    // this is the one place that sets it.
    m_problemLabel = problem;
    problem->hide();
    column->addWidget(problem);
    m_suggestions = new QWidget;
    m_suggestions->setObjectName(QStringLiteral("guestSuggestions"));
    new QVBoxLayout(m_suggestions);
    m_suggestions->layout()->setContentsMargins(0, 0, 0, 0);
    m_suggestions->layout()->setSpacing(0);
    m_suggestions->hide();
    column->addWidget(m_suggestions);
    refresh();
}

// Asks the model and not the widget, so the answer can differ from what is on screen until the
// next refresh().
bool GuestInput::suggestionsOpen() const
{
    return !m_model->values().guestSuggestions.isEmpty();
}

void GuestInput::closeSuggestions()
{
    ++m_query; // an answer still on its way is no longer wanted
    // The model is cleared before refresh(), which draws whatever suggestions the model holds.
    m_model->clearGuestSuggestions();
    refresh();
}

// Turns the typed text into a guest; reached by a typed separator and by Return or Enter. The
// model judges the text, and its outcome decides whether the field is emptied and which message
// appears.
void GuestInput::endTag()
{
    QString text = m_input->text();
    // Strips any run of trailing separators, so "ann, ," becomes "ann". Separators at the front or
    // in the middle are passed on as typed.
    while (text.endsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    // Text made of nothing but separators, such as ", ", is cleared without a message.
    if (text.trimmed().isEmpty()) {
        m_input->clear();
        return;
    }
    switch (m_model->addGuest(text)) {
    case GuestAddOutcome::added:
        m_input->clear();
        closeSuggestions();
        break;
    case GuestAddOutcome::notAnAddress:
        // Puts the text back without its separator so the user can correct it. The message stays
        // until the next edit, which clears it in the textEdited handler.
        m_input->setText(text);
        m_problem = QStringLiteral("Not an e-mail address");
        static_cast<TextLabel *>(m_problemLabel)->setText(m_problem);
        m_problemLabel->show();
        break;
    case GuestAddOutcome::alreadyListed:
        m_input->clear();
        m_problem = QStringLiteral("Already a guest");
        static_cast<TextLabel *>(m_problemLabel)->setText(m_problem);
        m_problemLabel->show();
        break;
    }
}

void GuestInput::search(const QString &text)
{
    // Each search takes a new number. If "an" asks as 5 and "ann" as 6, the answer to 5 finds
    // m_query at 6 and is dropped, even when it arrives last.
    const quint64 query = ++m_query;
    QPointer<GuestInput> guard(this);
    // The lambda captures nothing and takes everything as parameters on purpose. A coroutine
    // copies its parameters into its own frame, but captures stay in the lambda object, which is
    // gone when search() returns while the coroutine may still be waiting.
    auto run = [](QPointer<GuestInput> input, std::shared_ptr<EventPopupModel> model, QString typed,
                  quint64 asked) -> QCoro::Task<> {
        // The shared pointer keeps the model alive until the search ends, even if the input is
        // deleted meanwhile. The returned list is not used, because refresh() draws the
        // suggestions from the model's values.
        auto finding = model->findGuestSuggestions(typed);
        const QList<EventAttendeeEntity> found = co_await finding;
        Q_UNUSED(found);
        // Only the latest question's answer is shown.
        if (!input || input->m_query != asked)
            co_return;
        input->refresh();
    };
    startTask(run(guard, m_model, text, query), "finding guest suggestions");
}

bool GuestInput::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("GuestInput::eventFilter", false, [&]() -> bool {
        if (watched == m_input && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Backspace in an empty field removes the last guest. With a modifier held, or with
            // text in the field, the key goes on to the line edit as usual.
            if (key->key() == Qt::Key_Backspace && m_input->text().isEmpty() && key->modifiers() == Qt::NoModifier) {
                m_model->removeLastGuest();
                return true;
            }
            // Return on a blank field is not consumed here, so it keeps its normal effect.
            // Returning true stops the line edit from handling the key as well.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_input->text().trimmed().isEmpty()) {
                endTag();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    });
}

// Leaves the typed text, the problem message and m_query alone. Chips and rows are deleted and
// made anew, so button pointers obtained earlier from removeButtons() or suggestionRows() are
// invalid after this call.
void GuestInput::refresh()
{
    const EventPopupValues &v = m_model->values();
    const bool canEdit = m_model->canEdit();
    // Removing needs its own permission besides an editable popup, and is separate from canEdit,
    // which governs the text input.
    const bool removable = m_model->editable() && m_model->canRemoveGuests();
    m_input->setEnabled(canEdit);
    m_input->setVisible(canEdit);
    // Only direct children are deleted, as each takes its own children along, and a deleted widget
    // leaves its layout by itself. The button list holds raw pointers into these chips, so it has
    // to be cleared in the same step.
    qDeleteAll(m_chips->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_removeButtons.clear();
    auto *chipColumn = static_cast<QVBoxLayout *>(m_chips->layout());
    styleSpacing(m_chips, chipColumn, 8);
    const std::weak_ptr<EventPopupModel> weak = m_model;
    for (int i = 0; i < v.guests.size(); ++i) {
        const EventAttendeeEntity &guest = v.guests.at(i);
        auto *chip = new QWidget;
        chip->setObjectName(QStringLiteral("guestChip"));
        chip->setAutoFillBackground(false);
        auto *line = new QHBoxLayout(chip);
        styleMargins(chip, line, QMarginsF(6, 0, 0, 0));
        line->setSpacing(0);
        if (const std::optional<char32_t> mark = answerMark(guest.responseStatus)) {
            // Reading the optional is valid here because answerMark() gives no mark for an absent
            // answer.
            line->addWidget(new IconView(*mark, 12, answerColor(*guest.responseStatus)));
            addStyledSpacing(chip, line, 4);
        }
        line->addWidget(new TextLabel(guestChipLabel(guest), [] { return bodyMediumTextStyle(); },
                                      ThemeColor(&themeOutlineVariantColor)),
                        1);
        if (removable) {
            // The index is the guest's place at the time of drawing, so the chips have to be
            // redrawn after the guest list changes.
            auto *remove = iconButton(icons::kRemove, 12, [weak, i] {
                if (const auto target = weak.lock())
                    target->removeGuestAt(i);
            });
            line->addWidget(remove);
            m_removeButtons << remove;
        } else {
            // Without a remove button the chip ends in a gap of 6, matching its left margin, since
            // its right margin is 0.
            addStyledSpacing(chip, line, 6);
        }
        onStyleChanged(chip, [chip] {
            chip->setFixedHeight(ipx(24));
            QPalette palette = chip->palette();
            palette.setColor(QPalette::Window, chipFill());
            chip->setPalette(palette);
            chip->setAutoFillBackground(true);
        });
        chipColumn->addWidget(chip);
    }
    // A layout skips hidden widgets, so with no guests the empty holder takes up neither height
    // nor the spacing of 8 above the input.
    m_chips->setVisible(!v.guests.isEmpty());

    qDeleteAll(m_suggestions->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_suggestionRows.clear();
    for (const EventAttendeeEntity &suggestion : v.guestSuggestions) {
        QPointer<GuestInput> guard(this);
        // The suggestion is captured by value, since the model's list may have changed by the time
        // of the tap. The input needs its own guard beside the weak model because the callback
        // touches both.
        auto *button = buildGuestSuggestionRow(suggestion, [guard, weak, suggestion] {
            const auto target = weak.lock();
            if (!target || !guard)
                return;
            // The field is emptied and pending searches are outdated before the model is called.
            // `guard` was checked just above, and nothing touches the input after
            // pickSuggestion().
            guard->m_input->clear();
            ++guard->m_query;
            target->pickSuggestion(suggestion);
        });
        m_suggestions->layout()->addWidget(button);
        m_suggestionRows << button;
    }
    m_suggestions->setVisible(!v.guestSuggestions.isEmpty());
}

// Puts the icon beside a column that holds both the summary button and the tag input. Both always
// exist, and refresh() decides which of them shows.
GuestSection::GuestSection(std::shared_ptr<EventPopupModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    auto *line = new QHBoxLayout(this);
    styleMargins(this, line, QMarginsF(16, 10, 16, 0));
    styleSpacing(this, line, 8);
    auto *icon = new IconView(icons::kGuests, 16, ThemeColor(&secondaryTextColor));
    icon->setObjectName(QStringLiteral("guestIcon"));
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    styleSpacing(this, column, 6);
    QuorinButtonStyle look;
    look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    look.borderRadius = 6;
    look.cursor = Qt::PointingHandCursor;
    m_summary = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    m_summary->setObjectName(QStringLiteral("guestSummary"));
    const std::weak_ptr<EventPopupModel> weak = m_model;
    // Only flips the flag in the model. The section does not redraw itself here; the change shows
    // at the next refresh().
    m_summary->onTap = [weak] {
        if (const auto target = weak.lock())
            target->toggleGuestsExpanded();
    };
    column->addWidget(m_summary);
    m_summaryText = nullptr;
    m_input = new GuestInput(m_model);
    column->addWidget(m_input);
    // Summary and input were created without a parent; adding their column to this widget's layout
    // makes the section their parent.
    line->addLayout(column, 1);
    refresh();
}

void GuestSection::refresh()
{
    const EventPopupValues &v = m_model->values();
    // A list of kGuestSummaryFrom guests or more counts as long. A shorter one hides the summary,
    // whose old content then stays in place unseen.
    const bool folded = v.guests.size() >= kGuestSummaryFrom;
    m_summary->setVisible(folded);
    if (folded) {
        const GuestCounts counts = guestCounts(v.guests);
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        texts->addWidget(new TextLabel(guestSummaryTitle(counts), [] { return bodyMediumTextStyle(); },
                                       ThemeColor(&themeOutlineVariantColor)));
        texts->addWidget(new TextLabel(guestSummaryLine(counts), [] { return bodySmallTextStyle(); },
                                       ThemeColor(&secondaryTextColor)));
        line->addLayout(texts, 1);
        auto *chevron = new IconView(v.guestsExpanded ? char32_t(59582) : icons::kChevron, 16,
                                     ThemeColor(&secondaryTextColor));
        line->addWidget(chevron, 0, Qt::AlignVCenter);
        m_summary->setChild(content);
    }
    // A short list shows the input whatever guestsExpanded says, so a list that shrinks while
    // folded does not vanish. A long list shows it only when expanded.
    m_input->setVisible(v.guestsExpanded || !folded);
    // The input is refreshed even while hidden, so it is up to date once it is shown.
    m_input->refresh();
}

void attachLinkedChatShowcase(QWidget *target, int completionDelayMs)
{
    ShowcaseStep step;
    step.title = QStringLiteral("Quick Chat Access");
    step.description = QStringLiteral("Also, click the \U0001F441 button to instantly open the linked chat in a popup.");
    step.completionDelayMs = completionDelayMs;
    attachTutorialShowcase(target, QString::fromLatin1(kLinkedChatShowcaseKey), step);
}

// ---- Answer bar -------------------------------------------------------------------

QWidget *buildAnswerBar(const AnswerBarState &state, QList<QuorinButton *> *buttons)
{
    // Draws the given state once and keeps no link to it, so a changed answer needs a new bar.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("answerBar"));
    auto *line = new QHBoxLayout(bar);
    styleMargins(bar, line, QMarginsF(16, 10, 16, 10));
    line->setSpacing(0);
    line->addWidget(new TextLabel(QStringLiteral("Going?"), [] { return bodyMediumTextStyle(); },
                                  ThemeColor(&themeOutlineVariantColor)));
    addStyledSpacing(bar, line, 24);
    // The order sets the position on screen, the object names answer0 to answer2, and the order of
    // the pointers put into `buttons`.
    const std::array answers{EventAttendeeResponseStatus::accepted, EventAttendeeResponseStatus::declined,
                             EventAttendeeResponseStatus::tentative};
    for (size_t i = 0; i < answers.size(); ++i) {
        const EventAttendeeResponseStatus answer = answers[i];
        // An empty optional equals none of the values, so without an answer no button is filled.
        // The same goes for needsAction, which has no button.
        const bool current = state.current == answer;
        QuorinButtonStyle look;
        look.height = 28;
        look.borderRadius = 14;
        look.cursor = Qt::PointingHandCursor;
        if (current)
            look.backgroundColor = ThemeColor(&tertiaryColor);
        else
            look.borderTop = ButtonBorder{ThemeColor(&themeOutlineColor), 1};
        auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
        button->setObjectName(QStringLiteral("answer%1").arg(i));
        // The spinner takes the place of the label only on the answer being sent. The fill still
        // follows `current`, so until that changes the earlier answer stays highlighted.
        if (state.pending == answer) {
            QColor (*spinnerColor)() = answer == EventAttendeeResponseStatus::accepted   ? &themeOnPrimaryColor
                                       : answer == EventAttendeeResponseStatus::declined ? &onErrorColor
                                                                                          : &themeOnSecondaryColor;
            auto *spinner = new LoadingSpinner(state.spinnerSize, ThemeColor(spinnerColor));
            spinner->setObjectName(QStringLiteral("answerSpinner"));
            button->setChild(spinner);
        } else {
            const QString label = answer == EventAttendeeResponseStatus::accepted   ? QStringLiteral("Yes")
                                  : answer == EventAttendeeResponseStatus::declined ? QStringLiteral("No")
                                                                                     : QStringLiteral("Maybe");
            auto *text = new TextLabel(label, [] { return labelMediumTextStyle(); },
                                       current ? ThemeColor(&onTertiaryColor) : ThemeColor(&themeOnBackgroundColor, 0.5));
            text->setAlignment(Qt::AlignCenter);
            button->setChild(text);
        }
        // A second answer waits until the first one is through.
        if (state.onAnswer && !state.pending)
            button->onTap = [answered = state.onAnswer, answer] { answered(answer); };
        if (i > 0)
            addStyledSpacing(bar, line, 8);
        line->addWidget(button, 1);
        // Appends without clearing, so a list that is used again keeps its old pointers unless the
        // caller empties it.
        if (buttons)
            *buttons << button;
    }
    return bar;
}

QWidget *buildAnswerBar(const std::shared_ptr<EventPopupModel> &model, QList<QuorinButton *> *buttons)
{
    // Without a guest entry for the user the result is null and `buttons` is left as it was, so
    // callers have to check before adding the bar to a layout.
    const std::optional<EventAttendeeEntity> self = model->selfGuest();
    if (!self)
        return nullptr;
    AnswerBarState state;
    state.current = self->responseStatus;
    state.pending = model->values().pendingReply;
    // A new event has nothing to answer yet.
    if (model->event()) {
        const std::weak_ptr<EventPopupModel> weak = model;
        state.onAnswer = [weak](EventAttendeeResponseStatus answer) {
            if (const auto target = weak.lock()) {
                // Asks the model again at the tap, because the bar on screen may have been drawn
                // before a reply began.
                if (!target->values().pendingReply)
                    startTask(target->answerFromPopup(answer), "answering an invitation");
            }
        };
    }
    return buildAnswerBar(state, buttons);
}

} // namespace quorin::event_popup
