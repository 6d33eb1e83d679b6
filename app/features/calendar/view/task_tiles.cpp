/*
 * Draws task and linked-event tiles and handles presses on their check box and conference button.
 * The painter splits a row among its items, lookOf works out texts and boxes for one tile, and
 * paintTile draws that look without measuring the item again. pressAt builds the look anew from
 * the same bounds, so what reacts is what was drawn. A toggle goes through a throttle to the task
 * hooks, which supply the tasks and their facts and carry out the change; without hooks nothing is
 * drawn.
 */
#include "app/features/calendar/view/task_tiles.h"

#include "app/core/analytics/analytics.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/calendar/engine/core/appointment_record.h"
#include "app/features/calendar/engine/core/calendar_item.h"
#include "app/features/calendar/engine/sources/task_data_source.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/item_writes.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

// The content box of a regular or compact pane tile drawn at `bounds` (the 2 px gap on
// the right, the bar, the insets).
QRectF paneContentRect(const QRectF &bounds, bool compact, double barWidth, bool topInset)
{
    // Regular example: bounds 100 px wide with a 2 px bar give a 98 px tile and a content box from
    // 6 to 94. A tile lower than 16 px is drawn 16 high and so reaches below its bounds. lookOf
    // repeats the gap and the minimum for the tile itself, so the two have to change together.
    QRectF tile = bounds.adjusted(0, 0, -2, 0);
    if (tile.height() < 16)
        tile.setHeight(16);
    if (compact)
        return tile.adjusted(barWidth + 8, 0, -8, 0);
    return tile.adjusted(barWidth + 4, topInset ? 2 : 0, -4, 0);
}

// The regular time line fits above the paragraph.
bool timeLineFits(double contentHeight, double textScale)
{
    // The height must exceed the sum, not just equal it: with lines of 20 and 16 px the content
    // has to be higher than 38.
    return contentHeight > lineHeightOf(ui::bodyMediumTextStyle(), textScale)
        + lineHeightOf(ui::labelSmallTextStyle(), textScale) + 2;
}

// The compact title line's centre: the time text, 6 px and the title line, centred.
double compactTitleCentre(const QRectF &content, double textScale)
{
    const double time = lineHeightOf(ui::applyAppFont(ui::labelMediumTextStyle()), textScale);
    const double title = lineHeightOf(ui::bodyLargeTextStyle(), textScale);
    // From the block's top, down past the time line and the gap to the middle of the title. With a
    // centre at 50, a time line of 16 and a title of 24 the block is 46 high, starts at 27 and has
    // its title centred at 61. paintTile stacks the texts with the same 6 px, and the check box
    // lines up with the title just as long as both agree.
    return content.center().y() - (time + 6 + title) / 2 + time + 6 + title / 2;
}

QRectF checkBoxIn(const QRectF &content, bool compact, bool singleLine, bool timeLine, double textScale)
{
    if (compact)
        return QRectF(content.left(), compactTitleCentre(content, textScale) - 8, 16, 16);
    if (singleLine)
        return QRectF(content.left(), content.center().y() - 6, 12, 12);
    // At the bottom of the paragraph's first line.
    const double lineTop = content.top() + (timeLine ? lineHeightOf(ui::labelSmallTextStyle(), textScale) + 2 : 0);
    // Example: content at 0, a time line of 16 plus 2 and a body line of 20 put the 12 px box from
    // 26 to 38, where the first line ends.
    return QRectF(content.left(), lineTop + lineHeightOf(ui::bodyMediumTextStyle(), textScale) - 12, 12, 12);
}

} // namespace

// Finds the check box from the tile's bounds alone, without looking up the task. It uses the bar
// widths and top inset that lookOf uses for a task that is not outlined, so a change to those
// insets belongs in both places.
QRectF taskCheckBoxRect(const QRectF &tileBounds, bool compact, bool singleLine, bool allDay, double textScale)
{
    const QRectF content = paneContentRect(tileBounds, compact, compact ? 4 : 2, !allDay);
    return checkBoxIn(content, compact, singleLine, !singleLine && timeLineFits(content.height(), textScale), textScale);
}

