/*
 * Builds the event popup, a header of buttons above a card of editable sections, and opens it
 * beside an anchor. The model owns the values: fields write changes into it, it calls onRedraw,
 * and refresh copies the values back and rebuilds the rows. The m_refreshing flag and comparisons
 * with the model's values keep these two directions from feeding each other. Rows are placed by
 * their neighbours' index in m_sections, so the order of the rebuild calls matters. Enter and the
 * Confirm button only close the popup; the save starts from the close of the route that
 * showEventPopupRoute opens.
 */
#include "app/features/calendar/editor/event/event_popup.h"

#include "app/core/guarded_call.h"
#include "app/core/start_task.h"
#include "app/features/calendar/editor/event/event_popup_icons.h"
#include "app/features/calendar/editor/fields/event_time_row.h"
#include "app/features/calendar/editor/fields/location_field.h"
#include "app/features/calendar/editor/event/event_popup_sections.h"
#include "app/features/calendar/editor/event/event_popup_session.h"
#include "app/ui/app_icons.h"
#include "app/ui/dialogs.h"
#include "app/ui/option_list.h"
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
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace quorin::event_popup {

using namespace quorin::ui;

namespace {

// The sections' column in the card's scroll view: never laid out below its natural height
// (its rows would be cut), so a card shorter than its sections scrolls.
class SectionsBody : public QWidget {
public:
    QSize minimumSizeHint() const override { return QSize(QWidget::minimumSizeHint().width(), sizeHint().height()); }
};

constexpr double kHeaderHeight = 28;
constexpr double kHeaderGap = 8;
constexpr double kCardRadius = 12;

bool onlyKey(const QKeyEvent *key, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The keypad flag is masked out because it tells where the key sits, not that a modifier is
    // held.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return key->key() == code && held == modifiers;
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

QuorinButton *headerButton(char32_t code, double iconSize, const QString &label, KeyList keys,
                           QList<KeyList> alternatives = {}, std::optional<QString> hint = std::nullopt)
{
    QuorinButtonStyle look;
    look.width = 24;
    look.height = 24;
    look.borderRadius = 4;
    look.hoverColor = ThemeColor(&themeScrimColor, 0.8);
    look.cursor = Qt::PointingHandCursor;
    auto *button = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
    button->setChild(new IconView(code, iconSize, ThemeColor(&themeOutlineVariantColor)));
    QuorinButtonTooltip tip;
    tip.whileEditing = true;
    // With a hint the tooltip holds just a title and a text, and its items are not filled. Callers
    // that go on to change items[0], as buildHeader does, must therefore pass no hint.
    if (hint) {
        tip.title = label;
        tip.shortcutText = *hint;
    } else {
        QuorinButtonTooltipItem item(std::move(keys), label);
        item.alternatives = std::move(alternatives);
        tip.items = {item};
    }
    button->setOptions(tip);
    return button;
}

QWidget *iconRow(char32_t code, bool dimmed, QWidget *field, QWidget *parent = nullptr)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    styleMargins(row, line, QMarginsF(16, 8, 16, 0));
    styleSpacing(row, line, 8);
    auto *icon = new IconView(code, 16, ThemeColor(&secondaryTextColor, dimmed ? 0.4 : 1.0));
    // refresh finds the icon by this name, so the two places must change together.
    icon->setObjectName(QStringLiteral("sectionIcon"));
    line->addWidget(icon, 0, Qt::AlignTop);
    line->addWidget(field, 1);
    return row;
}

QWidget *divider()
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("divider"));
    onStyleChanged(line, [line] {
        // At least one pixel, so the line does not vanish where a small scale rounds it to 0.
        line->setFixedHeight(std::max(1, ipx(1)));
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, themeOutlineColor());
        line->setPalette(palette);
        line->setAutoFillBackground(true);
    });
    return line;
}

QString shownLink(QString link)
{
    // Only the shown text loses its scheme; opening and copying go through the model, which has
    // the full link. A link with neither prefix is shown as it is.
    for (const QString &prefix : {QStringLiteral("https://"), QStringLiteral("http://")}) {
        if (link.startsWith(prefix))
            return link.mid(prefix.size());
    }
    return link;
}

} // namespace

