/*
 * Builds the chips of the task detail, which open a date, time or repetition popup or carry a
 * remove control, and the flow widget that wraps them into lines. A chip is made from the values
 * it is given and reports a choice through its callback without changing its own text, so new
 * values need new chips. taskDateChips puts the pieces together: dates, times and the word between
 * them in the flow, the all-day and repeat chips below it. The flow measures and moves with one
 * routine, so the height it reports matches where the chips land.
 */
#include "app/features/task/ui/task_detail_chips.h"

#include "app/features/task/ui/task_form_chips.h"

#include "app/core/time/calendar_dates.h"
#include "app/core/time/recurrence_options.h"
#include "app/features/calendar/editor/custom_recurrence_dialog.h"
#include "app/features/calendar/editor/custom_reminder_dialog.h"
#include "app/core/time/reminder_labels.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/date_picker_field.h"
#include "app/ui/option_list.h"
#include "app/ui/dialogs.h"
#include "app/ui/popup_anchor.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/text_label.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace quorin::task {

namespace {

constexpr char32_t kRemoveGlyph = 59420;

// A filled chip has the primary colour and no border; an unfilled one has a border and no fill.
ui::QuorinButtonStyle chipStyle(bool filled)
{
    ui::QuorinButtonStyle style;
    style.padding = QMarginsF(8, 4, 8, 4);
    style.borderRadius = 6;
    style.height = 28;
    style.cursor = Qt::PointingHandCursor;
    style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
    if (filled)
        style.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
    else
        style.borderTop = ui::ButtonBorder{ui::ThemeColor(&ui::themeOutlineColor), 1};
    return style;
}

QWidget *chipContent(const QString &text, std::optional<char32_t> glyph, bool filled)
{
    auto *content = new QWidget;
    // Clicks must pass through to the button that holds this content.
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, row, 6);
    const ui::ThemeColor color = filled ? ui::ThemeColor(&ui::themeOnPrimaryColor) : ui::ThemeColor(&ui::themeOutlineVariantColor);
    if (glyph)
        row->addWidget(new ui::IconView(*glyph, 14, color), 0, Qt::AlignVCenter);
    auto *label = new ui::TextLabel(text, [] { return ui::bodyMediumTextStyle(); }, color);
    label->setObjectName(QStringLiteral("chip_text"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    return content;
}

// A chip whose text opens a popup, followed by a small remove control, in one outline.
class RemovableChip : public QWidget {
public:
    // Adding main to the row makes this chip its parent. The remove control is a button beside
    // main, not inside it, so a tap on it does not also open the popup.
    RemovableChip(QWidget *main, std::function<void()> onRemove)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(main);
        ui::QuorinButtonStyle style;
        style.width = 20;
        style.height = 20;
        style.borderRadius = 4;
        style.margin = QMarginsF(0, 0, 4, 0);
        style.cursor = Qt::PointingHandCursor;
        style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
        auto *remove = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity, this);
        remove->setObjectName(QStringLiteral("chip_remove"));
        remove->setChild(new ui::IconView(kRemoveGlyph, 12));
        remove->onTap = std::move(onRemove);
        row->addWidget(remove, 0, Qt::AlignVCenter);
        ui::onStyleChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::themeOutlineColor(), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the whole 1 wide line inside the widget; on the edge itself
        // its outer half would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::px(6), ui::px(6));
    }
};

// For the popup button inside a RemovableChip, which draws one outline around both parts itself.
ui::QuorinButtonStyle bareChipStyle()
{
    ui::QuorinButtonStyle style = chipStyle(false);
    style.borderTop.reset();
    return style;
}

} // namespace

TaskDetailChipFlow::TaskDetailChipFlow(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth(), and wrapped lines would
    // get no room.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ui::onStyleChanged(this, [this] {
        updateGeometry();
        arrange(width(), true);
    });
}

void TaskDetailChipFlow::addChip(QWidget *chip)
{
    chip->setParent(this);
    // A break asked for before the first chip is dropped, and several in a row count as one.
    m_items.append({chip, m_breakNext && !m_items.isEmpty()});
    m_breakNext = false;
    // setParent() hides the widget, so it has to be shown again.
    chip->show();
    updateGeometry();
    arrange(width(), true);
}

void TaskDetailChipFlow::addWord(const QString &word)
{
    auto *label = new ui::TextLabel(word, [] { return ui::bodyMediumTextStyle(); }, ui::ThemeColor(&ui::secondaryTextColor));
    label->setObjectName(QStringLiteral("chip_text"));
    addChip(label);
}

void TaskDetailChipFlow::addBreak()
{
    m_breakNext = true;
}

