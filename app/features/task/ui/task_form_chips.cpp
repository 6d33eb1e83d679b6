/*
 * Provides the parts the task form's control row is made of: buttons and chips, the popup that
 * opens under them, a text field that grows with its content and a row that wraps its items. It
 * also works out the date on which a repeating task ends. Buttons are created without a parent and
 * belong to the row once setItems() takes them. Field and row both measure themselves again when
 * their width or the style changes.
 */
#include "app/features/task/ui/task_form_chips.h"

#include "app/core/time/recurrence.h"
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

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace quorin::task {

namespace {

ui::QuorinButtonStyle chipStyle(bool withClear, bool highlighted)
{
    ui::QuorinButtonStyle style;
    // The right side is narrower with a clear button, which brings padding of its own.
    style.padding = QMarginsF(8, 4, withClear ? 4 : 8, 4);
    style.borderRadius = 6;
    style.backgroundColor = highlighted ? ui::ThemeColor(&ui::currentPrimaryColor, 0.16)
                                        : ui::ThemeColor(&ui::themeOutlineColor);
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.08);
    style.cursor = Qt::PointingHandCursor;
    return style;
}

} // namespace

ui::QuorinButtonTooltip tooltipTitled(const QString &title)
{
    ui::QuorinButtonTooltip tooltip;
    tooltip.title = title;
    return tooltip;
}

// The button has no parent, so the caller must place it somewhere that owns it. An empty onTap is
// allowed: callers that need the button itself as a popup anchor set the handler afterwards.
ui::QuorinButton *iconButton(char32_t icon, const QString &tooltip, const QString &name, std::function<void()> onTap,
                             double iconSize)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(5, 5, 5, 5);
    style.borderRadius = 6;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.08);
    style.cursor = Qt::PointingHandCursor;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setChild(new ui::IconView(icon, iconSize, ui::ThemeColor(&ui::themeOutlineVariantColor)));
    button->setObjectName(name);
    if (!tooltip.isEmpty())
        button->setOptions(tooltipTitled(tooltip));
    button->onTap = std::move(onTap);
    return button;
}

// An empty onClear gives a chip without a clear button. The style is chosen before onClear is
// moved into that button, because the moved-from function can no longer be tested.
ui::QuorinButton *chip(const QString &text, const QString &name, std::function<void()> onTap,
                       std::function<void()> onClear, bool highlighted)
{
    auto *button =
        new ui::QuorinButton(chipStyle(bool(onClear), highlighted), ui::QuorinButtonAnimationType::scaleAndOpacity);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, row, 4);
    auto *label = new ui::TextLabel(text, [] { return ui::bodySmallTextStyle(); },
                                    ui::ThemeColor(&ui::themeOutlineVariantColor), content);
    label->setObjectName(QStringLiteral("label"));
    label->setMaximumWidth(ui::ipx(220));
    row->addWidget(label);
    if (onClear) {
        ui::QuorinButton *clear = iconButton(kClearIcon, QString(), QStringLiteral("clear"), std::move(onClear), 12);
        clear->setStyle([] {
            ui::QuorinButtonStyle style;
            style.padding = QMarginsF(2, 2, 2, 2);
            style.borderRadius = 4;
            style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.12);
            style.cursor = Qt::PointingHandCursor;
            return style;
        }());
        row->addWidget(clear);
    }
    button->setChild(content);
    button->setObjectName(name);
    button->onTap = std::move(onTap);
    return button;
}

// Does nothing when the anchor is gone, so callers can pass a guarded pointer unchecked. A height
// of zero or less leaves the popup's height unset.
void openBelow(QWidget *anchor, double width, std::function<QWidget *()> content, double height)
{
    ui::RootHost *root = ui::UiGlobals::rootHost();
    if (!root || !anchor)
        return;
    // Opening a popup takes the keyboard focus away from the text fields.
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    // mapTo() requires the root to be an ancestor of the anchor, so the anchor must already sit in
    // the root's widget tree.
    const QPointF topLeft = QPointF(anchor->mapTo(root, QPoint(0, 0)));
    ui::AnchoredPopupRequest request;
    request.color = ui::ThemeColor(&ui::popupFillColor);
    request.content = std::move(content);
    // The popup starts below the anchor's lower edge: at scale 1, an anchor at y 100 with height
    // 24 gives 132.
    request.anchor = QPointF(topLeft.x(), topLeft.y() + anchor->height() + ui::px(8));
    request.anchorSize = QSizeF(anchor->size());
    request.location = ui::PopupMenuLocation::bottom;
    request.width = width;
    if (height > 0)
        request.height = height;
    ui::showAnchoredPopup(request);
}