EventPopup::EventPopup(std::shared_ptr<EventPopupModel> model, QWidget *parent)
    : QWidget(parent), m_model(std::move(model))
{
    setObjectName(QStringLiteral("eventPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(m_header, 0, Qt::AlignRight);
    addStyledSpacing(this, column, kHeaderGap);

    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("eventCard"));
    attachLinkedChatShowcase(m_card);
    m_cardColumn = new QVBoxLayout(m_card);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    styleQtWidget(m_scroll->verticalScrollBar());
    auto *body = new SectionsBody;
    body->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(body);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(0);
    m_scroll->setWidget(body);
    // setWidget turns the background fill on; the card paints its own.
    body->setAutoFillBackground(false);
    m_cardColumn->addWidget(m_scroll, 1);
    column->addWidget(m_card, 1);

    // The callbacks below hold the model weakly and lock it on each call, so that a callback left
    // over in a timer or a menu does not keep the model alive.
    const std::weak_ptr<EventPopupModel> weak = m_model;
    const bool editable = m_model->editable();
    const EventPopupValues &v = m_model->values();

    // The title wraps onto as many lines as the values allow; a line break typed or pasted
    // into it becomes a blank, as a title is one line of text.
    m_title = new QPlainTextEdit(v.title);
    m_title->setObjectName(QStringLiteral("titleField"));
    m_title->setFrameShape(QFrame::NoFrame);
    m_title->setReadOnly(!editable);
    m_title->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_title->setTabChangesFocus(true);
    m_title->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without a document margin the height is a plain multiple of the line height, as
    // fitTitleHeight reckons it.
    m_title->document()->setDocumentMargin(0);
    m_title->moveCursor(QTextCursor::End);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    styleQtWidget(m_title, QtWidgetLook{[] { return boldTextStyle(themeTitleMediumStyle()); },
                                        ThemeColor(&themeOutlineVariantColor), ThemeColor(QColor(0, 0, 0, 0))});
    connect(m_title, &QPlainTextEdit::textChanged, this, guarded("event popup title changed", [this, weak] {
        // refresh sets the text too, and that emits the same signal; without this return the
        // model's own value would be treated as typed.
        if (m_refreshing)
            return;
        const QString text = m_title->toPlainText();
        if (text.contains(QLatin1Char('\n'))) {
            QTextCursor cursor = m_title->textCursor();
            const int position = cursor.position();
            // setPlainText emits textChanged again, and that nested call, now without a line
            // break, is the one that hands the title to the model. This is why the outer call
            // returns afterwards without doing so itself.
            m_title->setPlainText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            cursor = m_title->textCursor();
            // setPlainText moves the cursor to the start, so it is put back. A blank takes the
            // place of each line break, so positions do not shift: in "a", break, "b" a cursor at
            // 2 is at 2 in "a b" as well. The minimum covers a text that became shorter in the
            // nested call.
            cursor.setPosition(std::min(position, int(m_title->toPlainText().size())));
            m_title->setTextCursor(cursor);
            return;
        }
        if (const auto target = weak.lock(); target && text != target->values().title)
            target->setTitle(text);
    }));
    // The layout reports a new size when the text wraps differently, be it through typing or a new
    // width, so the height follows without a refresh.
    connect(m_title->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitTitleHeight(); });
    auto *titleRow = new QWidget;
    auto *titleLine = new QHBoxLayout(titleRow);
    styleMargins(titleRow, titleLine, QMarginsF(16, 14, 16, 0));
    titleLine->addWidget(m_title);
    m_sections->addWidget(titleRow);

    calendar_editor::LocationField::Inputs place;
    place.initialText = v.location;
    place.enabled = editable;
    place.overlayOffset = QPointF(0, 22);
    place.onChanged = [weak](const QString &text) {
        // There is no test of m_refreshing here: refresh sets this field to the model's own
        // location, and the comparison stops that from going back.
        if (const auto target = weak.lock(); target && text != target->values().location)
            target->setLocation(text);
    };
    m_locationInput = new calendar_editor::LocationField(place);
    m_location = m_locationInput->lineEdit();
    m_location->setObjectName(QStringLiteral("locationField"));
    m_location->setReadOnly(!editable);
    m_locationRow = iconRow(icons::kLocation, v.location.isEmpty(), m_locationInput);
    m_sections->addWidget(m_locationRow);

    m_description = new QPlainTextEdit(v.description);
    m_description->setObjectName(QStringLiteral("descriptionField"));
    m_description->setPlaceholderText(QStringLiteral("Description"));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setReadOnly(!editable);
    m_description->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_description->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_description->setTabChangesFocus(true);
    styleQtWidget(m_description, QtWidgetLook{[] { return bodyMediumTextStyle(); }, ThemeColor(&themeOutlineVariantColor),
                                              ThemeColor(QColor(0, 0, 0, 0))});
    connect(m_description, &QPlainTextEdit::textChanged, this, guarded("event popup textChanged", [this, weak] {
        if (m_refreshing)
            return;
        if (const auto target = weak.lock()) {
            // The comparison keeps a signal that leaves the text as the model has it from causing
            // another redraw.
            if (m_description->toPlainText() != target->values().description)
                target->setDescription(m_description->toPlainText());
        }
    }));
    m_descriptionRow = iconRow(icons::kDescription, v.description.isEmpty(), m_description);
    m_sections->addWidget(m_descriptionRow);

    // The linked mails and chat messages: the event's task's and the item it is made from.
    const std::shared_ptr<EventPopupSession> session =
        m_model->container().isDisposed() ? nullptr : m_model->container().read(eventPopupSessionProvider);
    // The cards are made here once and not in refresh, so later changes to the linked items do not
    // show in an open popup.
    if (session && session->linkedItemCards) {
        const EventPopupInputs &in = m_model->inputs();
        EventPopupLinks links;
        links.sourceMail = in.linkedMail;
        links.sourceMessage = in.linkedMessage;
        links.linkedMails = in.linkedMails;
        links.linkedMessages = in.linkedMessages;
        links.tab = int(in.tab);
        for (QWidget *card : session->linkedItemCards(links)) {
            // rebuildTimeRow recognises the cards by this property and puts the time row after
            // them.
            card->setProperty("linkedItemCard", true);
            m_sections->addWidget(card);
        }
    }

    // Null tells rebuildTimeRow that the row has still to be made.
    m_timeRow = nullptr;
    m_guests = new GuestSection(m_model);
    m_sections->addWidget(m_guests);
    // The stretch has to stay the last item: rebuildBottomRow takes the place before the last item
    // for its row.
    m_sections->addStretch(1);

    // The same four fields are listed in buildHeader's focus test and in escape; a new field
    // belongs in all three places, or its keys and its focus are handled differently.
    for (QWidget *field : std::initializer_list<QWidget *>{m_title, m_location, m_description, m_guests->input()->input()})
        field->installEventFilter(this);

    // The model is shared and may outlive the popup, so it gets a guarded pointer. There is one
    // onRedraw per model, so a second popup on the same model would take it over.
    m_model->onRedraw = [guard = QPointer<EventPopup>(this)] {
        if (guard)
            guard->refresh();
    };
    onStyleChanged(this, [this] { refresh(); });
    // New and embedded events start with the cursor in the title; an existing one leaves the focus
    // alone. The zero timer waits for the event loop, since the popup is not on screen while its
    // constructor runs.
    if (!m_model->event() || m_model->inputs().embedded)
        QTimer::singleShot(0, m_title, guarded("event popup timer", [title = QPointer<QPlainTextEdit>(m_title)] {
            if (title)
                title->setFocus();
        }));
}