// Walks the items from left to right and returns the total height, 0 without items; widgets move
// only when apply is set, so measuring has no side effects. With a gap of 6 and a width of 200,
// chips of 90, 80 and 60 go like this: the first two start at 0 and 96, the third would end at 182
// + 60 = 242 and so opens a new line.
int TaskDetailChipFlow::arrange(int width, bool apply) const
{
    const int gap = ui::ipx(6);
    int x = 0;
    int top = 0;
    int lineHeight = 0;
    QList<std::pair<QWidget *, QRect>> line;
    const auto endLine = [&] {
        // Needs the line's final height, since each box is centred in it: a label 18 high in a
        // line of 28 moves down by 5.
        for (const auto &[widget, box] : line)
            widget->setGeometry(box.translated(0, (lineHeight - box.height()) / 2));
        line.clear();
    };
    for (const Item &item : m_items) {
        const QSize hint = item.widget->sizeHint();
        // An item wider than the flow is cut to the flow's width, and the x > 0 test below keeps
        // it from leaving an empty line above itself.
        const int itemWidth = std::min(hint.width(), std::max(width, 1));
        if (x > 0 && (item.breakBefore || x + itemWidth > width)) {
            // The waiting line must be placed before lineHeight is reset, because endLine reads it
            // by reference.
            if (apply)
                endLine();
            top += lineHeight + gap;
            x = 0;
            lineHeight = 0;
        }
        if (apply)
            line.append({item.widget, QRect(x, top, itemWidth, hint.height())});
        x += itemWidth + gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    if (apply)
        endLine();
    return top + lineHeight;
}

QSize TaskDetailChipFlow::sizeHint() const
{
    // One line holding everything.
    int width = 0;
    for (const Item &item : m_items)
        width += item.widget->sizeHint().width() + (width > 0 ? ui::ipx(6) : 0);
    // No real line reaches this width, so only forced breaks add lines to the height; the width
    // summed above ignores those breaks.
    return QSize(width, arrange(std::numeric_limits<int>::max() / 2, false));
}

QSize TaskDetailChipFlow::minimumSizeHint() const
{
    // The widest single chip sets the minimum, as the others can wrap below it.
    int widest = 0;
    for (const Item &item : m_items)
        widest = std::max(widest, item.widget->minimumSizeHint().width());
    return QSize(widest, 0);
}

int TaskDetailChipFlow::heightForWidth(int width) const
{
    return arrange(width, false);
}

bool TaskDetailChipFlow::event(QEvent *event)
{
    // A chip whose size changed asks its parent to lay out again.
    if (event->type() == QEvent::LayoutRequest) {
        // There is no QLayout to do this: the parent must learn that the height may differ, and
        // the chips must be moved.
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

void TaskDetailChipFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

QStringList TaskDetailChipFlow::texts() const
{
    QStringList texts;
    // The search covers all descendants, so it finds added words as well as the labels inside
    // chips.
    for (const ui::TextLabel *label : findChildren<ui::TextLabel *>(QStringLiteral("chip_text")))
        texts << label->text();
    return texts;
}

ui::QuorinButton *taskDetailChip(const QString &text, std::optional<char32_t> glyph, bool filled)
{
    auto *chip = new ui::QuorinButton(chipStyle(filled), ui::QuorinButtonAnimationType::scaleAndOpacity);
    chip->setChild(chipContent(text, glyph, filled));
    chip->setSelected(filled);
    return chip;
}

QWidget *taskDetailDateChip(const QString &text, const QDateTime &value, std::function<void(const QDateTime &)> onPicked,
                            std::function<void()> onRemove, const QString &key)
{
    // Without a remove control the chip keeps an outline of its own.
    auto *anchor = new ui::PopupAnchor(chipContent(text, std::nullopt, false), ui::PopupMenuLocation::bottom,
                                       onRemove ? bareChipStyle() : chipStyle(false), ui::ContextMenuActionType::tap);
    anchor->width = 296;
    anchor->height = 300;
    anchor->content = [value, onPicked] {
        return new ui::DatePickerField(value, std::nullopt, ui::DateTimePickerMode::date, onPicked);
    };
    if (!onRemove) {
        anchor->setObjectName(key);
        anchor->build();
        return anchor;
    }
    anchor->build();
    auto *chip = new RemovableChip(anchor, std::move(onRemove));
    // The name goes on the outer widget, so key finds the whole chip with or without a remove
    // control.
    chip->setObjectName(key);
    return chip;
}

namespace {

// The popup's scroll area that will hold `list` shows `row` two rows below its top edge.
// The popup measures and places itself, and the list lays its rows out, in their first
// frames: each move of the row and each change of the range places the list again.
class RowInView : public QObject {
public:
    // The target row owns this object, so both end together; the area may go first and is
    // therefore held by a QPointer.
    RowInView(ui::QuorinButton *target, QScrollArea *area) : QObject(target), m_target(target), m_area(area)
    {
        target->installEventFilter(this);
        // The scroll bar limits setValue() to its range, so a value set while the range is still
        // short has to be set again once it grows.
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { place(); });
        place();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        if (!m_area || !m_area->widget())
            return;
        // The position is taken inside the scrolled widget, so it does not depend on the present
        // scrolling. With rows 30 high, row 18 lies at 540 and the bar is set to 480; the first
        // two rows give 0.
        const int top = m_target->mapTo(m_area->widget(), QPoint(0, 0)).y();
        m_area->verticalScrollBar()->setValue(std::max(0, top - 2 * m_target->height()));
    }

    ui::QuorinButton *m_target;
    QPointer<QScrollArea> m_area;
};

void openAtRow(ui::OptionList *list, int row)
{
    if (row < 0 || row >= list->rows().size())
        return;
    // The list is created without a parent, so the search for its scroll area waits for the next
    // turn of the event loop, when the popup can have taken it in. With the list as context, the
    // call is dropped if the list is deleted first.
    QTimer::singleShot(0, list, [list = QPointer<ui::OptionList>(list), row] {
        QScrollArea *area = nullptr;
        for (QWidget *up = list ? list->parentWidget() : nullptr; up && !area; up = up->parentWidget())
            area = qobject_cast<QScrollArea *>(up);
        if (area)
            new RowInView(list->rows()[row], area);
    });
}

} // namespace

QWidget *taskDetailTimeChip(const QString &text, const QDateTime &value, double width,
                            std::function<void(const QDateTime &)> onPicked, const QString &key)
{
    auto *anchor = new ui::PopupAnchor(chipContent(text, std::nullopt, false), ui::PopupMenuLocation::bottom,
                                       chipStyle(false), ui::ContextMenuActionType::tap);
    anchor->setObjectName(key);
    anchor->width = width;
    anchor->height = 240;
    // The anchor leaves 8 below itself; the time lists open 6 below the chip.
    anchor->offset = QPointF(0, -2);
    anchor->content = [value, onPicked] {
        QList<QVariant> times;
        // The entries are minutes since midnight, 48 of them from 0 to 1410; 810 becomes 13:30
        // through 810 / 60 and 810 % 60.
        for (int minutes = 0; minutes < 24 * 60; minutes += 30)
            times << QVariant(minutes);
        auto *list = new ui::OptionList(times, [value, onPicked](const QVariant &picked) {
            const int minutes = picked.toInt();
            // The date of value is kept and only the time replaced, as local time with zero
            // seconds.
            onPicked(QDateTime(value.date(), QTime(minutes / 60, minutes % 60), Qt::LocalTime));
        });
        const QDate day = value.date();
        list->labelOf = [day](const QVariant &item) {
            const int minutes = item.toInt();
            return formatShortTime(QDateTime(day, QTime(minutes / 60, minutes % 60), Qt::LocalTime));
        };
        const QTime time = value.time();
        // Only a value exactly on a half hour is marked. 9:10 marks no row, yet the list still
        // opens at row 550 / 30 = 18, which is 9:00.
        if (time.second() == 0 && time.minute() % 30 == 0)
            list->current = QVariant(time.hour() * 60 + time.minute());
        list->build();
        // Has to follow build(), since openAtRow() gives up on a row that rows() does not hold.
        openAtRow(list, (time.hour() * 60 + time.minute()) / 30);
        return list;
    };
    anchor->build();
    return anchor;
}

QWidget *taskDetailReminderChip(const QString &caption, std::function<void()> onRemove)
{
    // A plain widget without a popup, so removing is the chip's one action.
    auto *main = new QWidget;
    auto *row = new QHBoxLayout(main);
    ui::styleMargins(main, row, QMarginsF(8, 4, 4, 4));
    row->addWidget(chipContent(caption, std::nullopt, false));
    auto *chip = new RemovableChip(main, std::move(onRemove));
    chip->setObjectName(QStringLiteral("task_detail_reminder_chip"));
    return chip;
}

QString taskDetailRepeatText(const std::optional<RecurrenceRule> &rule, bool textsReady, const QDateTime &start)
{
    return repeatChooserLabel(rule, textsReady, start);
}

QWidget *taskDetailRepeatChip(const std::optional<RecurrenceRule> &rule, bool textsReady, const QDateTime &start,
                              std::function<void(std::optional<RecurrenceRule>)> onRule)
{
    // Until the texts are ready a task with a rule keeps the unfilled look, though the popup's
    // list still starts from the real rule.
    const bool shown = rule && textsReady;
    auto *anchor = new ui::PopupAnchor(chipContent(taskDetailRepeatText(rule, textsReady, start), std::nullopt, shown),
                                       ui::PopupMenuLocation::bottom, chipStyle(shown), ui::ContextMenuActionType::tap);
    anchor->setObjectName(QStringLiteral("task_detail_repeat"));
    anchor->width = 284;
    anchor->offset = QPointF(0, -2);
    anchor->content = [rule, start, onRule] {
        return recurrenceOptionList(start, currentRecurrenceOption(rule, start),
                                    [rule, start, onRule](RecurrenceOptionType option) {
                                        // A custom rule cannot be worked out from start, so a
                                        // dialog that gets the present rule asks for it; the other
                                        // options are turned into a rule at once. Both ways end in
                                        // onRule, which must hold a function.
                                        if (option == RecurrenceOptionType::custom) {
                                            openCustomTaskRecurrence(start, rule, onRule);
                                            return;
                                        }
                                        onRule(recurrenceRuleForOption(option, start));
                                    });
    };
    anchor->build();
    return anchor;
}

QString taskReminderCaption(bool allDay, qint64 minutes)
{
    return reminderOptionLabel(allDay, minutes);
}

QWidget *taskDateChips(const QDateTime &start, const QDateTime &end, bool allDay,
                       const std::optional<RecurrenceRule> &rule, bool textsReady, const TaskDateChipActions &actions)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, column, 8);
    // Also true for an all-day task on a single day, which therefore shows both dates. A timed
    // task within one day shows its date, start time, "to" and end time; one that ends on another
    // day shows the end date too.
    const bool twoDays = allDay || start.date() != end.date();
    auto *line = new TaskDetailChipFlow;
    line->addChip(taskDetailDateChip(formatDayLabel(start), start, actions.pickStart, actions.removeDates,
                                     QStringLiteral("task_detail_start_date")));
    if (!allDay)
        line->addChip(taskDetailTimeChip(formatShortTime(start), start, 160, actions.pickStart,
                                         QStringLiteral("task_detail_start_time")));
    line->addWord(QStringLiteral("to"));
    if (twoDays) {
        // Asked for after the word was added, so "to" stays on the first line and the end date
        // begins the next one.
        if (!allDay)
            line->addBreak();
        line->addChip(taskDetailDateChip(formatDayLabel(end), end, actions.pickEnd, actions.removeDates,
                                         QStringLiteral("task_detail_end_date")));
    }
    if (!allDay)
        line->addChip(taskDetailTimeChip(formatShortTime(end), end, 180, actions.pickEnd,
                                         QStringLiteral("task_detail_end_time")));
    column->addWidget(line);

    auto *toggles = new QHBoxLayout;
    toggles->setContentsMargins(0, 0, 0, 0);
    ui::styleSpacing(content, toggles, 8);
    auto *allDayToggle = taskDetailChip(QStringLiteral("All day"), std::nullopt, allDay);
    allDayToggle->setObjectName(QStringLiteral("task_detail_all_day"));
    // A long repetition text gives way, never the toggle.
    allDayToggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Sends the opposite of the state this chip was built with. The captured value stays as it is,
    // so the chips have to be built again after a change.
    allDayToggle->onTap = [setAllDay = actions.setAllDay, allDay] {
        if (setAllDay)
            setAllDay(!allDay);
    };
    toggles->addWidget(allDayToggle);
    toggles->addWidget(taskDetailRepeatChip(rule, textsReady, start, actions.setRule));
    toggles->addStretch(1);
    column->addLayout(toggles);
    return content;
}

