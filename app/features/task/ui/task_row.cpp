/*
 * Decides what one row of the task list contains, measures it, finds the part under a point and
 * paints it. Small rule functions say whether a row has a heading, a time or an add line;
 * layoutTaskRow stacks these parts into rectangles in logical units, relative to the row's top
 * left corner. paintTaskRow computes the same layout again and scales it to device pixels.
 * Measuring and painting therefore have to use the same rules, widths and text styles, or the
 * drawn text no longer fits the height given to the row.
 */
#include "app/features/task/ui/task_row.h"

#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/button_painter.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorin::task {

using ui::px;

namespace {

// These lengths are logical units and go through px() only when drawn.
constexpr double kHeadingGap = 12;
constexpr double kHairline = 0.5;
constexpr double kLinePadding = 10;
constexpr double kLineSide = 10;
constexpr double kDetailIndent = 40;
constexpr double kDetailLine = 20;
// paintTaskRow repeats this height as a literal 32 and centres its icon by it (8 + 16 + 8), so
// both places change together.
constexpr double kAddLineHeight = 32;
constexpr char32_t kAddGlyph = 59395;
constexpr char32_t kCheckGlyph = 59414;
constexpr char32_t kRepeatGlyph = 59540;

// A fixed locale keeps month and day names in the language of the fixed words around them, such as
// "Today", whatever the system is set to.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// The style gives device pixels; dividing by px(1) brings them back to the units of the layout.
double logicalLine(const ui::TextStyle &style)
{
    return style.linePx() / px(1);
}

double logicalTextWidth(const ui::TextStyle &style, const QString &text)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text) / px(1);
}

bool sameCalendarDay(const QDateTime &a, const QDate &b)
{
    return a.date() == b;
}

QString dayText(const QDateTime &x, const QDateTime &now)
{
    const QDate today = now.date();
    if (x.date() == today)
        return QStringLiteral("Today");
    // The day before by the calendar, not 24 hours back: across a daylight-saving change
    // the two differ.
    if (x.date() == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // The year appears only when it differs from the current one: in March 2025, February 3 reads
    // "Feb 3" and the last day of 2024 reads "Dec 31, 2024".
    return english().toString(x, x.date().year() == today.year() ? QStringLiteral("MMM d") : QStringLiteral("MMM d, yyyy"));
}

QString timeOfDay(const QDateTime &x)
{
    // Full hours drop the minutes: 15:00 gives "3 PM", 15:30 gives "3:30 PM".
    return english().toString(x, x.time().minute() != 0 ? QStringLiteral("h:mm AP") : QStringLiteral("h AP"));
}

QString descriptionOf(const TaskEntity &task)
{
    return task.description.value_or(QString());
}

// Gives 0, 1 or 2 lines. The cache is keyed by the text alone, so a resized pane can reuse it, but
// entries are not dropped here: whoever owns it has to empty it when the body font changes.
int descriptionLines(const TaskEntity &task, double width, QHash<QString, double> *widths)
{
    const QString text = descriptionOf(task);
    if (text.isEmpty())
        return 0;
    // A line break settles the answer without measuring.
    if (text.contains(QLatin1Char('\n')))
        return 2;
    double textWidth = 0;
    // Without a cache the iterator is a mere default value; `widths` is tested first so that it is
    // not compared.
    if (const auto known = widths ? widths->constFind(text) : QHash<QString, double>::const_iterator();
        widths && known != widths->cend()) {
        textWidth = *known;
    } else {
        textWidth = logicalTextWidth(ui::bodyMediumTextStyle(), text);
        if (widths)
            widths->insert(text, textWidth);
    }
    return textWidth > width ? 2 : 1;
}

bool isNarrow(const TaskRowMetrics &metrics)
{
    return metrics.width < kTaskRowNarrowWidth;
}

QColor taskColorOr(const TaskEntity &task, QColor fallback)
{
    return task.backgroundColor ? *task.backgroundColor : fallback;
}

// Takes a rectangle in row units and the row's device rectangle. Text wider than the box ends in
// an ellipsis instead of running into its neighbour.
void drawText(QPainter &painter, const QRectF &logical, const QRectF &origin, const ui::TextStyle &style,
              const QColor &color, const QString &text, int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    const QRectF box(origin.left() + px(logical.left()), origin.top() + px(logical.top()), px(logical.width()),
                     px(logical.height()));
    painter.setFont(style.font());
    painter.setPen(color);
    const QString shown = QFontMetricsF(style.font()).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, flags | Qt::TextSingleLine, shown);
}