EventPopup::~EventPopup()
{
    if (m_model)
        m_model->onRedraw = nullptr;
}

void EventPopup::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("popupHeader"));
    auto *line = new QHBoxLayout(m_header);
    styleMargins(m_header, line, QMarginsF(2, 2, 2, 2));
    line->setSpacing(0);
    const std::weak_ptr<EventPopupModel> weak = m_model;
    const bool existing = m_model->event() && !m_model->inputs().embedded;
    QPointer<EventPopup> guard(this);
    // The header is built before the fields exist. That works because this closure looks at the
    // members only when it is called, after the constructor has filled them.
    const auto fieldHasFocus = [guard](const KeyEventInfo &) {
        if (!guard)
            return false;
        QWidget *focus = QApplication::focusWidget();
        return focus
               && (focus == guard->m_title || focus == guard->m_location || focus == guard->m_description
                   || focus == guard->m_guests->input()->input());
    };
    if (existing) {
        m_duplicate = headerButton(icons::kDuplicate, 14, QStringLiteral("Duplicate"),
                                   {LogicalKey::control, characterKey(QLatin1Char('d'))});
        m_duplicate->setObjectName(QStringLiteral("duplicateButton"));
        m_duplicate->onTap = [weak] {
            if (const auto target = weak.lock())
                target->duplicateFromPopup();
        };
        line->addWidget(m_duplicate);
        m_delete = headerButton(icons::kDelete, 14, QStringLiteral("Delete"), {LogicalKey::control, LogicalKey::backspace},
                                {{LogicalKey::control, LogicalKey::deleteKey}});
        m_delete->setObjectName(QStringLiteral("deleteButton"));
        // The options are copied, changed and set again. While a field has the focus the shortcut
        // is ignored, because Ctrl+Backspace there deletes a word and must not delete the event.
        QuorinButtonTooltip tip = *m_delete->options();
        tip.items[0].ignoreWhen = fieldHasFocus;
        m_delete->setOptions(tip);
        m_delete->onTap = [weak] {
            if (const auto target = weak.lock())
                startTask(target->deleteFromPopup(), "deleting an event from its popup");
        };
        line->addWidget(m_delete);
    }
    m_confirm = headerButton(icons::kConfirm, 14, QStringLiteral("Confirm"), {LogicalKey::enter});
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    {
        QuorinButtonTooltip tip = *m_confirm->options();
        // Once the popup is gone the answer is true, so a late Enter is ignored.
        tip.items[0].ignoreWhen = [guard](const KeyEventInfo &) {
            if (!guard)
                return true;
            GuestInput *guests = guard->m_guests->input();
            // Enter picks in the guest input (a typed guest or the suggestions), and makes
            // a line in the description only with Shift (handled by the field).
            return guests->suggestionsOpen() || (guests->input()->hasFocus() && !guests->input()->text().isEmpty());
        };
        m_confirm->setOptions(tip);
    }
    m_confirm->onTap = [weak] {
        // The button only closes; saving follows from the route's onClose. closePopup is set by
        // showEventPopupRoute, so a popup that was placed in another way may have none.
        if (const auto target = weak.lock(); target && target->closePopup)
            target->closePopup();
    };
    line->addWidget(m_confirm);
    if (!m_model->isGlobalTab()) {
        // "Esc" is given as mere text without keys because eventFilter and escape deal with the
        // key: it may have to close the suggestions first.
        m_cancel = headerButton(icons::kCancel, 14, QStringLiteral("Cancel"), {}, {}, QStringLiteral("Esc"));
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_cancel->onTap = [this] { escape(); };
        line->addWidget(m_cancel);
    }
    onStyleChanged(m_header, [this] { m_header->setFixedHeight(ipx(kHeaderHeight)); });
}

QWidget *EventPopup::part(const QString &name) const
{
    // Rows that a rebuild replaces live on until the event loop deletes them, so a search by name
    // straight after refresh may still return the old row.
    return findChild<QWidget *>(name);
}