ui::QuorinButton *filledTaskDetailButton(char32_t glyph, const QString &text, ui::QuorinButtonTooltip tooltip,
                                         std::function<void()> onTap)
{
    ui::QuorinButtonStyle style = chipStyle(true);
    // Taller than the 28 of a chip. The button is returned without a parent, so the caller has to
    // place it.
    style.height = 36;
    auto *button = new ui::QuorinButton(style, ui::QuorinButtonAnimationType::scaleAndOpacity);
    button->setChild(chipContent(text, glyph, true));
    button->setOptions(std::move(tooltip));
    button->onTap = std::move(onTap);
    return button;
}

void openCustomTaskReminder(bool allDay, std::function<void(const TaskReminder &)> onReminder)
{
    // The dialog gets no existing reminder to start from, and its result is repacked from the
    // editor's type into the task's.
    calendar_editor::showCustomReminderDialog(std::nullopt, allDay,
                                              [onReminder](const calendar_editor::EditorReminder &reminder) {
                                                  onReminder(TaskReminder{reminder.method, reminder.minutes});
                                              });
}

void openCustomTaskRecurrence(const QDateTime &start, const std::optional<RecurrenceRule> &rule,
                              std::function<void(std::optional<RecurrenceRule>)> onRule)
{
    // The lambda turns the picked rule into the optional that onRule takes; it holds a rule each
    // time, so this path never clears the repetition.
    calendar_editor::showCustomRecurrenceDialog(start, rule, [onRule](const RecurrenceRule &picked) { onRule(picked); });
}

} // namespace quorin::task