TaskTiles::TaskTiles(TaskTileHost host)
    : m_host(std::move(host)), m_context(std::make_unique<QObject>()), m_texts(std::make_unique<TextLayoutCache>(2048))
{
    // The task hooks say which tasks are done unless the host does.
    if (!m_host.isDone && m_host.hooks) {
        // The lambda shares ownership of the hooks, and it asks for their isDone at each call, so
        // one that is set later still counts.
        const std::shared_ptr<CalendarTaskHooks> hooks = m_host.hooks;
        m_host.isDone = [hooks](const QVariant &task) { return hooks->isDone && hooks->isDone(task); };
    }
}

TaskTiles::~TaskTiles() = default;

ItemTilePainter TaskTiles::painter()
{
    // The returned function points back to this object and must not be called after it is
    // destroyed.
    return [this](QPainter &painter, const AppointmentBuilderInfo &info) { paint(painter, info); };
}

// Maps what the engine draws to its task. A value that is not an AppointmentRecord is taken to be
// the task itself; a record is matched by id against the current tasks, and the first match wins.
// An invalid variant means there is none.
QVariant TaskTiles::taskOf(const QVariant &item) const
{
    if (!m_host.hooks || !m_host.hooks->tasks || !m_host.hooks->facts)
        return {};
    std::optional<QString> id;
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>())
        id = item.value<AppointmentRecord>().id;
    else
        return item;
    for (const QVariant &task : m_host.hooks->tasks()) {
        const TaskSourceFacts facts = m_host.hooks->facts(task);
        // A task with a linked event is known to the engine under the event's key, not under its
        // own id.
        if ((facts.linkedEvent ? std::optional<QString>(eventKey(*facts.linkedEvent)) : facts.id) == id)
            return task;
    }
    return {};
}