void EventPopup::rebuildTimeRow()
{
    const EventPopupValues &v = m_model->values();
    calendar_editor::EventTimes times{v.start, v.end, v.isAllDay, v.timedStart, v.timedEnd};
    // Unlike the rows below, this one is kept and updated in place, so a redraw caused by editing
    // a time does not destroy the field being edited.
    if (m_timeRow) {
        m_timeRow->setTimes(times);
        m_timeRow->setEditable(m_model->editable());
        return;
    }
    const std::weak_ptr<EventPopupModel> weak = m_model;
    calendar_editor::EventTimeRow::Inputs inputs;
    inputs.times = times;
    inputs.editable = m_model->editable();
    inputs.isGlobalTab = m_model->isGlobalTab();
    // The duration is asked for when it is needed and not stored, so it follows the model; without
    // a model there is no value.
    inputs.defaultDurationMinutes = [weak]() -> std::optional<int> {
        const auto target = weak.lock();
        return target ? std::optional<int>(target->defaultDurationMinutes()) : std::nullopt;
    };
    inputs.repeatChooser = [weak]() -> QWidget * {
        const auto target = weak.lock();
        if (!target)
            return nullptr;
        const EventPopupValues &now = target->values();
        // A reader of an event that does not repeat gets no chooser, as there is neither a rule to
        // show nor one to choose.
        if (!target->editable() && currentRecurrenceOption(now.recurrence, now.start) == RecurrenceOptionType::doesNotRepeat)
            return nullptr;
        return buildRepeatChooser(target);
    };
    // The last argument tells the model whether the all-day switch was used or a time was changed.
    inputs.onChanged = [weak](const calendar_editor::EventTimes &changed, calendar_editor::EventTimeRow::Change change) {
        if (const auto target = weak.lock())
            target->applyTimes(changed.start, changed.end, changed.isAllDay, changed.timedStart, changed.timedEnd,
                               change == calendar_editor::EventTimeRow::Change::allDay);
    };
    m_timeRow = new calendar_editor::EventTimeRow(std::move(inputs));
    m_timeRow->setObjectName(QStringLiteral("timeRow"));
    // The time row follows the description and the linked items.
    int timeAt = m_sections->indexOf(m_descriptionRow) + 1;
    // Title, location and description are items 0 to 2, so the search starts at 3; with two cards
    // at 3 and 4 the row goes in at 5, right before the guests. An item without a widget ends the
    // loop.
    while (timeAt < m_sections->count() && m_sections->itemAt(timeAt)->widget()
           && m_sections->itemAt(timeAt)->widget()->property("linkedItemCard").toBool())
        ++timeAt;
    m_sections->insertWidget(timeAt, m_timeRow);
}

void EventPopup::rebuildReminders()
{
    const EventPopupValues &v = m_model->values();
    QWidget *fresh = nullptr;
    if (m_model->editable() && !v.reminders.isEmpty()) {
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Each row is bound to its index in the list, so the rows must be made anew whenever a
        // reminder is added or removed.
        for (int i = 0; i < v.reminders.size(); ++i)
            column->addWidget(buildReminderRow(m_model, i, v.reminders.at(i)));
        fresh = iconRow(icons::kBell, false, list);
        fresh->setObjectName(QStringLiteral("reminders"));
    }
    const int at = m_sections->indexOf(m_guests) + 1;
    if (m_reminders) {
        // deleteLater takes effect only in the event loop. Hiding the old row at once keeps it
        // from showing next to the new one until then.
        m_reminders->hide();
        m_reminders->deleteLater();
    }
    // Null is stored as well when there are no reminders; rebuildConference depends on it to find
    // its place.
    m_reminders = fresh;
    if (fresh)
        m_sections->insertWidget(at, fresh);
}

