/*
 * Shows a scrolling agenda whose weeks are built on demand above and below an anchor week, and
 * turns clicks and pointer moves into hits on its rows. Positions are unzoomed list units with 0
 * at the top of the anchor week, so following weeks have tops from 0 down and earlier weeks
 * negative ones. Wheel and scroll bar both end in scrollTo, which builds the weeks it needs,
 * limits the offset and informs the state. Built weeks are cached until relayout drops them, so
 * relayout has to run when their content changes.
 */
#include "app/features/calendar/engine/view/widget/agenda_list_widget.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/calendar_view_state.h"
#include "app/features/calendar/engine/views/slot_hosts.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

// Viewport pixels are divided by this to get list units; paintEvent scales the painter by it for
// the way back.
double zoom() { return ui::UiMetrics::instance().zoom(); }

ui::TextStyle styleOr(const std::optional<ui::TextStyle> &style) { return style.value_or(ui::TextStyle{}); }

} // namespace

// The fallback row painter. It works in list units because the painter is already scaled, and it
// may change font, pen and hints freely because paintEvent saves and restores around each row.
// Right to left moves the date column to the right edge.
void paintPlainAgendaRow(QPainter &painter, const QRectF &rect, const AgendaRowPaint &paint)
{
    const AgendaRow &row = paint.row;
    const double column = kAgendaDateColumnWidth;
    const bool rtl = paint.rightToLeft;
    const QRectF dateColumn = rtl ? QRectF(rect.right() - column, rect.top(), column, kAgendaNoEventsRowHeight)
                                  : QRectF(rect.left(), rect.top(), column, kAgendaNoEventsRowHeight);
    const QRectF area = rtl ? QRectF(rect.left(), rect.top(), rect.width() - column, rect.height())
                            : QRectF(rect.left() + column, rect.top(), rect.width() - column, rect.height());
    const ui::TextStyle small = styleOr(paint.theme.viewHeaderDayTextStyle);
    const ui::TextStyle date = styleOr(paint.theme.viewHeaderDateTextStyle);
    const QColor secondary = ui::secondaryTextColor();
    switch (row.kind) {
    case AgendaRowKind::monthHeader:
        return;
    case AgendaRowKind::weekHeader: {
        // The end shows only its day number, even across a month border: a week starting on April
        // 28 reads "Apr 28 - 4".
        const QDate end = paint.weekStart.addDays(6);
        const QString text = formatWithDatePattern(QDateTime(paint.weekStart, QTime(0, 0)), QStringLiteral("MMM d"),
                                                   QStringLiteral("en_US"))
                           + QStringLiteral(" - ") + QString::number(end.day());
        painter.setFont(small.font());
        painter.setPen(secondary);
        painter.drawText(area, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
        return;
    }
    case AgendaRowKind::noEvents:
    case AgendaRowKind::day:
        break;
    }
    const QDateTime day(row.date, QTime(0, 0));
    // The name fills 6 to 22 below the row's top and the number 22 to 46, so the two boxes touch
    // without overlapping.
    const QRectF dayName(dateColumn.left(), dateColumn.top() + 6, column, 16);
    const QRectF dayNumber(dateColumn.left(), dateColumn.top() + 22, column, 24);
    painter.setFont(small.font());
    painter.setPen(secondary);
    painter.drawText(dayName, Qt::AlignCenter, formatWithDatePattern(day, QStringLiteral("E"), QStringLiteral("en_US")));
    painter.setFont(date.font());
    painter.setPen(date.color.value_or(ui::themeOnSurfaceColor()));
    painter.drawText(dayNumber, Qt::AlignCenter, QString::number(row.date.day()));
    if (row.kind == AgendaRowKind::noEvents) {
        painter.setFont(small.font());
        painter.setPen(secondary);
        painter.drawText(area.adjusted(8, 0, -8, 0), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                         QStringLiteral("No events"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // Tiles stack from one gap below the row's top, each followed by another gap.
    double top = rect.top() + kAgendaItemGap;
    for (const CalendarItem &item : row.items) {
        const QRectF tile(area.left() + 2, top, area.width() - 8, kAgendaItemHeight);
        QPainterPath path;
        path.addRoundedRect(tile, 4, 4);
        painter.fillPath(path, item.color.isValid() ? item.color : ui::currentPrimaryColor());
        painter.setFont(small.font());
        painter.setPen(Qt::white);
        painter.drawText(tile.adjusted(8, 0, -8, 0), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                         item.subject);
        top += kAgendaItemHeight + kAgendaItemGap;
    }
}

AgendaListWidget::AgendaListWidget(CalendarViewState &state, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_state(state)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list has no ends to show on a bar, and its rows span the full width.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, Qt sends move events only while a button is held, and hovering would never
    // be noticed.
    viewport()->setMouseTracking(true);
    // The list stands on the component's surface.
    viewport()->setAutoFillBackground(false);
    // Set from the start because a paint can come before setInputs, and calling an empty
    // std::function throws.
    m_inputs.rowPainter = paintPlainAgendaRow;
}

// Keeps the rule that rowPainter is never empty, which paintEvent relies on. This only repaints:
// the built weeks and the offset stay, and a new targetDate has no effect before a relayout that
// finds a different anchor week.
void AgendaListWidget::setInputs(AgendaListInputs inputs)
{
    if (!inputs.rowPainter)
        inputs.rowPainter = paintPlainAgendaRow;
    m_inputs = std::move(inputs);
    viewport()->update();
}

// Hides QWidget::width() and returns list units rather than pixels.
double AgendaListWidget::width() const { return viewport()->width() / zoom(); }

// The done flags have to fall together with the lists; a flag left set would stop the ensure
// functions from building anything again.
void AgendaListWidget::clearWeeks()
{
    m_following.clear();
    m_earlier.clear();
    m_followingDone = false;
    m_earlierDone = false;
}

// Rebuilds the weeks after a change of content or size. The scroll offset survives as long as the
// anchor week is the same.
void AgendaListWidget::relayout()
{
    clearWeeks();
    if (!m_state.isTimeZoneLoaded()) {
        // Forgetting the anchor makes the first relayout with a loaded time zone open at the
        // target date again.
        m_anchorWeek.reset();
        viewport()->update();
        return;
    }
    AgendaList &list = m_state.agendaList();
    list.fillUp(viewport()->height() / zoom());
    const std::optional<QDate> anchor =
        list.followingWeeks().isEmpty() ? std::nullopt : std::optional<QDate>(list.followingWeeks().first());
    // Week 0 first, so that the opening offset can read its rows.
    ensureFollowing(0);
    // Offsets count from the anchor week, so with a new anchor the old offset would point at other
    // dates. The list then opens at the target date, or at today when no callback is set.
    if (anchor != m_anchorWeek) {
        m_anchorWeek = anchor;
        const QDate target = m_inputs.targetDate ? m_inputs.targetDate() : QDate::currentDate();
        m_offset = list.scrollOffsetFor(target);
    }
    // Needed even when the offset was kept, because the rebuilt weeks may be shorter than before.
    m_offset = clamped(m_offset);
    syncScrollBar();
    viewport()->update();
}

// Appends weeks until the last one ends below the position, and always builds week 0. With weeks
// 300 high, position 700 gives tops 0, 300 and 600: the third is built because 600 is not past
// 700, and 900 then ends the loop.
void AgendaListWidget::ensureFollowing(double position)
{
    if (!m_state.isTimeZoneLoaded())
        return;
    AgendaList &list = m_state.agendaList();
    while (!m_followingDone && (m_following.empty() || m_following.back().top + m_following.back().week.height <= position)) {
        const int index = int(m_following.size());
        std::optional<AgendaWeek> week = list.week(index);
        if (!week) {
            // The end is remembered, so the list is not asked again until clearWeeks.
            m_followingDone = true;
            break;
        }
        const double top = m_following.empty() ? 0 : m_following.back().top + m_following.back().week.height;
        m_following.push_back({std::move(*week), top});
    }
}

// The mirror of ensureFollowing: each week is placed on top of the previous one, so back() is the
// topmost. With weeks 300 high, position -350 gives tops -300 and -600; a position of 0 or more
// builds nothing.
void AgendaListWidget::ensureEarlier(double position)
{
    if (!m_state.isTimeZoneLoaded())
        return;
    AgendaList &list = m_state.agendaList();
    while (!m_earlierDone && (m_earlier.empty() ? 0.0 : m_earlier.back().top) > position) {
        const int k = int(m_earlier.size());
        // Earlier weeks count from -1, since 0 is the anchor week: k = 0 asks for -1, k = 1 for
        // -2.
        std::optional<AgendaWeek> week = list.week(-(k + 1));
        if (!week) {
            m_earlierDone = true;
            break;
        }
        const double bottom = m_earlier.empty() ? 0 : m_earlier.back().top;
        const double top = bottom - week->height;
        m_earlier.push_back({std::move(*week), top});
    }
}

// Limits an offset to the ends of the list. The weeks around it are built first, because an end is
// known only after a week turned out to be missing; a side whose end is not yet known sets no
// limit.
double AgendaListWidget::clamped(double offset)
{
    const double height = viewport()->height() / zoom();
    ensureFollowing(offset + height);
    ensureEarlier(offset);
    if (m_followingDone) {
        const double end = m_following.empty() ? 0 : m_following.back().top + m_following.back().week.height;
        // The largest offset puts the list's end at the viewport's bottom: end 900 and height 600
        // turn 500 into 300. The -1e300 means no known top. The top limit comes last and so wins:
        // with both ends known, end 200, height 600 and no earlier weeks, this gives -400 and the
        // next step lifts it to 0.
        offset = std::min(offset, std::max(end - height, m_earlierDone && !m_earlier.empty() ? m_earlier.back().top : -1e300));
    }
    if (m_earlierDone) {
        const double start = m_earlier.empty() ? 0 : m_earlier.back().top;
        offset = std::max(offset, start);
    }
    return offset;
}

// The path for scrolling by the user. An unchanged target returns early, so pushing against an end
// triggers no callbacks. relayout and resizeEvent set the offset directly and do not inform the
// state.
void AgendaListWidget::scrollTo(double offset)
{
    const double target = clamped(offset);
    if (target == m_offset)
        return;
    m_offset = target;
    if (m_inputs.resetHeaderToggle)
        m_inputs.resetHeaderToggle();
    m_state.onAgendaScrolled(m_offset);
    syncScrollBar();
    viewport()->update();
}

// The range covers only the weeks built so far and grows with them. It is widened to include the
// current offset, since the bar would otherwise clip the value it is given.
void AgendaListWidget::syncScrollBar()
{
    const double height = viewport()->height() / zoom();
    const double top = m_earlier.empty() ? 0 : m_earlier.back().top;
    const double bottom = m_following.empty() ? 0 : m_following.back().top + m_following.back().week.height;
    // Changing the range or value calls scrollContentsBy at once. Without the flag the bar's whole
    // number would come back through scrollTo and replace the exact offset, such as 120 for 120.4.
    m_syncing = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setRange(int(std::floor(std::min(top, m_offset))), int(std::ceil(std::max(bottom - height, m_offset))));
    bar->setPageStep(int(height));
    bar->setSingleStep(int(kAgendaItemHeight));
    bar->setValue(int(std::lround(m_offset)));
    m_syncing = false;
}

// The bar's value is taken as the new offset and the deltas are ignored, because the bar counts in
// list units and not in pixels.
void AgendaListWidget::scrollContentsBy(int, int)
{
    if (m_syncing)
        return;
    scrollTo(verticalScrollBar()->value());
}

// Finds the row under a viewport y in pixels: offset 120, y 90 and zoom 1.5 give position 120 + 60
// = 180. The result carries the row's top in list units, which callers subtract to get a point
// inside the row.
std::optional<AgendaListWidget::RowAt> AgendaListWidget::rowAt(double y)
{
    if (!m_state.isTimeZoneLoaded())
        return std::nullopt;
    const double position = m_offset + y / zoom();
    if (position >= 0)
        ensureFollowing(position + 1);
    else
        ensureEarlier(position);
    // The sign decides which half is searched, as following weeks start at 0 and earlier ones lie
    // wholly above it.
    const std::vector<BuiltWeek> &weeks = position >= 0 ? m_following : m_earlier;
    for (const BuiltWeek &built : weeks) {
        if (position < built.top || position >= built.top + built.week.height)
            continue;
        for (const AgendaRow &row : built.week.rows) {
            const double top = built.top + row.top;
            // The bounds are half open, so a shared edge belongs to the lower row; rows without
            // height cannot be hit.
            if (row.height > 0 && position >= top && position < top + row.height)
                return RowAt{row, built.week.start, top, 0};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QList<QVariant> AgendaListWidget::publicItems(const QList<CalendarItem> &items) const
{
    return publicObjectsFor(items, m_inputs.dataSource);
}

// Takes a point relative to the row's top, in list units. Header callbacks are tried before the
// general onTap, so a press reaches only one of them. Month headers ignore presses.
void AgendaListWidget::onAgendaTap(const RowAt &at, QPointF position)
{
    const AgendaRow &row = at.row;
    const double x = position.x();
    const double y = position.y();
    const double column = kAgendaDateColumnWidth;
    const double w = width();
    const ScheduleViewSettings &settings = m_inputs.scheduleSettings;
    // Both positions get the same point and the date is passed at midnight; without an onTap
    // callback nothing happens.
    auto report = [this](const QDate &date, QList<QVariant> items, CalendarElement element, QPointF at) {
        if (!m_inputs.onTap)
            return;
        CalendarTapInfo info;
        info.items = std::move(items);
        info.date = QDateTime(date, QTime(0, 0));
        info.element = element;
        info.position = at;
        info.secondPosition = at;
        m_inputs.onTap(info);
    };
    if (row.kind == AgendaRowKind::weekHeader) {
        // Only the part beside the date column acts as the button. A week header never reaches
        // onTap and leaves the header toggle alone.
        const bool inButton = m_inputs.rightToLeft ? x < w - column : x >= column;
        if (inButton && settings.weekHeader.onTap)
            settings.weekHeader.onTap(at.weekStart);
        return;
    }
    if (row.kind != AgendaRowKind::day && row.kind != AgendaRowKind::noEvents)
        return;
    if (m_inputs.resetHeaderToggle)
        m_inputs.resetHeaderToggle();
    const bool inDateColumn = m_inputs.rightToLeft ? x > w - column : x <= column;
    // The date label and the message of a day without events are buttons of their own:
    // with a callback set they take the press.
    if (inDateColumn && y < kAgendaNoEventsRowHeight && settings.dayHeader.onTap) {
        settings.dayHeader.onTap(row.date);
        return;
    }
    if (!inDateColumn && row.kind == AgendaRowKind::noEvents && settings.weekHeader.onTap) {
        settings.weekHeader.onTap(row.date);
        return;
    }
    if (inDateColumn) {
        report(row.date, publicItems(row.items), CalendarElement::viewHeader, position);
        return;
    }
    if (row.kind == AgendaRowKind::noEvents) {
        report(row.date, {}, CalendarElement::calendarCell, position);
        return;
    }
    const double itemHeight = settings.appointmentItemHeight;
    double top = kAgendaItemGap;
    for (const CalendarItem &item : row.items) {
        // An item's band includes the gap below it, so the bands join up. Only the strip above the
        // first item and the space after the last band report nothing.
        if (y >= top && y < top + itemHeight + kAgendaItemGap) {
            report(row.date, publicItems({item}), CalendarElement::appointment, position);
            return;
        }
        top += itemHeight + kAgendaItemGap;
    }
}

// Records the hovered place and repaints only if the record changed. The date and item entries
// exclude each other, so each branch clears the other one.
void AgendaListWidget::onAgendaHover(const RowAt &at, QPointF position)
{
    if (m_inputs.isMobilePlatform)
        return;
    const AgendaHover before = m_hover;
    double x = position.x();
    const double y = position.y();
    const double w = width();
    const double column = kAgendaDateColumnWidth;
    const bool inDateColumn = m_inputs.rightToLeft ? x > w - column : x < column;
    m_hover.viewHeader.reset();
    m_hover.resource.reset();
    if (inDateColumn) {
        m_hover.item.reset();
        // Right to left measures x from the right edge: at width 400, x 390 becomes 10.
        if (m_inputs.rightToLeft)
            x = w - x;
        m_hover.date = AgendaHoverDetails{at.row.date, QPointF(x, y)};
    } else {
        m_hover.date.reset();
        // A row without a valid date leaves both entries empty.
        if (at.row.date.isValid())
            m_hover.item = AgendaHoverDetails{at.row.date, QPointF(x, y - at.inset)};
    }
    if (m_hover != before)
        viewport()->update();
}

void AgendaListWidget::clearHoverNotifiers()
{
    // Skips the repaint when nothing was hovered, as this also runs when the pointer enters a row.
    if (m_hover == AgendaHover{})
        return;
    m_hover = {};
    viewport()->update();
}

void AgendaListWidget::paintEvent(QPaintEvent *)
{
    runGuarded("AgendaListWidget::paintEvent", [&] {
        QPainter painter(viewport());
        const double z = zoom();
        // Filled before the time zone check, so the background appears even without a list, and
        // before scaling, because the rectangle is in pixels.
        painter.fillRect(viewport()->rect(), m_inputs.theme.backgroundColor.value_or(QColor(0, 0, 0, 0)));
        if (!m_state.isTimeZoneLoaded())
            return;
        painter.scale(z, z);
        const double height = viewport()->height() / z;
        const double w = width();
        // Done again here because the offset or the viewport may have changed since the weeks were
        // last built.
        ensureFollowing(m_offset + height);
        ensureEarlier(m_offset);
        auto paintWeeks = [&](const std::vector<BuiltWeek> &weeks) {
            for (const BuiltWeek &built : weeks) {
                // Weeks wholly outside the viewport are skipped; they stay cached for scrolling
                // back.
                if (built.top + built.week.height < m_offset || built.top > m_offset + height)
                    continue;
                for (const AgendaRow &row : built.week.rows) {
                    if (row.height <= 0)
                        continue;
                    // From list to viewport position: a week at 300 with a row at 40 and offset
                    // 320 puts the row at y 20.
                    const QRectF rect(0, built.top + row.top - m_offset, w, row.height);
                    painter.save();
                    m_inputs.rowPainter(painter, rect,
                                        AgendaRowPaint{row, built.week.start, m_inputs.rightToLeft, m_inputs.theme, m_hover});
                    painter.restore();
                }
            }
        };
        paintWeeks(m_earlier);
        paintWeeks(m_following);
    });
}

void AgendaListWidget::resizeEvent(QResizeEvent *event)
{
    runGuarded("AgendaListWidget::resizeEvent", [&] {
        QAbstractScrollArea::resizeEvent(event);
        // A taller viewport lowers the largest offset, so the old one may now lie beyond the end.
        m_offset = clamped(m_offset);
        syncScrollBar();
    });
}

void AgendaListWidget::wheelEvent(QWheelEvent *event)
{
    runGuarded("AgendaListWidget::wheelEvent", [&] {
        // Touchpads give pixels directly. A wheel notch is usually 120 in angleDelta and becomes
        // 60 pixels, or 40 list units at zoom 1.5. Turning the wheel up gives a positive delta,
        // which must reduce the offset.
        const double delta = event->pixelDelta().isNull() ? event->angleDelta().y() / 2.0 : event->pixelDelta().y();
        scrollTo(m_offset - delta / zoom());
        event->accept();
    });
}

// Accepted so that the press does not travel on to the parent; the tap itself is decided on
// release.
void AgendaListWidget::mousePressEvent(QMouseEvent *event)
{
    runGuarded("AgendaListWidget::mousePressEvent", [&] {
        event->accept();
    });
}

void AgendaListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    runGuarded("AgendaListWidget::mouseReleaseEvent", [&] {
        if (event->button() != Qt::LeftButton)
            return;
        // The row under the release counts, wherever the press began.
        const std::optional<RowAt> at = rowAt(event->position().y());
        if (!at)
            return;
        const double z = zoom();
        const QPointF inRow(event->position().x() / z, m_offset + event->position().y() / z - at->position);
        onAgendaTap(*at, inRow);
    });
}

void AgendaListWidget::mouseMoveEvent(QMouseEvent *event)
{
    runGuarded("AgendaListWidget::mouseMoveEvent", [&] {
        const std::optional<RowAt> at = rowAt(event->position().y());
        // A row is recognised by its top in list units; the same cached row yields the same sum,
        // so exact comparison works. Week and month headers count as no row.
        const std::optional<double> row = at && (at->row.kind == AgendaRowKind::day || at->row.kind == AgendaRowKind::noEvents)
                                            ? std::optional<double>(at->position)
                                            : std::nullopt;
        // Leaving a row clears everything, even when the pointer enters the next one at once.
        if (row != m_hoverRow) {
            clearHoverNotifiers();
            m_hoverRow = row;
        }
        if (!row)
            return;
        const double z = zoom();
        onAgendaHover(*at, QPointF(event->position().x() / z, m_offset + event->position().y() / z - at->position));
    });
}

void AgendaListWidget::leaveEvent(QEvent *event)
{
    runGuarded("AgendaListWidget::leaveEvent", [&] {
        QAbstractScrollArea::leaveEvent(event);
        // Forgotten as well, so that coming back to the same row is treated as entering it anew.
        m_hoverRow.reset();
        clearHoverNotifiers();
    });
}

} // namespace quorin::calendar_engine