namespace {

QColor alphaOf(QColor color, double alpha)
{
    // Scales the colour's own alpha instead of replacing it: 0.5 at 0.8 gives 0.4.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

// Works out everything paintTile and pressAt need for one item. The order matters: the content box
// is cut first by the conference button and then by the check box, and the text is fitted into
// what remains. Returns nothing when no task matches or a plain task lacks a colour, a start or a
// valid end.
std::optional<PaneTileLook> TaskTiles::lookOf(const QVariant &item, const QRectF &bounds, const QDateTime &cellDate,
                                              double unobstructed) const
{
    const QVariant task = taskOf(item);
    if (!task.isValid() || !m_host.hooks || !m_host.hooks->facts)
        return std::nullopt;
    const TaskSourceFacts facts = m_host.hooks->facts(task);
    const TileHostValues values = m_host.values ? m_host.values() : TileHostValues{TileHost::pane};
    const double scale = values.textScale;
    // The occurrence the engine draws carries its own start.
    std::optional<QDateTime> drawnStart;
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>()) {
        const QDateTime at = item.value<AppointmentRecord>().startTime;
        if (at.isValid())
            drawnStart = at;
    }
    PaneTileLook look;
    QString startText;
    QString rangeText;
    if (facts.linkedEvent) {
        EventEntity event = *facts.linkedEvent;
        if (drawnStart) {
            // Changes a copy of the event, so the facts keep the stored times. The new start is
            // set before the end is derived from it.
            event.occurrenceStart = drawnStart;
            event.occurrenceEnd = occurrenceEndOf(event, *drawnStart);
        }
        look.item = eventTileLook(event, values);
        startText = eventOccurrenceStartText(event, cellDate);
        // A pane event's compact row shows its start alone.
        rangeText = startText;
    } else {
        if (!facts.backgroundColor || !facts.start || !facts.displayEnd.isValid())
            return std::nullopt; // draws nothing
        look.isTask = true;
        look.done = m_host.isDone && m_host.isDone(task);
        const std::chrono::milliseconds length = wallClockOffset(*facts.start, facts.displayEnd);
        const QDateTime start = drawnStart.value_or(*facts.start);
        // The length is taken from the task's own start and end and added to the drawn start, so a
        // repeat keeps it: a task from 9:00 to 9:45, drawn on a later day at 9:00, ends there at
        // 9:45.
        const QDateTime end = plusWallClock(start, length);
        look.item.colors = tileColorsOf(*facts.backgroundColor, values.dark);
        look.item.compact = compactTiles(values);
        look.item.allDay = facts.isAllDay;
        look.item.multiDay = isMultiDay(start, end);
        look.item.timedInMonth = values.monthView && !facts.isAllDay;
        look.item.title = facts.title.value_or(QStringLiteral("New Event"));
        startText = formatShortTime(start);
        rangeText = occurrenceRangeText(start, end, facts.isAllDay, length < std::chrono::hours(24));
    }
    const EventTileLook &shown = look.item;
    const bool outlined = shown.declined || shown.needsActionOutsideMonth;
    // Compact wins over the other forms; in regular tiles all-day and multi-day items share the
    // single line.
    look.form = shown.compact ? PaneTileLook::Form::compact
                             : (shown.allDay || shown.multiDay ? PaneTileLook::Form::singleLine : PaneTileLook::Form::timed);
    look.tile = bounds.adjusted(0, 0, -2, 0);
    if (look.tile.height() < 16)
        look.tile.setHeight(16);
    // An outlined tile has no bar, just its 1 px border, and its text starts correspondingly
    // further left. It also gets no top inset.
    const double barWidth = shown.compact ? 4 : (outlined ? 1 : 2);
    look.content = paneContentRect(bounds, shown.compact, barWidth, !shown.allDay && !outlined);
    const double L = lineHeightOf(ui::bodyMediumTextStyle(), scale);
    const bool timeLine = look.form == PaneTileLook::Form::timed && timeLineFits(look.content.height(), scale);
    if (shown.hasConference) {
        look.conference = conferenceButtonIn(bounds, shown.compact, values.monthView);
        // The button can only take width away: when it starts right of the content's edge, the
        // edge stays.
        if (look.conference)
            look.content.setRight(std::min(look.content.right(), look.conference->left()));
    }
    if (look.isTask) {
        // The box is placed at the content's left edge before that edge moves past it. Turned
        // round, the box would sit inside the text.
        look.checkBox = checkBoxIn(look.content, shown.compact, look.form == PaneTileLook::Form::singleLine, timeLine,
                                   scale);
        look.content.setLeft(look.checkBox->right() + (shown.compact ? 6 : 4));
    }
    switch (look.form) {
    case PaneTileLook::Form::compact:
        look.timeText = rangeText;
        look.text = shown.title;
        break;
    case PaneTileLook::Form::singleLine:
        look.text = shown.title;
        // An item with times that spans several days shows its start after the title, as the
        // single line has no time line of its own.
        if (shown.multiDay && !shown.allDay)
            look.text += QStringLiteral(" \u00b7 ") + startText + QLatin1Char(' ');
        look.showsText = look.content.height() >= L;
        break;
    case PaneTileLook::Form::timed: {
        if (timeLine)
            look.timeText = startText;
        look.text = shown.title;
        // A line separator starts a new line within the same paragraph, so title and place share
        // one line limit and one ellipsis.
        if (!shown.place.isEmpty())
            look.text += QChar::LineSeparator + shown.place;
        const double H = look.content.height();
        const ui::TextStyle body = ui::bodyMediumTextStyle();
        const double T = ui::labelSmallTextStyle().lineHeight.value_or(1.2) * body.size * scale + 2;
        const int byHeight = int(std::floor((H - 2 - L) / L));
        const int byCover = int(std::floor((unobstructed - T) / L));
        // The stricter of two limits, but at least one line. With H 100 and L 20 the height allows
        // floor(78 / 20) = 3; with 60 px unobstructed and T 18 the cover allows floor(42 / 20) =
        // 2, so 2 lines are drawn.
        look.maxLines = std::max(1, std::min(byHeight, byCover));
        look.showsText = H >= L;
        break;
    }
    }
    // The button and the check box can use up the whole width and even turn it negative; then no
    // text is drawn.
    look.showsText = look.showsText && look.content.width() > 0;
    return look;
}

void TaskTiles::paint(QPainter &painter, const AppointmentBuilderInfo &info)
{
    if (info.items.isEmpty() || !m_host.hooks || !m_host.hooks->facts)
        return;
    // The row loses 1 px on the left and is shared equally: 121 px with three items gives 40 px
    // each. An item without a look leaves its share empty.
    const QRectF row = info.bounds.adjusted(1, 0, 0, 0);
    const double share = row.width() / double(info.items.size());
    for (qsizetype i = 0; i < info.items.size(); ++i) {
        const QRectF bounds(row.left() + share * double(i), row.top(), share, row.height());
        if (const std::optional<PaneTileLook> look = lookOf(info.items.at(i), bounds, info.date, info.availableHeight))
            paintTile(painter, *look);
    }
}

void TaskTiles::paintTile(QPainter &painter, const PaneTileLook &look)
{
    const TileHostValues values = m_host.values ? m_host.values() : TileHostValues{TileHost::pane};
    const double scale = values.textScale;
    const EventTileLook &item = look.item;
    const TileColors &colors = item.colors;
    const bool outlined = item.declined || item.needsActionOutsideMonth;
    const QRectF &tile = look.tile;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(tile, 2, 2);
    // A compact tile takes the neutral surface, a timed one in the month view stays clear, and the
    // others get the item's background. Declined overrides this with no fill.
    QColor fill = item.compact ? ui::surfaceVariantColor()
                               : (item.timedInMonth ? QColor(Qt::transparent) : colors.background);
    if (item.declined)
        fill = Qt::transparent;
    painter.fillPath(shape, fill);
    if (item.tentative)
        paintTentativeStripes(painter, shape, tile, fill);
    if (outlined) {
        painter.setPen(QPen(colors.item, 1));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width, so the 1 px border lies inside the tile.
        painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    }
    // The bar: the item colour in compact rows; the accent for events in regular tiles.
    QColor bar = Qt::transparent;
    if (item.compact && !outlined)
        bar = alphaOf(colors.item, item.tentative ? 0.85 : 1.0);
    else if (!item.compact && !outlined && !item.timedInMonth && !look.isTask)
        bar = alphaOf(colors.accent, 0.8);
    // The bar stays transparent, and is skipped here, for outlined tiles, for regular task tiles
    // and for regular timed tiles in the month view.
    if (bar.alpha() > 0)
        painter.fillRect(QRectF(tile.left(), tile.top(), item.compact ? 4 : 2, tile.height()), bar);
    if (look.checkBox) {
        const QRectF &box = *look.checkBox;
        if (look.done) {
            painter.setPen(item.compact ? QPen(colors.accent, 1) : Qt::NoPen);
            painter.setBrush(colors.accent);
            painter.drawRoundedRect(box, 4, 4);
            ui::paintIcon(painter, box, 0xE816, item.compact ? 12 : 8, Qt::white);
        } else {
            painter.setPen(QPen(colors.accent, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }
    if (look.conference)
        paintConferenceButton(painter, *look.conference, item.compact, colors.item);
    // Check box and button are already painted, so a tile too small for text still shows them.
    // This exit needs its own restore to match the save above.
    if (!look.showsText) {
        painter.restore();
        return;
    }
    // Text that is higher than the tile is cut at its edge instead of running into the next one.
    painter.setClipRect(tile);
    const QRectF &content = look.content;
    const double W = content.width();
    // A regular tile with less than 50 px for text asks for no ellipsis, which leaves that width
    // to the letters.
    const QString ellipsis = W >= 50 || item.compact ? QStringLiteral("\u2026") : QString();
    switch (look.form) {
    case PaneTileLook::Form::compact: {
        TextRequest time{look.timeText.value_or(QString()),
                         ui::applyAppFont(ui::labelMediumTextStyle()).withColor(ui::secondaryTextColor()), W, 1, scale,
                         item.declined};
        time.ellipsis = ellipsis;
        TextRequest title{look.text, ui::bodyLargeTextStyle().withColor(ui::themeOutlineVariantColor()), W, 1, scale,
                          item.declined};
        title.ellipsis = ellipsis;
        const auto timeText = m_texts->get(time);
        const auto titleText = m_texts->get(title);
        // Centres time, gap and title as one block, as compactTitleCentre does for the check box,
        // but from the laid-out sizes.
        const double top = content.center().y() - (timeText->size.height() + 6 + titleText->size.height()) / 2;
        timeText->draw(painter, QPointF(content.left(), top));
        titleText->draw(painter, QPointF(content.left(), top + timeText->size.height() + 6));
        break;
    }
    case PaneTileLook::Form::singleLine: {
        // One centred line, never struck through.
        TextRequest line{look.text, ui::bodyMediumTextStyle().withColor(alphaOf(colors.text, 0.8)), W, 1, scale};
        line.ellipsis = ellipsis;
        const auto laid = m_texts->get(line);
        laid->draw(painter, QPointF(content.left(), content.center().y() - laid->size.height() / 2));
        break;
    }
    case PaneTileLook::Form::timed: {
        double y = content.top();
        if (look.timeText) {
            TextRequest time{*look.timeText, ui::applyAppFont(ui::labelSmallTextStyle()).withColor(alphaOf(colors.text, 0.9)),
                             W, 1, scale, item.declined};
            time.ellipsis = ellipsis;
            const auto laid = m_texts->get(time);
            laid->draw(painter, QPointF(content.left(), y));
            // The paragraph follows the time line after 2 px, the gap that timeLineFits and
            // checkBoxIn count with. Without a time line it starts at the content's top.
            y += laid->size.height() + 2;
        }
        TextRequest paragraph{look.text, ui::bodyMediumTextStyle().withColor(alphaOf(colors.text, 0.8)), W,
                              look.maxLines, scale, item.declined};
        paragraph.ellipsis = ellipsis;
        m_texts->get(paragraph)->draw(painter, QPointF(content.left(), y));
        break;
    }
    }
    painter.restore();
}

// Returns true when the press was used. `local` has to be in the same coordinates as `bounds`, and
// those have to be the item's share of the row, not the whole row.
bool TaskTiles::pressAt(const QVariant &item, const QRectF &bounds, const QPointF &local)
{
    // The cell date and the unobstructed height affect texts and line count but not the two boxes,
    // so they can be left out here.
    const std::optional<PaneTileLook> look = lookOf(item, bounds, QDateTime());
    if (look && look->conference && look->conference->contains(local)) {
        // Only a web meeting address is handed on; the button shows for no other.
        if (const std::optional<EventEntity> event = m_host.hooks->facts(taskOf(item)).linkedEvent)
            openEventConferenceLink(*event, m_host.openLink);
        return true;
    }
    if (!look || !look->checkBox)
        return false;
    // A little slack around the small box.
    if (!look->checkBox->adjusted(-4, -4, 4, 4).contains(local))
        return false;
    const QVariant task = taskOf(item);
    std::optional<QDateTime> occurrence = m_host.hooks->facts(task).start;
    // A record brings the start of the occurrence that was pressed, which replaces the task's own
    // start; otherwise a repeat would toggle the wrong day.
    if (item.metaType() == QMetaType::fromType<AppointmentRecord>())
        occurrence = item.value<AppointmentRecord>().startTime;
    toggleTaskFromTile(task, occurrence);
    return true;
}

void TaskTiles::toggleTaskFromTile(const QVariant &task, const std::optional<QDateTime> &occurrenceStart)
{
    if (!m_host.hooks || !m_host.hooks->facts)
        return;
    const TaskSourceFacts facts = m_host.hooks->facts(task);
    // The task's id is part of the tag, so quick presses on two different tasks do not hold each
    // other back.
    const QString tag = QStringLiteral("toggleTaskStatus") + facts.id.value_or(QString());
    // The given occurrence comes first, then the task's own start; with neither, an invalid date
    // is passed on.
    const QDateTime occurrence = occurrenceStart.value_or(facts.start.value_or(QDateTime()));
    named::throttle(tag, 50ms, m_context.get(), [this, task, facts, occurrence] {
        ++m_toggles;
        // Read before the toggle, so it is the state the user saw. Checking a task is logged;
        // unchecking one, or toggling a cancelled one, is not.
        const bool done = m_host.isDone && m_host.isDone(task);
        if (!done && !facts.isCancelled) {
            // A host that supplies its own tracking replaces the application's; the event is not
            // sent twice.
            if (m_host.track)
                m_host.track(QStringLiteral("home_task_check_done"));
            else
                startTask(trackEvent(QStringLiteral("home_task_check_done")), "logging a task check");
        }
        if (m_host.hooks->toggleTaskDone)
            m_host.hooks->toggleTaskDone(task, occurrence, m_host.tab);
    });
}

} // namespace quorin::calendar_view