void EventPopup::rebuildConference()
{
    const EventPopupValues &v = m_model->values();
    QWidget *fresh = nullptr;
    // The kConferenceAdded marker stands in the same field as a link but is none, so it gets no
    // row here. The button in the bottom row still shows as switched on, since it only asks
    // whether there is a value.
    if (v.conference && *v.conference != QLatin1String(kConferenceAdded)) {
        const std::weak_ptr<EventPopupModel> weak = m_model;
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        styleSpacing(content, line, 6);
        QuorinButtonStyle look;
        look.alignment = Qt::AlignLeft | Qt::AlignVCenter;
        look.cursor = Qt::PointingHandCursor;
        auto *link = new QuorinButton(look, QuorinButtonAnimationType::opacity);
        link->setObjectName(QStringLiteral("conferenceLink"));
        auto *text = new TextLabel(shownLink(*v.conference), [] { return bodyMediumTextStyle(); },
                                   ThemeColor(&currentPrimaryColor));
        link->setChild(text);
        link->onHoverChanged = [text](bool hovered) {
            Q_UNUSED(hovered);
            text->update();
        };
        link->onTap = [weak] {
            if (const auto target = weak.lock())
                (void)target->openConferenceLink();
        };
        line->addWidget(link, 1);
        QuorinButtonStyle small;
        small.padding = QMarginsF(2, 2, 2, 2);
        small.borderRadius = 4;
        small.hoverColor = ThemeColor(&themeScrimColor, 0.8);
        small.cursor = Qt::PointingHandCursor;
        auto *copy = new QuorinButton(small, QuorinButtonAnimationType::scaleAndOpacity);
        copy->setObjectName(QStringLiteral("copyLink"));
        copy->setChild(new IconView(icons::kCopy, 14, ThemeColor(&secondaryTextColor)));
        QuorinButtonTooltip copyTip;
        copyTip.title = QStringLiteral("Copy link");
        copy->setOptions(copyTip);
        copy->onTap = [weak] {
            if (const auto target = weak.lock())
                target->copyConferenceLink();
        };
        line->addWidget(copy);
        if (m_model->editable()) {
            auto *remove = new QuorinButton(small, QuorinButtonAnimationType::scaleAndOpacity);
            remove->setObjectName(QStringLiteral("deleteLink"));
            remove->setChild(new IconView(icons::kRemove, 14, ThemeColor(&secondaryTextColor)));
            QuorinButtonTooltip removeTip;
            removeTip.title = QStringLiteral("Delete link");
            remove->setOptions(removeTip);
            remove->onTap = [weak] {
                if (const auto target = weak.lock())
                    target->removeConference();
            };
            line->addWidget(remove);
        }
        fresh = iconRow(icons::kVideo, false, content);
        fresh->setObjectName(QStringLiteral("conference"));
    }
    // The row follows the reminders if there are any, else the guests. rebuildReminders must have
    // run before, or the index would be that of a row about to be deleted.
    const int at = m_sections->indexOf(m_reminders ? m_reminders : static_cast<QWidget *>(m_guests)) + 1;
    if (m_conference) {
        m_conference->hide();
        m_conference->deleteLater();
    }
    m_conference = fresh;
    if (fresh)
        m_sections->insertWidget(at, fresh);
}