QRectF toDevice(const QRectF &logical, const QRectF &origin)
{
    // The origin is in device pixels already, so only the offset is scaled: at double scale, a
    // left of 10 in a row starting at 100 gives 120.
    return QRectF(origin.left() + px(logical.left()), origin.top() + px(logical.top()), px(logical.width()),
                  px(logical.height()));
}

QColor highlightColor()
{
    return ui::withAlpha(ui::themeOutlineVariantColor(), 0.1);
}

} // namespace

TaskRowPart TaskRowLayout::partAt(QPointF point) const
{
    // Tested before the line because the box lies inside it and would otherwise be reported as the
    // line. The margin of 4 on each side makes the small box easier to hit.
    if (doneBox && doneBox->adjusted(-4, -4, 4, 4).contains(point))
        return TaskRowPart::doneBox;
    if (form && form->contains(point))
        return TaskRowPart::form;
    if (addLine && addLine->contains(point))
        return TaskRowPart::addLine;
    if (line && line->contains(point))
        return TaskRowPart::line;
    if (heading && heading->contains(point))
        return TaskRowPart::heading;
    return TaskRowPart::none;
}

bool taskRowFirstOfSection(const TaskListRow &row)
{
    // A row without a task or section list counts as both first and last, which gives an empty day
    // its heading and its add line.
    if (row.sectionTasks.isEmpty() || !row.task)
        return true;
    // Compared by key, as the row's task and the section's list hold separate objects.
    return taskKey(row.sectionTasks.first()) == taskKey(*row.task);
}

bool taskRowLastOfSection(const TaskListRow &row)
{
    if (row.sectionTasks.isEmpty() || !row.task)
        return true;
    return taskKey(row.sectionTasks.last()) == taskKey(*row.task);
}

bool taskRowHasAddLine(const TaskListRow &row)
{
    if (row.kind != TaskListRow::Kind::task && row.kind != TaskListRow::Kind::emptySection)
        return false;
    // Only the last row of a section carries the add line, so a day with several tasks shows it
    // once.
    return taskRowLastOfSection(row) && !row.unscheduledSection && !row.overdueSection && !row.flatList;
}

bool taskRowHasHeading(const TaskListRow &row)
{
    if (row.kind != TaskListRow::Kind::task && row.kind != TaskListRow::Kind::emptySection)
        return false;
    if (!taskRowFirstOfSection(row))
        return false;
    // The three special sections get a title only above a task, so they show nothing when empty,
    // while a day's section keeps its heading without tasks.
    if (row.task && (row.completedList || row.overdueSection || row.unscheduledSection))
        return true;
    return !(row.unscheduledSection || row.overdueSection || row.completedList);
}

std::optional<TaskRowHeading> taskRowHeading(const TaskListRow &row, const QDateTime &now)
{
    if (!taskRowHasHeading(row))
        return std::nullopt;
    // When several flags are set, completed wins over unscheduled, and unscheduled over overdue.
    if (row.task && (row.completedList || row.overdueSection || row.unscheduledSection)) {
        TaskRowHeading heading;
        heading.sectionTitle = true;
        heading.text = row.completedList     ? QStringLiteral("Completed")
                       : row.unscheduledSection ? QStringLiteral("Unscheduled")
                                                : QStringLiteral("Overdue");
        return heading;
    }
    const QDateTime day = row.sectionKey.value_or(now);
    TaskRowHeading heading;
    // Gives, for example, "Mon, Mar 3 ". The closing space is part of the width by which the
    // suffix is moved right.
    heading.text = english().toString(day, QStringLiteral("ddd")) + QStringLiteral(", ") +
                   english().toString(day, QStringLiteral("MMM d")) + QLatin1Char(' ');
    // paintTaskRow picks the suffix colour by comparing with " Today", leading space included, so
    // the two strings have to stay equal.
    if (sameCalendarDay(day, now.date()))
        heading.suffix = QStringLiteral(" Today");
    else if (sameCalendarDay(day, now.date().addDays(1)))
        heading.suffix = QStringLiteral(" Tomorrow");
    return heading;
}