// The stored date of a series without end.
QDateTime taskSeriesWithoutEnd()
{
    // The task form also stores this date for a task that has neither a rule nor an end.
    return QDateTime(QDate(3000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

namespace {

// The last instant a UNTIL allows: a date includes its whole day.
QDateTime untilInstant(const RecurrenceUntil &until)
{
    // A date of 31 May gives 31 May 23:59:59.999 local, so an occurrence on that evening still
    // belongs to the series. A UTC time is converted to local time, while a floating one is read
    // as local wall-clock time.
    switch (until.kind) {
    case RecurrenceUntil::Kind::date: return QDateTime(until.date, QTime(23, 59, 59, 999), Qt::LocalTime);
    case RecurrenceUntil::Kind::utc: return QDateTime(until.date, until.time, QTimeZone::utc()).toLocalTime();
    case RecurrenceUntil::Kind::floating: break;
    }
    return QDateTime(until.date, until.time, Qt::LocalTime);
}

} // namespace

// Where a series ends: its UNTIL, else the start of its last occurrence when it counts
// them, else never; a rule that gives nothing from the start never ends either.
QDateTime taskRecurrenceEndAt(const RecurrenceRule &rule, const QDateTime &start)
{
    if (rule.until)
        return untilInstant(*rule.until);
    if (rule.count) {
        // Three daily occurrences from 1 May 09:00 end on 3 May 09:00. If the rule cannot be
        // expanded, the error is swallowed and the series counts as endless.
        try {
            const QList<QDateTime> occurrences = expandRecurrence(rule, start);
            if (!occurrences.isEmpty())
                return occurrences.last();
        } catch (const RecurrenceError &) {
        }
    }
    return taskSeriesWithoutEnd();
}

// The height is fixed and managed by fitHeight(), which runs on changes of content, width and
// style. Tab leaves the field and is not typed into it.
TaskTextField::TaskTextField(const QString &hint, bool singleLineAction, QWidget *parent, int maxLines)
    : QTextEdit(parent), m_singleLineAction(singleLineAction), m_maxLines(maxLines)
{
    setAcceptRichText(false);
    setPlaceholderText(hint);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    document()->setDocumentMargin(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { fitHeight(); });
    ui::QtWidgetLook look;
    look.text = [singleLineAction] { return singleLineAction ? ui::bodyLargeTextStyle() : ui::bodyMediumTextStyle(); };
    look.base = ui::ThemeColor(QColor(Qt::transparent));
    ui::styleQtWidget(this, look);
    ui::onStyleChanged(this, [this] { fitHeight(); });
}

// Zero or less means no limit.
void TaskTextField::setMaxLines(int lines)
{
    m_maxLines = lines;
    fitHeight();
}

void TaskTextField::keyPressEvent(QKeyEvent *event)
{
    // Enter is swallowed with whatever modifier, so typing it adds no line break here. onGo runs
    // only for a plain Enter; Ctrl+Enter is left to the form's own key handler, which would
    // otherwise make it two saves. The keypad flag is masked out because Enter on the number pad
    // carries it.
    if (m_singleLineAction && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        if (onGo && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            onGo();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TaskTextField::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // A new width wraps the text differently and so changes the height needed.
    fitHeight();
}

// The text width is set first because the document's height depends on the wrapping. With lines of
// 20, text of 100 and a limit of 3 lines, the field becomes 60 high and its scroll bar is allowed;
// without a limit it grows to 100.
void TaskTextField::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int lineHeight = fontMetrics().lineSpacing();
    int height = std::max(lineHeight, int(std::ceil(document()->size().height())));
    if (m_maxLines > 0)
        height = std::min(height, m_maxLines * lineHeight);
    setVerticalScrollBarPolicy(m_maxLines > 0 && height < document()->size().height() ? Qt::ScrollBarAsNeeded
                                                                                      : Qt::ScrollBarAlwaysOff);
    // Setting the height triggers another resizeEvent() and so another call; the comparison ends
    // that loop once the height fits.
    if (this->height() != height)
        setFixedHeight(height);
}

TaskChipRow::TaskChipRow(QWidget *parent, double gap) : QWidget(parent), m_gap(gap)
{
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        place(width(), true);
    });
}

// A null entry asks for a new line before the next item: A, null, B stores A and B with the breaks
// false and true. m_items and m_breaks must keep the same length, as place() reads them by one
// index. The row becomes the parent of the items and deletes the previous ones, so pass new
// widgets on each call.
void TaskChipRow::setItems(QList<QWidget *> items)
{
    for (const QPointer<QWidget> &old : std::as_const(m_items)) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    m_items.clear();
    m_breaks.clear();
    bool breakBefore = false;
    for (QWidget *item : items) {
        if (!item) {
            breakBefore = true;
            continue;
        }
        item->setParent(this);
        item->show();
        m_items.append(item);
        m_breaks.append(breakBefore);
        breakBefore = false;
    }
    updateGeometry();
    place(width(), true);
}

QList<QWidget *> TaskChipRow::items() const
{
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &item : m_items) {
        if (item)
            shown.append(item);
    }
    return shown;
}

int TaskChipRow::heightForWidth(int width) const
{
    // With apply false place() only measures, so the cast does not lead to a change in this const
    // method.
    return const_cast<TaskChipRow *>(this)->place(width, false);
}

QSize TaskChipRow::sizeHint() const
{
    // Assumes at least 240 scaled units, so a row that has not been laid out yet does not report
    // the height of a very narrow one.
    const int width = std::max(this->width(), ui::ipx(240));
    return QSize(width, heightForWidth(width));
}

QSize TaskChipRow::minimumSizeHint() const
{
    return QSize(0, heightForWidth(std::max(width(), 1)));
}

void TaskChipRow::resizeEvent(QResizeEvent *)
{
    place(width(), true);
}

// Fills lines from left to right and returns the total height. With width 100, gap 4 and items 40,
// 40 and 30 wide and 20 high, the third would reach 118, so it moves to y 24 and the result is 44.
// Deleted items are skipped, and an empty row gives 0.
int TaskChipRow::place(int width, bool apply)
{
    const int gap = ui::ipx(m_gap);
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget *item = m_items[i];
        if (!item)
            continue;
        const QSize size = item->sizeHint();
        // The test for x keeps the first item of a line in place, so an item wider than the row
        // does not leave an empty line above it; it is cut to the row's width below.
        if (x > 0 && (m_breaks[i] || x + size.width() > width)) {
            x = 0;
            y += lineHeight + gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(x, y, std::min(size.width(), std::max(width, 1)), size.height());
        x += size.width() + gap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return y + lineHeight;
}

// The options travel through the generic list as ints in a QVariant and are cast back for the
// label and the choice. onChosen must not be empty, since it is called unchecked. The labels
// depend on the start, so the list is made anew for each opening.
QWidget *recurrenceOptionList(const QDateTime &start, RecurrenceOptionType current,
                              std::function<void(RecurrenceOptionType)> onChosen)
{
    QList<QVariant> options;
    for (RecurrenceOptionType option : kRecurrenceOptionTypes)
        options << QVariant(int(option));
    auto *list = new ui::OptionList(options, [onChosen = std::move(onChosen)](const QVariant &value) {
        onChosen(RecurrenceOptionType(value.toInt()));
    });
    list->labelOf = [start](const QVariant &value) {
        return recurrenceOptionLabel(RecurrenceOptionType(value.toInt()), start);
    };
    list->current = QVariant(int(current));
    list->build();
    return list;
}

} // namespace quorin::task