void EventPopup::rebuildBottomRow()
{
    const EventPopupValues &v = m_model->values();
    const bool editable = m_model->editable();
    const std::weak_ptr<EventPopupModel> weak = m_model;
    const QuorinButtonTooltipLocation tipPlace =
        v.tooltipsAbove ? QuorinButtonTooltipLocation::top : QuorinButtonTooltipLocation::bottom;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("bottomRow"));
    auto *line = new QHBoxLayout(row);
    styleMargins(row, line, QMarginsF(12, 8, 12, 10));
    styleSpacing(row, line, 6);

    // The calendar chooser.
    auto *face = new QWidget;
    auto *faceLine = new QHBoxLayout(face);
    faceLine->setContentsMargins(0, 0, 0, 0);
    styleSpacing(face, faceLine, 6);
    auto *swatch = new QWidget;
    const QColor color = v.calendar ? QColor(v.calendar->backgroundColor) : QColor();
    onStyleChanged(swatch, [swatch] { swatch->setFixedSize(ipx(16), ipx(16)); });
    swatch->setAutoFillBackground(true);
    QPalette palette = swatch->palette();
    // No calendar, or a background colour that cannot be parsed, gives an invalid colour, and the
    // outline colour takes its place.
    palette.setColor(QPalette::Window, color.isValid() ? color : themeOutlineColor());
    swatch->setPalette(palette);
    faceLine->addWidget(swatch);
    auto *name = new TextLabel(v.calendar ? v.calendar->name : QString(), [] { return bodyMediumTextStyle(); },
                               ThemeColor(&themeOutlineVariantColor));
    onStyleChanged(name, [name] { name->setMaximumWidth(ipx(120)); });
    faceLine->addWidget(name);
    QuorinButtonStyle chooserLook;
    chooserLook.padding = QMarginsF(4, 3, 4, 3);
    chooserLook.borderRadius = 6;
    chooserLook.hoverColor = ThemeColor(&themeScrimColor, 0.8);
    chooserLook.cursor = Qt::PointingHandCursor;
    auto *chooser = new PopupAnchor(face, PopupMenuLocation::bottom, chooserLook, ContextMenuActionType::tap);
    chooser->setObjectName(QStringLiteral("calendarChooser"));
    chooser->width = 256;
    chooser->offset = QPointF(0, 6);
    chooser->enabled = editable;
    chooser->content = [weak]() -> QWidget * {
        const auto popup = weak.lock();
        if (!popup)
            return nullptr;
        QList<QVariant> items;
        // The menu works on its own copy of the calendars. Its items are indexes into that copy,
        // so a pick still means the calendar shown, even if the model's list changes while the
        // menu is open.
        const QList<CalendarEntity> calendars = popup->values().calendars;
        for (int i = 0; i < calendars.size(); ++i)
            items << QVariant(i);
        auto *list = new OptionList(items, [weak, calendars](const QVariant &picked) {
            if (const auto target = weak.lock())
                target->selectCalendar(calendars.at(picked.toInt()));
        });
        list->labelOf = [calendars](const QVariant &item) { return calendars.at(item.toInt()).name; };
        if (popup->values().calendar) {
            for (int i = 0; i < calendars.size(); ++i) {
                // The current calendar is found by its key; if none matches, no entry is marked.
                if (calendarKey(calendars.at(i)) == calendarKey(*popup->values().calendar))
                    list->current = QVariant(i);
            }
        }
        list->rowHeight = 28;
        list->build();
        return list;
    };
    chooser->build();
    line->addWidget(chooser, 0, Qt::AlignVCenter);
    line->addStretch(1);

    QuorinButtonStyle outlined;
    outlined.padding = QMarginsF(5, 5, 5, 5);
    outlined.borderRadius = 6;
    outlined.borderTop = ButtonBorder{ThemeColor(&themeOutlineColor), 1};
    outlined.cursor = Qt::PointingHandCursor;
    if (editable) {
        auto *reminder = new PopupAnchor(new IconView(icons::kBell, 14, ThemeColor(&secondaryTextColor)),
                                         PopupMenuLocation::bottom, outlined, ContextMenuActionType::tap);
        reminder->setObjectName(QStringLiteral("addReminder"));
        reminder->width = 284;
        reminder->offset = QPointF(0, 6);
        reminder->content = [weak]() -> QWidget * {
            const auto popup = weak.lock();
            if (!popup)
                return nullptr;
            // The value is taken when the menu opens and serves both the choices and their labels,
            // so the two fit together even if the event is switched to all-day meanwhile.
            const bool allDay = popup->values().isAllDay;
            QList<QVariant> items;
            for (ReminderOptionType option : reminderChoices(allDay))
                items << QVariant(int(option));
            auto *list = new OptionList(items, [weak](const QVariant &picked) {
                if (const auto target = weak.lock())
                    onReminderOptionChosen(target, ReminderOptionType(picked.toInt()));
            });
            list->labelOf = [allDay](const QVariant &item) {
                return reminderOptionLabelOf(ReminderOptionType(item.toInt()), allDay);
            };
            list->rowHeight = 36;
            list->build();
            return list;
        };
        QuorinButtonTooltip tip;
        tip.title = QStringLiteral("Add reminder");
        tip.location = tipPlace;
        reminder->build();
        reminder->button()->setOptions(tip);
        line->addWidget(reminder, 0, Qt::AlignVCenter);
    }
    if (m_model->showsAddConference()) {
        QuorinButtonStyle look = outlined;
        const bool on = v.conference.has_value();
        if (on) {
            look.backgroundColor = ThemeColor(&currentPrimaryColor);
            look.borderTop.reset();
            // The filled look has no border, so its padding of 6 makes up for the 5 plus the
            // border's 1, and the button does not change its size when toggled.
            look.padding = QMarginsF(6, 6, 6, 6);
        }
        auto *conference = new QuorinButton(look, QuorinButtonAnimationType::scaleAndOpacity);
        conference->setObjectName(QStringLiteral("addConference"));
        conference->setSelected(on);
        conference->setChild(new IconView(icons::kVideo, 14,
                                          on ? ThemeColor(&themeOnPrimaryColor) : ThemeColor(&secondaryTextColor)));
        QuorinButtonTooltip tip;
        tip.title = QStringLiteral("Add conference link");
        tip.location = tipPlace;
        conference->setOptions(tip);
        conference->onTap = [weak] {
            if (const auto target = weak.lock())
                target->toggleConference();
        };
        line->addWidget(conference, 0, Qt::AlignVCenter);
    }
    const int at = m_sections->count() - 1; // before the stretch
    if (m_bottomRow) {
        m_bottomRow->hide();
        m_bottomRow->deleteLater();
    }
    m_bottomRow = row;
    m_sections->insertWidget(at, row);
    if (!m_divider) {
        m_divider = divider();
        m_sections->insertWidget(m_sections->indexOf(m_bottomRow), m_divider);
    } else {
        // The divider is taken out first, as that shifts the items after it, and only then is the
        // row's index read. With divider, old row and new row at 5, 6 and 7, the new row moves to
        // 6 and the divider goes in there, directly above it.
        m_sections->removeWidget(m_divider);
        m_sections->insertWidget(m_sections->indexOf(m_bottomRow), m_divider);
    }
}

void EventPopup::rebuildAnswerBar()
{
    if (m_answerBar) {
        m_answerBar->hide();
        m_answerBar->deleteLater();
    }
    // buildAnswerBar may return null, and the member then holds null as well, which sizeHint and
    // the next rebuild test for.
    m_answerBar = buildAnswerBar(m_model);
    if (m_answerBar) {
        // The closure captures this very bar and not the member, which points to another one after
        // the next rebuild.
        onStyleChanged(m_answerBar, [bar = m_answerBar] {
            QPalette palette = bar->palette();
            palette.setColor(QPalette::Window, themeInversePrimaryColor());
            bar->setPalette(palette);
            bar->setAutoFillBackground(true);
        });
        // The bar goes into the card's column and not among the sections, so it stays in view
        // while they scroll.
        m_cardColumn->addWidget(m_answerBar);
    }
}

void EventPopup::fitTitleHeight()
{
    if (!m_title || !m_model)
        return;
    // The layout of a QPlainTextEdit gives its height in lines and not in pixels, hence the
    // multiplication below. With three lines, a limit of 2, a line spacing of 20, no margins and a
    // scale of 1, the result is 2 * 20 + 4 = 44.
    int lines = std::max(1, int(m_title->document()->documentLayout()->documentSize().height()));
    if (const std::optional<int> limit = m_model->values().titleMaxLines)
        lines = std::min(lines, std::max(1, *limit));
    const QMargins margins = m_title->contentsMargins();
    const int height = lines * m_title->fontMetrics().lineSpacing() + margins.top() + margins.bottom() + ipx(4);
    // A new height can make the layout report its size again and lead back here; setting it only
    // when it differs ends that circle.
    if (height != m_title->height())
        m_title->setFixedHeight(height);
}