bool taskRowShowsTime(const TaskListRow &row)
{
    if (!row.task)
        return false;
    // Comes first so that a completed label shows its time even for an all-day or unscheduled
    // task.
    if (row.labelType == TaskLabelType::completed)
        return true;
    // An all-day task is hidden here because its heading already names the day; an overdue one
    // sits under no such heading and keeps its date.
    if (taskIsAllDay(*row.task) && !isTaskOverdue(*row.task))
        return false;
    return !row.unscheduledSection;
}

// 90 gives "1h 30m", 60 gives "1h", 45 gives "45m", and 0 gives an empty string.
QString taskDurationLabel(qint64 minutes)
{
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    QStringList parts;
    if (hours >= 1)
        parts.append(QString::number(hours) + QLatin1Char('h'));
    if (rest >= 1)
        parts.append(QString::number(rest) + QLatin1Char('m'));
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> taskRowTimeText(const TaskEntity &task, const QDateTime &now, qint64 defaultDurationMinutes)
{
    if (!taskStartAt(task) && !taskEndAt(task))
        return std::nullopt;
    const qint64 durationMs = taskDisplayDurationMs(task);
    const bool allDay = taskIsAllDay(task);
    // Whole hours are compared, so 23 hours 59 minutes is still short, while 24 hours is written
    // as a range.
    const bool isLong = durationMs / (3600 * 1000) >= 24 && !allDay;
    // The occurrence's dates win, so a repeating task shows the day it is listed for and not the
    // first of its series.
    const QDateTime start = task.occurrenceStart ? *task.occurrenceStart : taskDisplayStart(task);
    const QDateTime end = task.occurrenceEnd ? *task.occurrenceEnd : taskDisplayEnd(task);
    const qint64 minutes = durationMs / (60 * 1000);
    auto point = [&](const QDateTime &x) {
        if (allDay)
            return dayText(x, now);
        QString text = dayText(x, now) + QStringLiteral(", ") + timeOfDay(x);
        // The length is shown only when it is unusual. With a default of 30, a task today at 15:00
        // reads "Today, 3 PM" for 30 minutes and "Today, 3 PM (45m)" for 45.
        if (!isLong && minutes != defaultDurationMinutes)
            text += QStringLiteral(" (") + taskDurationLabel(minutes) + QLatin1Char(')');
        return text;
    };
    if (isLong)
        return point(start) + QStringLiteral(" to ") + point(end);
    return point(start);
}

double taskPlaceholderHeight(double visibleHeight)
{
    // A visible height under 21 gives 0, not a negative height.
    return std::max(0.0, visibleHeight - 21);
}

TaskRowLines taskRowLines()
{
    // Filled by position, so the order has to follow the fields of TaskRowLines. The styles are
    // the ones paintTaskRow draws with.
    return {logicalLine(ui::themeTitleMediumStyle()), logicalLine(ui::titleSmallTextStyle()),
            logicalLine(ui::bodyMediumTextStyle()), logicalLine(ui::bodyLargeTextStyle())};
}

// Stacks the parts from top to bottom, with `y` as the bottom of what is placed so far. A part the
// row lacks stays unset, which is how partAt and paintTaskRow know to skip it.
TaskRowLayout layoutTaskRow(const TaskListRow &row, const TaskRowMetrics &metrics)
{
    TaskRowLayout layout;
    double y = 0;
    const double headingWidth = std::min(metrics.width, kTaskRowHeadingMaxWidth);
    const double lineWidth = std::min(metrics.width, kTaskRowLineMaxWidth);
    // Heights the caller has measured already save measuring the fonts for each row.
    const TaskRowLines lines = metrics.lines ? *metrics.lines : taskRowLines();
    if (taskRowHasHeading(row)) {
        const double h = kHeadingGap * 2 + lines.heading + kHairline;
        layout.heading = QRectF(0, y, headingWidth, h);
        y += h;
    }
    if (row.task) {
        const TaskEntity &task = *row.task;
        const double titleLine = std::max(kTaskRowDoneBox, lines.title);
        double h = kLinePadding * 2 + titleLine;
        const double detailWidth = lineWidth - kDetailIndent - kLineSide;
        h += kDetailLine * (task.messages().size() + task.mails().size());
        h += descriptionLines(task, detailWidth, metrics.descriptionWidths.get()) * lines.body;
        // Only a narrow row needs a line for the time; a wider one shows it beside the title. An
        // undated task has no time text and reserves nothing.
        if (isNarrow(metrics) && taskRowShowsTime(row) && taskRowTimeText(task, metrics.now, metrics.defaultDurationMinutes))
            h += lines.time;
        h += kHairline;
        layout.line = QRectF(0, y, lineWidth, h);
        // Centred on the title's line, which is at least as tall as the box.
        layout.doneBox = QRectF(kLineSide, y + kLinePadding + (titleLine - kTaskRowDoneBox) / 2, kTaskRowDoneBox,
                                kTaskRowDoneBox);
        y += h;
    }
    if (taskRowHasAddLine(row)) {
        // The open form replaces the add line. Its height comes from the metrics, and paintTaskRow
        // leaves its area blank.
        if (row.formHere) {
            layout.form = QRectF(0, y, headingWidth, metrics.formHeight);
            y += metrics.formHeight;
        } else {
            layout.addLine = QRectF(0, y, headingWidth, kAddLineHeight);
            y += kAddLineHeight;
        }
    }
    // A row with no parts still gets a height of 1.
    layout.height = std::max(y, 1.0);
    return layout;
}

void paintTaskRow(QPainter &painter, const QRectF &rect, const TaskListRow &row, const TaskRowMetrics &metrics,
                  const TaskRowPaint &state)
{
    const TaskRowLayout layout = layoutTaskRow(row, metrics);
    // Three states: no value means no drag, false a drag that does not highlight this row, and
    // true a drag that does. Any drag also switches off the hover look.
    const bool dragging = state.dropHighlight.has_value();
    const bool highlighted = state.dropHighlight.value_or(false);
    const bool last = taskRowLastOfSection(row);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    if (layout.heading) {
        const std::optional<TaskRowHeading> heading = taskRowHeading(row, metrics.now);
        const QRectF box = toDevice(*layout.heading, rect);
        if (highlighted && !row.unscheduledSection)
            painter.fillRect(box, highlightColor());
        const ui::TextStyle style = ui::themeTitleMediumStyle();
        // Leaves out the gaps and the hairline, so the text box is as tall as the heading's line
        // in the layout.
        const QRectF text = layout.heading->adjusted(kLineSide, kHeadingGap, -kLineSide, -kHeadingGap - kHairline);
        const QColor main = ui::themeOutlineVariantColor();
        drawText(painter, text, rect, style, main, heading->text);
        if (!heading->suffix.isEmpty()) {
            const double advance = logicalTextWidth(style, heading->text);
            const QColor suffixColor =
                heading->suffix == QLatin1String(" Today") ? ui::currentPrimaryColor() : ui::secondaryTextColor();
            drawText(painter, text.adjusted(advance, 0, 0, 0), rect, style, suffixColor, heading->suffix);
        }
        painter.fillRect(QRectF(box.left(), box.bottom() - px(kHairline), box.width(), px(kHairline)),
                         ui::surfaceVariantColor());
    }

    if (layout.line && row.task) {
        const TaskEntity &task = *row.task;
        const QRectF lineBox = toDevice(*layout.line, rect);
        ui::QuorinButtonStyle style;
        style.borderRadius = 6;
        style.padding = QMarginsF(kLineSide, 0, kLineSide, 0);
        // During a drag the button's own colours give way to the highlight. Corners are square
        // except on the last row, so the highlight of neighbouring rows joins into one area.
        if (!dragging) {
            style.hoverColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.05);
            style.selectedColor = ui::ThemeColor(&ui::themeOutlineVariantColor, 0.1);
        } else {
            style.hoverColor = ui::ThemeColor(QColor(Qt::transparent));
            style.backgroundColor = ui::ThemeColor(highlighted && !row.unscheduledSection ? highlightColor()
                                                                                           : QColor(Qt::transparent));
            style.borderRadius = last ? 6 : 0;
        }
        ui::ButtonPaintState look;
        look.selected = state.selected;
        // Pointing at the done box lights up the line as well, since the box lies within it.
        look.highlighted = !dragging && (state.hovered == TaskRowPart::line || state.hovered == TaskRowPart::doneBox);
        look.pressProgress = state.pressProgress;
        // The background stops above the hairline that layoutTaskRow reserved for the divider.
        ui::paintButton(painter, lineBox.adjusted(0, 0, 0, -px(kHairline)), style, ui::QuorinButtonAnimationType::scale,
                        look, {});

        // Done box.
        const QRectF box = toDevice(*layout.doneBox, rect);
        const QColor color = taskColorOr(task, QColor(Qt::transparent));
        QPainterPath boxPath;
        boxPath.addRoundedRect(box, px(5), px(5));
        if (task.status == TaskStatus::done) {
            painter.fillPath(boxPath, color);
            ui::paintIcon(painter, box, kCheckGlyph, 12, QColor(0xFF, 0xFF, 0xFF));
        } else {
            // Half of the colour's own alpha: 0.8 fills at 0.4, and the transparent fallback stays
            // invisible.
            if (state.hovered == TaskRowPart::doneBox && !dragging)
                painter.fillPath(boxPath, ui::withAlpha(color, 0.5 * color.alphaF()));
            painter.setPen(QPen(color, px(1.5)));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(boxPath);
        }

        // Title, repeat mark and time text.
        const ui::TextStyle titleStyle = ui::titleSmallTextStyle();
        // Measured from the style here, while layoutTaskRow may take metrics.lines. Supplied
        // heights therefore have to match the current styles, or the text shifts against the row.
        const double titleLine = std::max(kTaskRowDoneBox, logicalLine(titleStyle));
        const double textLeft = kDetailIndent;
        const double textRight = layout.line->width() - kLineSide;
        const double top = layout.line->top() + kLinePadding;
        const QString title = taskDisplayTitle(task).value_or(QString());
        const std::optional<QString> time = taskRowTimeText(task, metrics.now, metrics.defaultDurationMinutes);
        // The same test as in layoutTaskRow, so a narrow row draws its time exactly when a line
        // was reserved for it.
        const bool timeShown = taskRowShowsTime(row) && time.has_value();
        const bool timeInline = timeShown && !isNarrow(metrics);
        const ui::TextStyle timeStyle = ui::bodyLargeTextStyle();
        QColor timeColor = ui::tertiaryColor();
        if (row.completedList)
            timeColor = ui::surfaceTintColor();
        else if (isTaskOverdue(task) && task.status != TaskStatus::done)
            timeColor = ui::schemeAccentColor();
        // The time takes at most half of the text width, so a long one cannot push the title out.
        double timeWidth = timeInline ? std::min(logicalTextWidth(timeStyle, *time), (textRight - textLeft) / 2) : 0;
        const double repeatWidth = task.rrule ? 14 + 12 : 0;
        const double titleRoom = std::max(0.0, textRight - textLeft - timeWidth - repeatWidth - (timeInline ? 6 : 0));
        const double titleWidth = std::min(logicalTextWidth(titleStyle, title), titleRoom);
        drawText(painter, QRectF(textLeft, top, titleRoom, titleLine), rect, titleStyle, ui::themeOnSurfaceColor(), title);
        double x = textLeft + titleWidth;
        if (task.rrule) {
            ui::paintIcon(painter, toDevice(QRectF(x + 6, top + (titleLine - 14) / 2, 14, 14), rect), kRepeatGlyph, 14,
                          ui::secondaryTextColor());
            x += repeatWidth;
        }
        if (timeInline)
            drawText(painter, QRectF(x + 6, top, timeWidth, titleLine), rect, timeStyle, timeColor, *time);

        // Detail lines.
        double y = top + titleLine;
        const double detailWidth = textRight - textLeft;
        for (const LinkedMessageEntity &message : task.messages()) {
            // 3 + 14 + 3 centres the logo in the detail line of 20; the text starts 8 after it.
            const QRectF logo = toDevice(QRectF(textLeft, y + 3, 14, 14), rect);
            painter.drawPixmap(logo.topLeft(), ui::brandPixmap(ui::BrandMark::slack, QSizeF(px(14), px(14)),
                                                                painter.device()->devicePixelRatioF()));
            drawText(painter, QRectF(textLeft + 22, y, detailWidth - 22, kDetailLine), rect, ui::bodyMediumTextStyle(),
                     ui::secondaryTextColor(), message.userName + QStringLiteral(" - ") + message.channelName);
            y += kDetailLine;
        }
        for (const LinkedMailEntity &mail : task.mails()) {
            const ui::BrandMark mark = mail.type == MailEntityType::microsoft ? ui::BrandMark::outlook : ui::BrandMark::gmail;
            const QRectF logo = toDevice(QRectF(textLeft, y + 3, 14, 14), rect);
            painter.drawPixmap(logo.topLeft(), ui::brandPixmap(mark, QSizeF(px(14), px(14)),
                                                                painter.device()->devicePixelRatioF()));
            drawText(painter, QRectF(textLeft + 22, y, detailWidth - 22, kDetailLine), rect, ui::bodyMediumTextStyle(),
                     ui::secondaryTextColor(), mail.fromName);
            y += kDetailLine;
        }
        const int lines = descriptionLines(task, detailWidth, metrics.descriptionWidths.get());
        if (lines > 0) {
            const ui::TextStyle style = ui::bodyMediumTextStyle();
            const double lineHeight = logicalLine(style);
            const QColor color = state.selected ? ui::themeOnSurfaceVariantColor() : ui::secondaryTextColor();
            const QStringList paragraphs = descriptionOf(task).split(QLatin1Char('\n'));
            QFontMetricsF metricsF(style.font());
            // Two lines at most: the first holds what fits, the second the rest, elided.
            QString first = paragraphs.first();
            // Later paragraphs run on in the second line, joined by spaces.
            QString rest = paragraphs.mid(1).join(QLatin1Char(' '));
            const double room = px(detailWidth);
            if (metricsF.horizontalAdvance(first) > room) {
                int cut = first.size();
                // Steps back to the previous space until the text fits, or by one character where
                // no space is left. "alpha beta gamma" is first cut at 10, which gives "alpha
                // beta" and leaves "gamma" for the second line.
                while (cut > 0 && metricsF.horizontalAdvance(first.left(cut)) > room)
                    cut = first.lastIndexOf(QLatin1Char(' '), cut - 1) > 0 ? first.lastIndexOf(QLatin1Char(' '), cut - 1)
                                                                            : cut - 1;
                // The cut part goes ahead of the later paragraphs to keep the reading order.
                rest = first.mid(cut).trimmed() + (rest.isEmpty() ? QString() : QStringLiteral(" ") + rest);
                first = first.left(cut);
            }
            drawText(painter, QRectF(textLeft, y, detailWidth, lineHeight), rect, style, color, first);
            y += lineHeight;
            if (lines > 1 && !rest.isEmpty()) {
                drawText(painter, QRectF(textLeft, y, detailWidth, lineHeight), rect, style, color, rest);
                y += lineHeight;
            }
        }
        if (timeShown && !timeInline)
            drawText(painter, QRectF(textLeft, y, detailWidth, logicalLine(timeStyle)), rect, timeStyle, timeColor, *time);

        // Divider.
        const QColor divider =
            highlighted && !last && !row.unscheduledSection ? highlightColor() : ui::surfaceVariantColor();
        // Drawn last, in the half unit kept free at the bottom. The last row of a highlighted
        // section keeps the ordinary colour, which marks where the section ends.
        painter.fillRect(QRectF(lineBox.left(), lineBox.bottom() - px(kHairline), lineBox.width(), px(kHairline)),
                         divider);
    }

    if (layout.addLine) {
        const bool hover = !dragging && state.hovered == TaskRowPart::addLine;
        const QColor color = hover ? ui::themeOutlineVariantColor()
                                   : (ui::isDarkMode() ? ui::surfaceTintColor() : ui::themeInversePrimaryColor());
        ui::paintIcon(painter, toDevice(QRectF(kLineSide, layout.addLine->top() + 8, 16, 16), rect), kAddGlyph, 16, color);
        // The label starts at 10 + 24, so taking 34 off the width ends it at the right edge of the
        // add line.
        drawText(painter, QRectF(kLineSide + 24, layout.addLine->top(), layout.addLine->width() - 34, 32), rect,
                 ui::bodyMediumTextStyle(), color, QStringLiteral("Add task"));
    }
    // Gives the caller back its pen, brush, font and render hints, all of which may have changed
    // above.
    painter.restore();
}

} // namespace quorin::task