void EventPopup::refresh()
{
    // Setting the fields and rebuilding the rows can make the model ask for a redraw again; such a
    // nested call is dropped, as this one is already showing the values.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const EventPopupValues &v = m_model->values();
    const bool editable = m_model->editable();
    m_header->setVisible(editable);
    // The text is replaced only if it differs. While the user types, the model already has the
    // same text, so the cursor stays where it is instead of jumping to the end.
    if (m_title->toPlainText() != v.title) {
        m_title->setPlainText(v.title);
        m_title->moveCursor(QTextCursor::End);
    }
    m_title->setPlaceholderText(v.titleHint && !v.titleHint->isEmpty() ? *v.titleHint : QStringLiteral("Event title"));
    fitTitleHeight();
    if (m_location->text() != v.location)
        m_location->setText(v.location);
    m_locationRow->setVisible(editable || !v.location.isEmpty());
    if (auto *icon = m_locationRow->findChild<IconView *>(QStringLiteral("sectionIcon")))
        icon->setWindowOpacity(v.location.isEmpty() ? 0.4 : 1.0);
    if (m_description->toPlainText() != v.description)
        m_description->setPlainText(v.description);
    m_descriptionRow->setVisible(editable || !v.description.isEmpty());
    {
        const double line = bodyMediumTextStyle().linePx();
        const int wrapped = qRound(m_description->document()->size().height());
        // The height covers one to five lines, counting wrapped lines as well as paragraphs: two
        // paragraphs wrapped onto four lines give 4, nine lines give 5. With a line of 20 and a
        // scale of 1, four lines make 88 pixels.
        const int lines = std::clamp(std::max(int(m_description->document()->blockCount()), wrapped), 1, 5);
        m_description->setFixedHeight(qRound(line * lines + px(8)));
        QPalette palette = m_description->palette();
        palette.setColor(QPalette::Base, v.description.isEmpty() ? QColor(0, 0, 0, 0) : themeScrimColor());
        m_description->setPalette(palette);
    }
    rebuildTimeRow();
    // Whoever can edit sees the section even when it is empty, in order to add guests; others see
    // it only if the guests are visible to them and there are some.
    m_guests->setVisible(m_model->canEdit() || (m_model->guestsVisible() && !v.guests.isEmpty()));
    m_guests->refresh();
    // This order is needed: the conference row is placed after the reminders, and the bottom row
    // with its divider goes in front of the closing stretch.
    rebuildReminders();
    rebuildConference();
    rebuildBottomRow();
    rebuildAnswerBar();
    m_refreshing = false;
    updateGeometry();
    update();
}

void EventPopup::escape()
{
    // Escape works in two steps: with the suggestions open it closes just those, and only the next
    // press cancels the popup.
    if (m_guests->input()->suggestionsOpen()) {
        m_guests->input()->closeSuggestions();
        return;
    }
    for (QWidget *field : std::initializer_list<QWidget *>{m_title, m_location, m_description, m_guests->input()->input()})
        field->clearFocus();
    m_model->cancelPopup();
}

bool EventPopup::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("EventPopup::eventFilter", false, [&]() -> bool {
        if (event->type() != QEvent::KeyPress)
            return QWidget::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        // This holds for all four watched fields, before any of them sees the key. Escape together
        // with a modifier is left to the field.
        if (onlyKey(key, Qt::Key_Escape)) {
            escape();
            return true;
        }
        if (watched == m_description && isEnter(key)) {
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
                m_description->textCursor().insertText(QStringLiteral("\n"));
                return true;
            }
            // Plain Enter is consumed even if there is no closePopup to call, so it does not put a
            // line break into the description. Enter with Ctrl or Alt goes on to the field.
            if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (m_model->closePopup)
                    m_model->closePopup();
                return true;
            }
        }
        // Location and guest input are left out on purpose of this test: their Enter passes
        // through, as the guest input uses it to pick an entry.
        if (watched == m_title && isEnter(key) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_model->closePopup)
                m_model->closePopup();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    });
}

void EventPopup::paintEvent(QPaintEvent *)
{
    runGuarded("EventPopup::paintEvent", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // On the global tab nothing is painted here, neither shadow nor fill, so header and card
        // lie directly on what is behind them.
        const bool flat = m_model->isGlobalTab();
        if (m_header->isVisible() && !flat) {
            const QRectF bar = QRectF(m_header->geometry());
            // The widget itself is translucent, so the rounded backgrounds of header and card are
            // painted here, beneath the child widgets. Each shadow comes before its fill, which
            // covers the inner part of it.
            paintBoxShadow(painter, bar, px(6), popupShadow());
            painter.setPen(Qt::NoPen);
            painter.setBrush(currentBrightness() == Brightness::dark ? themeScrimColor() : themeOutlineColor());
            painter.drawRoundedRect(bar, px(6), px(6));
        }
        if (flat)
            return;
        const QRectF card = QRectF(m_card->geometry());
        BoxShadow shadow;
        shadow.color = QColor(0, 0, 0, 51);
        shadow.offset = QPointF(0, px(4));
        shadow.blurRadius = px(12);
        paintBoxShadow(painter, card, px(kCardRadius), shadow);
        painter.setPen(Qt::NoPen);
        // The popup's fill of the light theme; the dark theme's is its surface, under which
        // its light texts stay readable.
        painter.setBrush(currentBrightness() == Brightness::dark ? themeSurfaceColor() : popupFillColor());
        painter.drawRoundedRect(card, px(kCardRadius), px(kCardRadius));
    });
}

void EventPopup::showEvent(QShowEvent *event)
{
    runGuarded("EventPopup::showEvent", [&] {
        QWidget::showEvent(event);
        // Being hidden and shown again must not repeat the steps below, which belong to the first
        // showing.
        if (m_firstFrameDone)
            return;
        m_firstFrameDone = true;
        const std::weak_ptr<EventPopupModel> weak = m_model;
        QTimer::singleShot(0, this, guarded("event popup timer 2", [weak] {
            if (const auto target = weak.lock())
                target->afterFirstFrame();
        }));
        QPointer<EventPopup> guard(this);
        // The distance is measured half a second after the first showing. The popup or the model
        // may be gone by then, so both are tested.
        QTimer::singleShot(500, this, guarded("event popup timer 3", [guard, weak] {
            const auto target = weak.lock();
            if (!guard || !target || !guard->window())
                return;
            const int bottom = guard->mapTo(guard->window(), QPoint(0, guard->height())).y();
            // True means the popup ends close to the window's lower edge, where a tooltip below
            // the buttons would lack room. In a window 800 high at a scale of 1, a popup ending at
            // 730 leaves 70 and gives true; one ending at 600 leaves 200 and gives false.
            target->placeTooltips(std::abs(guard->window()->height() - bottom) < ipx(100));
        }));
    });
}

QSize EventPopup::sizeHint() const
{
    const QWidget *body = m_scroll->widget();
    // The sections are asked for their height directly, because a QScrollArea limits its own size
    // hint and long content would be reported too short. At a scale of 1, content of 300, an
    // answer bar of 40 and a visible header of 28 + 8 make 376.
    const int content = body ? body->sizeHint().height() : 0;
    const int answer = m_answerBar ? m_answerBar->sizeHint().height() : 0;
    const int header = m_header->isVisible() ? ipx(kHeaderHeight + kHeaderGap) : 0;
    return QSize(ipx(276), header + content + answer);
}

DismissBarrierRoute *showEventPopupRoute(std::shared_ptr<EventPopupModel> model, const EventPopupPlace &place)
{
    RootHost *root = UiGlobals::rootHost();
    // Without a root there is nothing to show the popup in; the model is left unchanged and its
    // close callbacks are not set.
    if (!root)
        return nullptr;
    AnchoredPopupRequest request;
    // The surrounding popup is transparent, flat and without rounding because EventPopup paints
    // its own card and shadows.
    request.color = ThemeColor(QColor(0, 0, 0, 0));
    request.flat = true;
    request.radius = 0;
    request.width = place.width;
    QPointF anchor = root->mapFromGlobal(place.topLeft);
    if (place.anchor) {
        // A given rectangle is in the anchor's own coordinates, for a part of the widget; without
        // a valid one the whole widget serves.
        const QRect rect = place.anchorRect.isValid() ? place.anchorRect : place.anchor->rect();
        const QPoint topLeft = place.anchor->mapTo(root, rect.topLeft());
        const double width = px(place.width);
        double x = topLeft.x() + rect.width() + px(12);
        // The popup goes to the right of the rectangle with a gap of 12, and to the left if it
        // would not fit. In a root 1000 wide at a scale of 1, a rectangle at 800, 100 wide, and a
        // popup of 276 give 912 + 276 = 1188, so x becomes 800 - 276 - 12 = 512.
        if (x + width > root->width())
            x = topLeft.x() - width - px(12);
        // Raised by the height of header and gap, so that the card's top, not the header's, is
        // level with the rectangle.
        anchor = QPointF(x, topLeft.y() - px(kHeaderHeight + kHeaderGap));
        request.anchorSize = QSizeF(rect.size());
    }
    request.anchor = anchor;
    request.location = PopupMenuLocation::right;
    request.content = [model] { return new EventPopup(model); };
    auto route = std::make_shared<QPointer<DismissBarrierRoute>>();
    const std::weak_ptr<EventPopupModel> weak = model;
    // The save hangs on the closing of the route and not on a button, so each way of closing it
    // that calls onClose leads here. saveFromPopup runs as a task of its own and does not hold up
    // the closing.
    request.onClose = [weak] {
        if (const auto target = weak.lock())
            startTask(target->saveFromPopup(), "saving an event popup");
    };
    *route = showAnchoredPopup(request);
    // The guarded pointer becomes null when the route is deleted, and a closed route is skipped,
    // so calling this again does nothing.
    model->closePopup = [route] {
        if (*route && !(*route)->isClosed())
            (*route)->close();
    };
    model->closeAllPopups = [] {
        if (RootHost *host = UiGlobals::rootHost()) {
            const QList<Route *> routes = host->routes();
            Route *first = routes.isEmpty() ? nullptr : routes.first();
            // The first route is the one at the bottom and stays; those above it are closed.
            host->popUntil([first](Route *top) { return top == first; });
        }
    };
    return *route;
}

} // namespace quorin::event_popup
