/*
 * Turns pointer input on one calendar page into hover marks, cursor kinds, selections, tap
 * callbacks and edge resizes. A pointer move works out what lies below it and stores the cursor
 * kind; a resize then reads that kind to know which edge it moves, so hover updates stop while one
 * runs. Press and tap share one handler per view: both can change the selection, and a tap also
 * reports. A resize goes through startResize, updateResize and endResize, with the timer slot
 * scrolling the page at its borders, and its record is cleared later, through afterFrame.
 */
#include "app/features/calendar/engine/interaction/page_interaction.h"

#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/core/engine_data_source.h"
#include "app/features/calendar/engine/interaction/interaction_geometry.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/interaction/preview_layers.h"
#include "app/features/calendar/engine/views/calendar_page.h"
#include "app/features/calendar/engine/views/pager.h"
#include "app/features/calendar/engine/views/slot_hosts.h"
#include "app/features/calendar/engine/views/view_painters.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

// Height of one row in the all-day panel. The bottom strip of this height can work as the
// expander, and the panel's height divided by it gives the number of rows shown, such as 63 / 21 =
// 3.
constexpr double kAllDayRow = 21;

bool sameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }

// Seconds are left out, so 10:00:00 and 10:00:40 count as the same time.
bool sameMinute(const QDateTime &a, const QDateTime &b)
{
    return a.date() == b.date() && a.time().hour() == b.time().hour() && a.time().minute() == b.time().minute();
}

bool isVerticalKind(const QString &kind)
{
    return kind == QLatin1String("resizeUp") || kind == QLatin1String("resizeDown");
}

bool isHorizontalKind(const QString &kind)
{
    return kind == QLatin1String("resizeLeft") || kind == QLatin1String("resizeRight");
}

QDateTime startOfDay(const QDateTime &t) { return QDateTime(t.date(), QTime(0, 0)); }

// The last whole second of the day, so the end of an all-day item stays on its own date.
QDateTime dayEnd(const QDateTime &t) { return QDateTime(t.date(), QTime(23, 59, 59)); }

} // namespace

// Kinds without a shape of their own, "basic" among them, fall back to the arrow.
Qt::CursorShape cursorShapeOf(const QString &kind)
{
    if (kind == QLatin1String("move"))
        return Qt::SizeAllCursor;
    if (kind == QLatin1String("noDrop"))
        return Qt::ForbiddenCursor;
    if (isVerticalKind(kind))
        return Qt::SizeVerCursor;
    if (isHorizontalKind(kind))
        return Qt::SizeHorCursor;
    return Qt::ArrowCursor;
}

// Merges the two directions of an axis into one kind. The resize code compares m_cursor with the
// exact edge, so this result must not be stored there.
QString shownCursorKind(const QString &kind)
{
    if (isVerticalKind(kind))
        return QStringLiteral("resizeUpDown");
    if (isHorizontalKind(kind))
        return QStringLiteral("resizeLeftRight");
    return kind;
}

// Mouse tracking lets the page receive moves with no button held, which hovering needs. The layer
// is a child of the page, and watchScroll chains onto the scroll listener that the page already
// has.
PageInteraction::PageInteraction(PagerInteraction &pager, CalendarPageWidget &page)
    : m_pager(pager)
    , m_page(&page)
{
    page.setMouseTracking(true);
    m_layer = new PageLayerWidget(*this, &page);
    watchScroll();
}

PageInteraction::~PageInteraction()
{
    // Cancelled first, so no tick or scroll step goes on while the rest is taken apart.
    m_timer.cancel();
    // Hand the page's scroll listener back as it was.
    if (m_page && m_watchedScroll && m_page->scrollController() == m_watchedScroll)
        m_watchedScroll->onScroll = m_previousOnScroll;
    // The layer goes with the page when the page goes first.
    if (m_page)
        delete m_layer;
}

// Reads the page's geometry afresh, which matters after a scroll. The page must still exist, since
// m_page is dereferenced without a check.
PageProbe PageInteraction::probe() const { return probePage(*m_page); }

// Wraps the page's scroll listener so that both the earlier one and onTimeAxisScroll run. A
// controller that is already watched is skipped; otherwise a second call would wrap the wrapper
// and handle each scroll twice.
void PageInteraction::watchScroll()
{
    LinkedScrollController *scroll = m_page ? m_page->scrollController() : nullptr;
    if (!scroll || scroll == m_watchedScroll)
        return;
    m_watchedScroll = scroll;
    m_previousOnScroll = scroll->onScroll;
    // The listener is stored in the controller and runs the earlier listener first, so this object
    // may be gone by the time it is needed; the guarded pointer covers that.
    QPointer<PageInteraction> self(this);
    std::function<void()> previous = m_previousOnScroll;
    scroll->onScroll = [self, previous] {
        if (previous)
            previous();
        if (self)
            self->onTimeAxisScroll();
    };
}

// Stores the kind as well as showing it: offersResize and the resize methods read m_cursor to
// learn which edge is meant. An unchanged kind returns early, so the widget's cursor is not set
// again on each move.
void PageInteraction::setCursorKind(const QString &kind)
{
    if (kind == m_cursor)
        return;
    m_cursor = kind;
    if (m_page)
        m_page->setCursor(cursorShapeOf(kind));
}

// Ending a drag drops whatever kind is shown, "noDrop" as well as "move".
void PageInteraction::setDragCursor(bool dragging)
{
    if (dragging && m_cursor != QLatin1String("move"))
        setCursorKind(QStringLiteral("move"));
    else if (!dragging && m_cursor != QLatin1String("basic"))
        setCursorKind(QStringLiteral("basic"));
}

// Hands over all three hover parts together, so callers change the fields first and call this
// last.
void PageInteraction::pushHover()
{
    if (!m_page)
        return;
    const std::optional<QPointF> header = m_headerHover;
    m_page->setHover(m_hoveredItemKey, header, m_allDayHover);
}

// The cursor falls back only when an item or the panel was hovered. The page is not told here; the
// caller follows with pushHover.
void PageInteraction::clearItemAndAllDayHover()
{
    const bool hadAny = m_allDayHover || m_hoveredItemKey;
    m_allDayHover.reset();
    m_hoveredItemKey.reset();
    if (hadAny && m_cursor != QLatin1String("basic"))
        setCursorKind(QStringLiteral("basic"));
}

void PageInteraction::clearDateHover()
{
    m_hoveringDate.reset();
    m_headerHover.reset();
}

// Also forgets m_pointer, so a later scroll of the time axis does not bring the hover back at the
// old place.
void PageInteraction::clearAllHover()
{
    const bool hadCell = m_cellHover.has_value();
    m_pointer.reset();
    m_hoveringDate.reset();
    m_headerHover.reset();
    m_cellHover.reset();
    m_allDayHover.reset();
    m_hoveredItemKey.reset();
    if (m_cursor != QLatin1String("basic"))
        setCursorKind(QStringLiteral("basic"));
    pushHover();
    if (hadCell)
        m_layer->update();
}

// Hover marks exclude each other, so the item takes over from header, cell and panel. Dropping
// m_hoveringDate matters as well: updatePointerHover returns early for an unchanged date, and
// would not mark the cell again when the pointer goes from the item back to the same slot.
void PageInteraction::setItemHover(const CalendarItem &item)
{
    m_headerHover.reset();
    m_cellHover.reset();
    if (m_allDayHover) {
        m_allDayHover.reset();
        setCursorKind(QStringLiteral("basic"));
    }
    m_hoveringDate.reset();
    m_hoveredItemKey = tileHoverKey(item);
}

// Takes y from the top of the panel, not of the page. The cursor falls back only when coming from
// an item, whose resize kind may still be showing.
void PageInteraction::setAllDayHover(double x, double y)
{
    m_headerHover.reset();
    m_cellHover.reset();
    m_hoveringDate.reset();
    if (m_hoveredItemKey) {
        m_hoveredItemKey.reset();
        setCursorKind(QStringLiteral("basic"));
    }
    m_allDayHover = QPointF(x, y);
}

// In a timeline the column is looked up with the page x, while the stored mark uses the content x,
// which includes the scrolling. A date outside the calendar's limits gets no header hover.
void PageInteraction::updateHeaderHover(const PageProbe &probe, double x, double contentX, double y)
{
    if (y < 0) {
        m_hoveringDate.reset();
        m_headerHover.reset();
        m_cellHover.reset();
        clearItemAndAllDayHover();
    }
    const CalendarPagerConfig &config = m_pager.pager()->config();
    const std::optional<QDateTime> date = probe.dateColumnAt(probe.view() == CalendarView::month ? contentX : x);
    if (date && isDateWithinRange(config.minDate, config.maxDate, *date)) {
        m_hoveringDate = *date;
        m_cellHover.reset();
        clearItemAndAllDayHover();
        m_headerHover = QPointF(contentX, y);
        return;
    }
    clearDateHover();
}

// Chooses the resize cursor from the pointer's distance to the tile's edges. x and y must be in
// the coordinates of the tile's rectangle: content coordinates for the body, panel coordinates for
// all-day bars. With resizing switched off, or in a month whose display mode is not `appointment`,
// the cursor is left as it is.
void PageInteraction::updateItemCursor(const PageProbe &probe, const std::optional<PlacedItem> &view, double x,
                                       double y, bool allDay)
{
    const CalendarInteractionConfig &config = m_pager.config();
    if (!config.allowResize)
        return;
    if (probe.view() == CalendarView::month
        && config.monthSettings.appointmentDisplayMode != MonthAppointmentDisplayMode::appointment)
        return;
    if (!view || !view->item || !view->tile) {
        setCursorKind(QStringLiteral("basic"));
        return;
    }
    const CalendarItem &item = *view->item;
    const QRectF r = view->tile->rect;
    const bool horizontal = allDay || probe.view() == CalendarView::month || isTimelineView(probe.view());
    if (horizontal) {
        if (probe.dates().isEmpty())
            return;
        const QDateTime viewStart = startOfDay(probe.dates().first());
        const QDateTime viewEnd = dayEnd(probe.dates().last());
        QDateTime exactStart = item.exactStartTime;
        QDateTime exactEnd = item.exactEndTime;
        QDateTime shownStart = item.actualStartTime;
        QDateTime shownEnd = item.actualEndTime;
        // An all-day item counts as whole days, so its times are widened to 00:00 and 23:59:59
        // before they are compared with the view.
        if (item.isAllDay) {
            exactStart = startOfDay(exactStart);
            shownStart = startOfDay(shownStart);
            exactEnd = dayEnd(exactEnd);
            shownEnd = dayEnd(shownEnd);
        }
        // Each flag stands for an item cut at one side only. An item that runs past both sides
        // sets neither, and holdsStart and holdsEnd alone then decide.
        const bool fromBefore = exactStart < viewStart && !(exactEnd > viewEnd);
        const bool past = !(exactStart < viewStart) && exactEnd > viewEnd;
        const bool monthLike = isMonthLikeView(probe.view());
        // An edge is offered only where this part of the item shows its real start or end.
        // Month-like views compare days, the others minutes.
        const bool holdsStart = monthLike ? sameDay(shownStart, exactStart) : sameMinute(shownStart, exactStart);
        const bool holdsEnd = monthLike ? sameDay(shownEnd, exactEnd) : sameMinute(shownEnd, exactEnd);
        const bool rtl = probe.rightToLeft();
        // The bands lie 2 to 4 pixels inside the tile: one from 100 to 200 answers at 102 to 104
        // and at 196 to 198. From right to left the left edge is the item's end, so the conditions
        // swap.
        if (r.left() + 2 <= x && x <= r.left() + 4 && (rtl ? holdsEnd && !past : holdsStart && !fromBefore))
            setCursorKind(QStringLiteral("resizeLeft"));
        else if (r.right() - 4 <= x && x <= r.right() - 2 && (rtl ? holdsStart && !fromBefore : holdsEnd && !past))
            setCursorKind(QStringLiteral("resizeRight"));
        else
            setCursorKind(QStringLiteral("basic"));
        return;
    }
    // Bands of six pixels at top and bottom: for a tile from 100 to 140 they are 100 to 106 and
    // 134 to 140. On a tile lower than 12 pixels they overlap, and the top one is tested first.
    if (r.top() <= y && y <= r.top() + 6 && sameMinute(item.actualStartTime, item.exactStartTime))
        setCursorKind(QStringLiteral("resizeUp"));
    else if (r.bottom() - 6 <= y && y <= r.bottom() && sameMinute(item.actualEndTime, item.exactEndTime))
        setCursorKind(QStringLiteral("resizeDown"));
    else
        setCursorKind(QStringLiteral("basic"));
}

// Looks for a target in a fixed order: header, all-day panel, item, then empty cell. Nothing
// changes during a resize, because a new cursor kind would switch the edge being dragged.
void PageInteraction::updatePointerHover(const QPointF &position)
{
    if (!m_page || isResizing())
        return;
    m_pointer = position;
    const PageProbe probe = this->probe();
    const double x = position.x();
    const double y = position.y();
    const double H = probe.headerHeight();
    const CalendarView view = probe.view();
    if (view == CalendarView::schedule)
        return;
    // The earlier cell decides whether the layer repaints; the page itself gets its hover each
    // time finish() runs.
    const std::optional<QPointF> cellBefore = m_cellHover;
    const auto finish = [&] {
        pushHover();
        if (m_cellHover != cellBefore)
            m_layer->update();
    };
    double contentX = x;
    double contentY = 0;
    if (view == CalendarView::month || isTimelineView(view)) {
        // From right to left the offset counts from the other end. With an extent of 1000, an
        // offset of 200 and x at 50, the content x is 850; from left to right it is 250.
        if (isTimelineView(view))
            contentX = probe.rightToLeft() ? probe.maxScrollExtent - probe.scrollOffset + x : x + probe.scrollOffset;
        if (y < H) {
            updateHeaderHover(probe, x, contentX, y);
            return finish();
        }
        contentY = y - probe.bodyTop();
        const std::optional<PlacedItem> hit = probe.itemAt(QPointF(contentX, contentY));
        // A hit that carries no item, as the month's region for more appointments does, falls
        // through and is hovered as a cell.
        if (hit && hit->item) {
            setItemHover(*hit->item);
            updateItemCursor(probe, hit, contentX, contentY, false);
            m_hoveringDate.reset();
            return finish();
        }
    } else {
        if (y < H)
            return;
        const double A = probe.allDayHeight();
        if (y > H && y < H + A) {
            // Only the day columns count as the panel; in the strip beside them all hover is
            // dropped.
            if (probe.rightToLeft() ? x < probe.width() : x > 0) {
                setAllDayHover(x, y - H);
                updateItemCursor(probe, probe.allDayItemAt(QPointF(x, y - H)), x, y - H, true);
            } else {
                clearAllHover();
            }
            return finish();
        }
        contentY = y - (A + H);
        // Item rectangles lie in content coordinates, so the offset is added for the lookup, while
        // contentY itself stays relative to the visible body until the cell mark is stored.
        const std::optional<PlacedItem> hit = probe.itemAt(QPointF(x, contentY + probe.scrollOffset));
        if (hit && hit->item) {
            setItemHover(*hit->item);
            updateItemCursor(probe, hit, x, contentY + probe.scrollOffset, false);
            m_hoveringDate.reset();
            return finish();
        }
    }
    // Between header and body, as over a timeline's ruler, there is no cell to mark.
    if (contentY < 0) {
        m_hoveringDate.reset();
        m_cellHover.reset();
        return finish();
    }
    const std::optional<PositionDate> at = probe.dateTimeAt(isTimelineView(view) ? x : contentX, contentY);
    const CalendarPagerConfig &config = m_pager.pager()->config();
    bool valid = false;
    if (at) {
        if (isMonthLikeView(view)) {
            valid = isDateWithinRange(config.minDate, config.maxDate, at->value);
        } else {
            const int slot = probe.minutesPerSlot();
            // A lower limit inside a slot keeps that slot usable: with a limit of 9:20 and slots
            // of 30 minutes, 9:00 is too early, but 9:00 plus 30 minutes lies within the range.
            valid = isDateTimeWithinRange(config.minDate, config.maxDate, at->value, 0)
                 || (config.minDate.time().minute() != 0
                     && isDateTimeWithinRange(config.minDate, config.maxDate,
                                              addWall(at->value, std::chrono::minutes(slot)), 0));
        }
    }
    if (!valid) {
        m_hoveringDate.reset();
        m_cellHover.reset();
        return finish();
    }
    const QDateTime date = at->value;
    const bool same = m_hoveringDate
                   && (view == CalendarView::month ? sameDay(*m_hoveringDate, date) : sameMinute(*m_hoveringDate, date));
    if (same && !m_headerHover) {
        // Still the same slot or day: nothing to repaint.
        return;
    }
    m_hoveringDate = date;
    // The selected day of a month gets no cell hover, though its date is remembered for the early
    // return above.
    if (view == CalendarView::month && m_page->selectedDate() && sameDay(*m_page->selectedDate(), date)) {
        m_cellHover.reset();
        return finish();
    }
    // The cell mark is kept in content coordinates, so the offset left out so far is added now.
    if (isDayLikeView(view))
        contentY += probe.scrollOffset;
    m_headerHover.reset();
    clearItemAndAllDayHover();
    m_cellHover = QPointF(contentX, contentY);
    finish();
}

// During a resize the cursor kind survives the pointer leaving the page, because it names the
// dragged edge.
void PageInteraction::handlePointerExit()
{
    const bool hadCell = m_cellHover.has_value();
    m_hoveringDate.reset();
    m_cellHover.reset();
    m_headerHover.reset();
    m_hoveredItemKey.reset();
    if (m_cursor != QLatin1String("basic") && !isResizing())
        setCursorKind(QStringLiteral("basic"));
    m_allDayHover.reset();
    pushHover();
    if (hadCell)
        m_layer->update();
}

// Asks for the keys held at this moment and does not depend on a key event having reached the
// page. Ctrl, Meta or Shift turns m_scrollEnabled off.
void PageInteraction::updateNoModifierFlag()
{
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    m_scrollEnabled = !(held & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier));
}

// The previews are painted against the time axis, so they must repaint although the pointer stands
// still. nudge does nothing for a position without a value, so previews that are not shown stay
// quiet.
void PageInteraction::onTimeAxisScroll()
{
    if (!m_page || !isDayLikeView(m_page->config().view))
        return;
    m_pager.itemDrag().position.nudge();
    m_resize.position.nudge();
    m_pager.createPreview().previewPosition.nudge();
    // What lies under a resting pointer moved with the axis: the hover follows it.
    if (m_pointer && QGuiApplication::mouseButtons() == Qt::NoButton)
        updatePointerHover(*m_pointer);
}

// Taps and the selection.

void PageInteraction::raiseTap(const QList<QVariant> &items, const QDateTime &date, CalendarElement element,
                               const QPointF &global, const QPointF &local, const std::optional<QRectF> &bounds)
{
    // `bounds` is optional for the handler: taps on empty cells and headers carry none, and
    // neither do taps on timeline items.
    if (!m_pager.config().onTap)
        return;
    CalendarTapInfo info;
    info.items = items;
    info.date = date;
    info.element = element;
    info.position = global;
    info.secondPosition = local;
    info.bounds = bounds;
    m_pager.config().onTap(info);
}

// Passes the slot length on, so a slot that begins outside the limits can still count when it
// reaches into them.
bool PageInteraction::slotTouchesRange(const QDateTime &date) const
{
    const CalendarPagerConfig &config = m_pager.pager()->config();
    return isDateTimeWithinRange(config.minDate, config.maxDate, date, probe().minutesPerSlot());
}

QList<QVariant> PageInteraction::itemsForTappedDate(const QDateTime &date) const
{
    const QList<CalendarItem> onDate = itemsOnDate(date.date(), m_page->items());
    return publicObjectsFor(onDate, m_pager.dataSource());
}

// Takes the whole new selection: a bar, a date in the empty panel, or neither, which clears it.
// Equal values return early and save a repaint.
void PageInteraction::updateAllDaySelection(const std::optional<PlacedItem> &item, const std::optional<QDate> &date)
{
    const bool sameItem = item.has_value() == m_allDayItem.has_value()
                       && (!item || (item->item && m_allDayItem->item && *item->item == *m_allDayItem->item));
    if (sameItem && date == m_allDayDate)
        return;
    m_allDayItem = item;
    m_allDayDate = date;
    m_layer->update();
}

// Selects the cell at a body position. Without a date there, or with one outside the limits, the
// old selection stays. A selected cell and a selected item exclude each other, so the item is
// cleared. The month callback runs before the page's own selection changes.
void PageInteraction::selectCellAt(double x, double y, double offset)
{
    const PageProbe probe = this->probe();
    const std::optional<PositionDate> at = probe.dateTimeAt(x, y, offset);
    if (!at)
        return;
    const CalendarPagerConfig &config = m_pager.pager()->config();
    const bool monthLike = isMonthLikeView(probe.view());
    if (monthLike ? !isDateWithinRange(config.minDate, config.maxDate, at->value) : !slotTouchesRange(at->value))
        return;
    if (probe.view() == CalendarView::month && m_pager.config().onMonthCellSelected)
        m_pager.config().onMonthCellSelected(at->value);
    m_page->setSelectedDate(at->value);
    m_page->setSelectedItem(std::nullopt);
    m_page->flipSelectionRepaint();
    m_layer->update();
}

void PageInteraction::handleViewHeaderTap(const QPointF &position, const QPointF &global)
{
    const std::optional<QDateTime> date = probe().dateColumnAt(position.x());
    if (date)
        raiseTap({}, *date, CalendarElement::viewHeader, global, position, std::nullopt);
}

// Goes through the same handlers as a press; Pointer::tap is what makes them raise the tap
// callback. A view outside the three groups does nothing.
void PageInteraction::handleTap(const QPointF &position, const QPointF &globalPosition)
{
    if (!m_page)
        return;
    const CalendarView view = m_page->config().view;
    if (isDayLikeView(view))
        handleDayPagePointer(Pointer::tap, position, globalPosition);
    else if (view == CalendarView::month)
        handleMonthPagePointer(Pointer::tap, position, globalPosition);
    else if (isTimelineView(view))
        handleTimelinePagePointer(Pointer::tap, position, globalPosition);
}

// The press half: it may change the selection and returns the item that was hit, but raises no
// tap.
std::optional<PlacedItem> PageInteraction::handlePagePointer(const QPointF &position, const QPointF &globalPosition)
{
    if (!m_page)
        return std::nullopt;
    const CalendarView view = m_page->config().view;
    if (isTimelineView(view))
        return handleTimelinePagePointer(Pointer::press, position, globalPosition);
    if (view == CalendarView::month)
        return handleMonthPagePointer(Pointer::press, position, globalPosition);
    if (isDayLikeView(view))
        return handleDayPagePointer(Pointer::press, position, globalPosition);
    return std::nullopt;
}

// Treats the page from top to bottom as view header, all-day panel and time body. The selection is
// changed and published first, then a press returns; only a tap goes on to its callback.
std::optional<PlacedItem> PageInteraction::handleDayPagePointer(Pointer kind, const QPointF &position,
                                                                const QPointF &global)
{
    CalendarPager *pager = m_pager.pager();
    if (m_pager.config().hideHeaderPopup)
        m_pager.config().hideHeaderPopup();
    // The global position handed to the tap callback has the width of the time-label column taken
    // off.
    const QPointF tapGlobal = global - QPointF(pager->timeLabelWidth(), 0);
    m_pager.focusPager();
    // Read before this method changes the selection; it tells further down whether there was a
    // date to clear.
    const std::optional<QDateTime> fetched = pager->stateContents().selectedDate;
    const PageProbe probe = this->probe();
    const double x = position.x();
    const double y = position.y();
    const double H = probe.headerHeight();
    const double A = probe.allDayHeight();
    const double W = probe.width();
    const bool rtl = probe.rightToLeft();
    if ((!rtl && x <= 0 && y > H + A) || (rtl && x >= W && y > H + A))
        return std::nullopt;
    if (y < H) {
        if ((!rtl && x <= 0) || (rtl && x >= W))
            return std::nullopt;
        if (kind == Pointer::tap)
            handleViewHeaderTap(position, tapGlobal);
        return std::nullopt;
    }
    std::optional<PlacedItem> item;
    CalendarElement element = CalendarElement::calendarCell;
    std::optional<QDateTime> panelDate;
    if (y >= H + A) {
        item = probe.itemAt(QPointF(x, y - H - A + probe.scrollOffset));
        if (item && !item->item)
            item.reset();
        // A pointer in the body ends the selection in the panel.
        updateAllDaySelection(std::nullopt, std::nullopt);
        if (!item) {
            selectCellAt(x, y - H - A + 3, 0);
        } else {
            m_page->flipSelectionRepaint();
            element = CalendarElement::appointment;
        }
    } else {
        const double d = y - H;
        // Only the current page may toggle, because the expansion is switched through the pager.
        const auto toggle = [this, pager] {
            if (m_page == pager->currentPage())
                pager->toggleAllDayExpansion(m_page->isAllDayExpanded());
        };
        if ((!rtl && x <= 0) || (rtl && x > W)) {
            toggle();
            return std::nullopt;
        }
        item = probe.allDayItemAt(QPointF(x, d));
        // The full height of the panel's content; a shown height A below it means that part of the
        // content is hidden.
        const double content = m_page->collapsedAllDayHeight() + m_page->allDayOverflow();
        bool expander = false;
        if (!item) {
            panelDate = probe.dateColumnAt(x);
            // An empty spot in the bottom strip acts as the expander when its day has more rows
            // than the panel shows. With A at 63 three rows fit and the strip begins below 42, so
            // a spot at 50 on a day with 5 rows toggles the panel.
            if (A < content && d > A - kAllDayRow && panelDate && probe.layout) {
                const int index = indexOfDateInView(probe.dates(), *panelDate);
                int highest = 0;
                for (const PlacedItem &bar : probe.layout->allDayBars) {
                    // lastDayIndex is exclusive: a bar with 1 and 3 covers the days 1 and 2.
                    if (bar.firstDayIndex <= index && index < bar.lastDayIndex)
                        highest = std::max(highest, bar.rowTotal);
                }
                expander = int(std::floor(A / kAllDayRow)) < highest;
            }
        } else {
            // A bar in the strip toggles too unless it is in the last row: of 5 rows, position 2
            // gives 3 < 5 and toggles, while position 4 gives 5 < 5 and is selected as itself.
            expander = A < content && d > A - kAllDayRow && item->rowPosition + 1 < item->rowTotal;
        }
        if (expander) {
            toggle();
            return std::nullopt;
        }
        if (!item) {
            // An empty spot selects the day in the panel, so the selected slot and item are
            // cleared below.
            updateAllDaySelection(std::nullopt, panelDate ? std::optional<QDate>(panelDate->date()) : std::nullopt);
            m_page->setSelectedDate(std::nullopt);
            m_page->setSelectedItem(std::nullopt);
            m_page->flipSelectionRepaint();
            element = CalendarElement::allDayPanel;
        } else {
            const CalendarPagerConfig &config = pager->config();
            const int slot = probe.minutesPerSlot();
            // A bar whose start or end lies outside the limits cannot be selected; nothing has
            // been changed up to here, so the earlier selection stays.
            if (!isDateTimeWithinRange(config.minDate, config.maxDate, item->item->actualStartTime, slot)
                || !isDateTimeWithinRange(config.minDate, config.maxDate, item->item->actualEndTime, slot))
                return std::nullopt;
            if (fetched)
                m_page->setSelectedDate(std::nullopt);
            m_page->setSelectedItem(std::nullopt);
            m_page->flipSelectionRepaint();
            updateAllDaySelection(item, std::nullopt);
            element = CalendarElement::appointment;
        }
    }
    // Published for a press as well, so the pager's state is current even when no tap follows.
    pager->publishSelectedDate(m_page->selectedDate());
    m_layer->update();
    if (kind == Pointer::press)
        return item;
    const std::optional<PositionDate> at = probe.dateTimeAt(x, y - H - A);
    if (element == CalendarElement::allDayPanel) {
        if (panelDate)
            raiseTap({}, QDateTime(panelDate->date(), QTime(0, 0)), element, tapGlobal, position, std::nullopt);
    } else if (element == CalendarElement::appointment) {
        const std::optional<QDateTime> &selected = m_page->selectedDate();
        if (!selected || (at && slotTouchesRange(*selected))) {
            QRectF bounds = item->tile->rect;
            // Bars lie relative to the panel and other items to the scrolled body, so their shifts
            // to page coordinates differ. With H at 60, A at 21 and an offset of 200, a body tile
            // at 300 lands at 181.
            bounds.translate(0, item->item->isAllDay || item->isSpanned || y < H + A ? H : H + A - probe.scrollOffset);
            raiseTap(publicObjectsFor({*item->item}, m_pager.dataSource()), at ? at->value : QDateTime(), element,
                     tapGlobal, position, bounds);
        }
    } else if (m_page->selectedDate() && at && slotTouchesRange(at->value)) {
        raiseTap({}, at->value, element, tapGlobal, position, std::nullopt);
    }
    return item;
}

// The common start for month and timeline pages. An empty result means that the pointer was dealt
// with or ignored: in the header, exactly on the line y == H, or beside the columns if the caller
// asks for that. The pager takes the focus only when the body is reached.
std::optional<PageInteraction::BodyPointer> PageInteraction::reachBody(Pointer kind, const QPointF &position,
                                                                      const QPointF &global,
                                                                      bool beyondColumnsIgnored)
{
    if (m_pager.config().hideHeaderPopup)
        m_pager.config().hideHeaderPopup();
    BodyPointer body{probe(), position.x(), position.y(), 0};
    body.H = body.probe.headerHeight();
    const bool rtl = body.probe.rightToLeft();
    if (beyondColumnsIgnored && ((!rtl && body.x < 0) || (rtl && body.x > body.probe.width())))
        return std::nullopt;
    if (body.y < body.H) {
        if (kind == Pointer::tap)
            handleViewHeaderTap(position, global);
        return std::nullopt;
    }
    if (body.y == body.H)
        return std::nullopt;
    m_pager.focusPager();
    return body;
}

std::optional<PlacedItem> PageInteraction::handleMonthPagePointer(Pointer kind, const QPointF &position,
                                                                  const QPointF &global)
{
    const std::optional<BodyPointer> body = reachBody(kind, position, global, true);
    if (!body)
        return std::nullopt;
    const auto &[probe, x, y, H] = *body;
    CalendarPager *pager = m_pager.pager();
    std::optional<PlacedItem> item;
    // Tiles can be hit only off mobile platforms and with appointments displayed in the cells;
    // otherwise the pointer counts for the day cell.
    if (!m_pager.config().isMobilePlatform
        && m_pager.config().monthSettings.appointmentDisplayMode == MonthAppointmentDisplayMode::appointment)
        item = probe.itemAt(QPointF(x, y - H));
    // A hit of either kind, an item or the region for more, leaves the selected date alone.
    if (!item)
        selectCellAt(x, y - H, 0);
    else
        m_page->flipSelectionRepaint();
    pager->publishSelectedDate(m_page->selectedDate());
    m_layer->update();
    const std::optional<PositionDate> at = probe.dateTimeAt(x, y - H);
    if (!at)
        return std::nullopt;
    const CalendarPagerConfig &config = pager->config();
    // The limits bar empty cells only; a tile on a day outside them is still returned and
    // reported.
    if (!item && !isDateWithinRange(config.minDate, config.maxDate, at->value))
        return std::nullopt;
    if (kind == Pointer::press)
        return item;
    // The cell and the region for more both report the items of that day, but the region adds its
    // tile's rectangle. A real item reports only itself.
    if (!item) {
        raiseTap(itemsForTappedDate(at->value), at->value, CalendarElement::calendarCell, global, position,
                 std::nullopt);
    } else if (!item->item) {
        raiseTap(itemsForTappedDate(at->value), at->value, CalendarElement::moreAppointmentRegion, global, position,
                 item->tile->rect.translated(0, H));
    } else {
        raiseTap(publicObjectsFor({*item->item}, m_pager.dataSource()), at->value, CalendarElement::appointment,
                 global, position, item->tile->rect.translated(0, H));
    }
    return item;
}

std::optional<PlacedItem> PageInteraction::handleTimelinePagePointer(Pointer kind, const QPointF &position,
                                                                     const QPointF &global)
{
    const std::optional<BodyPointer> body = reachBody(kind, position, global, false);
    if (!body)
        return std::nullopt;
    const auto &[probe, x, y, H] = *body;
    CalendarPager *pager = m_pager.pager();
    const std::optional<QDateTime> fetched = pager->stateContents().selectedDate;
    const double d = y - H;
    const double R = probe.geometry.timeRulerHeight;
    // The ruler between header and body takes neither press nor tap.
    if (d < R)
        return std::nullopt;
    const double contentX = probe.rightToLeft() ? probe.maxScrollExtent - probe.scrollOffset + x
                                                : probe.scrollOffset + x;
    std::optional<PlacedItem> item = probe.itemAt(QPointF(contentX, d - R));
    if (item && !item->item)
        item.reset();
    if (!item) {
        selectCellAt(x, d - R, R);
    } else {
        // An item replaces the selected slot. Unlike the day-like handler, this one stores it as
        // the page's selected item.
        if (fetched)
            m_page->setSelectedDate(std::nullopt);
        m_page->setSelectedItem(*item->item);
        m_page->flipSelectionRepaint();
    }
    pager->publishSelectedDate(m_page->selectedDate());
    m_layer->update();
    if (kind == Pointer::press)
        return item;
    const std::optional<PositionDate> at = probe.dateTimeAt(x, d);
    // Without a date the item is still returned, but no tap is raised.
    if (!at)
        return item;
    if (item)
        raiseTap(publicObjectsFor({*item->item}, m_pager.dataSource()), at->value, CalendarElement::appointment,
                 global, position, std::nullopt);
    else if (slotTouchesRange(at->value))
        raiseTap({}, at->value, CalendarElement::calendarCell, global, position, std::nullopt);
    return item;
}

// Resizing.

bool PageInteraction::offersResize() const
{
    // Relies on the stored cursor kind, so a hover that shows a resize cursor must come before
    // startResize.
    return m_pager.config().allowResize && (isVerticalKind(m_cursor) || isHorizontalKind(m_cursor));
}

// Works out, in page coordinates, how near the dragged edge may come to the opposite one, so that
// the item keeps a visible size. It reads placedItem, allDay and m_cursor, which must be set
// first, and has to run again after a scroll because the tile has then moved on the screen.
void PageInteraction::computeResizeLimit(const PageProbe &probe)
{
    if (!m_resize.placedItem || !m_resize.placedItem->tile) {
        m_resizeLimit.reset();
        return;
    }
    const QRectF tile = m_resize.placedItem->tile->rect;
    const bool endEdge = m_cursor == QLatin1String("resizeRight") || m_cursor == QLatin1String("resizeDown");
    const CalendarView view = probe.view();
    const double S = probe.slotSize();
    // A quarter of a slot, or half of one in the timeline month, but at least 20 pixels: slots of
    // 60 give 20, slots of 120 give 30. Half the tile is used instead when that is smaller, so a
    // small tile can still be resized.
    const double m = std::max(20.0, view == CalendarView::timelineMonth ? S / 2 : S / 4);
    if (view == CalendarView::month) {
        // On a page 700 wide a column is 100 and its half 50, so the right edge of a tile two
        // columns wide that starts at 100 stops at 150.
        const double half = std::min(tile.width() / 2, probe.width() / 7 / 2);
        m_resizeLimit = endEdge ? tile.left() + half : tile.right() - half;
    } else if (isTimelineView(view)) {
        const double half = std::min(tile.width() / 2, m);
        // Turns a content x back into a page x. With an extent of 1000 and an offset of 200,
        // content 850 gives 50 from right to left.
        const auto screen = [&](double edge) {
            return probe.rightToLeft() ? probe.scrollOffset - probe.maxScrollExtent + edge : edge - probe.scrollOffset;
        };
        m_resizeLimit = endEdge ? screen(tile.left()) + half : screen(tile.right()) - half;
    } else if (m_resize.allDay) {
        const double c = probe.width() / std::max<qsizetype>(1, probe.dates().size());
        // Either edge keeps at least the bar's first (last) day column.
        m_resizeLimit = endEdge ? tile.left() + std::min(c, tile.width()) : tile.right() - std::min(c, tile.width());
    } else {
        const double half = std::min(tile.height() / 2, m);
        const double A = probe.allDayHeight();
        const double H = probe.headerHeight();
        // A tile from 600 to 660 with an offset of 400, A at 20, H at 60 and a half of 20 lets its
        // bottom edge go up to 300 and no further.
        m_resizeLimit = endEdge ? tile.top() - probe.scrollOffset + A + H + half
                                : tile.bottom() - probe.scrollOffset + A + H - half;
    }
}

// Finds the tile whose edge is held, fills the resize record and shows the preview. A cursor kind
// that does not fit the view, or a lookup that finds nothing, ends it without a preview.
void PageInteraction::startResize(const QPointF &position)
{
    if (!m_page || !offersResize())
        return;
    const PageProbe probe = this->probe();
    const CalendarView view = probe.view();
    const double x = position.x();
    const double y = position.y();
    const double H = probe.headerHeight();
    std::optional<PlacedItem> found;
    double paintedY = y;
    double paintedX = x;
    const bool rtl = probe.rightToLeft();
    if (isVerticalKind(m_cursor)) {
        if (!isDayLikeView(view))
            return;
        // Looks 10 pixels inward, down from the top edge and up from the bottom one, so that the
        // hit is the tile itself and not its neighbour.
        const double contentY = y - H - probe.allDayHeight() + probe.scrollOffset
                              + (m_cursor == QLatin1String("resizeUp") ? 10 : -10);
        found = probe.itemAt(QPointF(x, contentY));
        m_resize.allDay = false;
        if (!found || !found->item)
            return;
        paintedX = found->tile->rect.left();
    } else {
        const double probeX = m_cursor == QLatin1String("resizeLeft") ? x + 10 : x - 10;
        if (isDayLikeView(view)) {
            if ((!rtl && x < 0) || (rtl && x > probe.width()))
                return;
            found = probe.allDayItemAt(QPointF(probeX, y - H));
            if (!found)
                return;
            m_resize.allDay = true;
            // For a horizontal edge the preview stays at the tile's own top, in page coordinates,
            // whatever the height of the pointer.
            paintedY = found->tile->rect.top() + H;
        } else if (isTimelineView(view)) {
            const double contentX = (rtl ? probe.maxScrollExtent - probe.scrollOffset + x : probe.scrollOffset + x)
                                  + (m_cursor == QLatin1String("resizeLeft") ? 10 : -10);
            found = probe.itemAt(QPointF(contentX, y - probe.bodyTop()));
            m_resize.allDay = false;
            if (!found || !found->item)
                return;
            paintedY = found->tile->rect.top() + probe.bodyTop();
        } else if (view == CalendarView::month) {
            m_resize.monthRowCount = 0;
            found = probe.itemAt(QPointF(probeX, y - H));
            m_resize.allDay = false;
            if (!found || !found->item)
                return;
            paintedY = found->tile->rect.top() + H;
        } else {
            return;
        }
    }
    // The resize keeps its own copy for later moves. computeResizeLimit reads it together with
    // allDay, so it has to follow both.
    m_resize.placedItem = copyPlacedItem(*found);
    computeResizeLimit(probe);
    m_resize.scrollPosition.reset();
    const CalendarItem &item = *found->item;
    // From right to left the right edge is the start; comparing with rtl turns the horizontal
    // kinds round.
    const bool startEdge = m_cursor == QLatin1String("resizeUp")
                        || (isHorizontalKind(m_cursor) && (m_cursor == QLatin1String("resizeLeft")) != rtl);
    m_resize.resizingTime = startEdge ? item.actualStartTime : item.actualEndTime;
    m_resize.firstVisibleDate = probe.dates().isEmpty() ? QDate() : probe.dates().first().date();
    m_resizePointer = QPointF(paintedX, paintedY);
    // Setting the position notifies the painters, which read the other fields, so those are filled
    // in before.
    m_resize.position.set(QPointF(paintedX, paintedY));
    if (m_pager.config().onResizeStart)
        m_pager.config().onResizeStart(ResizeStartInfo{m_pager.dropRecordFor(item)});
}

// Works out the time kept in the record while the edge moves; endResize calculates the final time
// by itself. x and y are page coordinates that the callers have already held to the limit.
void PageInteraction::updateResizingTime(const PageProbe &probe, double x, double y)
{
    if (!m_resize.placedItem || !m_resize.placedItem->item)
        return;
    const CalendarItem &item = *m_resize.placedItem->item;
    const double S = probe.slotSize();
    const int N = probe.slotsPerDay();
    const PageGeometry page = probe.positionGeometry();
    if (isTimelineView(probe.view())) {
        // Keeps the lookup on the page, and on the content when the days are narrower than the
        // page: slots of 40, 24 a day and one day make 960 pixels, so on a page of 1200 the edge
        // counts as 960 at most.
        double limited = std::clamp(x, 0.0, std::max(0.0, probe.width() - 1));
        const double content = S * N * probe.dates().size();
        if (content < probe.width())
            limited = std::min(limited, content);
        const std::optional<PositionDate> at = probe.dateTimeAt(limited, y, 0);
        if (!at)
            return;
        if (probe.view() == CalendarView::timelineMonth) {
            m_resize.resizingTime = QDateTime(at->value.date(), QTime(0, 0));
            return;
        }
        const QDateTime time = timeAtAxisPosition(at->value.date(), &page, true, limited, S, probe.minutesPerSlot());
        // The column lookup supplies the day, the axis only the clock time.
        m_resize.resizingTime = QDateTime(at->value.date(), time.time());
        return;
    }
    double yy = std::min(y, probe.height() - 1);
    const double H = probe.headerHeight();
    const double A = probe.allDayHeight();
    if (S * N < probe.height())
        yy = std::min(yy, S * N);
    // A position above the body counts as the top of the axis.
    const double along = std::max(0.0, yy - H - A);
    m_resize.resizingTime =
        timeAtAxisPosition(item.actualStartTime.date(), &page, false, along, S, probe.minutesPerSlot());
}

// Along a time axis each move runs in this order: limit, automatic scroll, time, painted position.
// The position comes last because its notification repaints the preview with the values set
// before. The limit is computed anew because a scroll may have moved the tile since the last move.
void PageInteraction::updateResize(const QPointF &position)
{
    if (!m_page || !m_resize.placedItem || !m_resize.placedItem->tile)
        return;
    const PageProbe probe = this->probe();
    const QRectF tile = m_resize.placedItem->tile->rect;
    const double x = position.x();
    const double y = position.y();
    const bool endEdge = m_cursor == QLatin1String("resizeRight") || m_cursor == QLatin1String("resizeDown");
    computeResizeLimit(probe);
    // Without a limit the far-away value keeps std::max and std::min from changing the coordinate.
    const double limit = m_resizeLimit.value_or(endEdge ? -1e9 : 1e9);
    if (isVerticalKind(m_cursor)) {
        const double limited = endEdge ? std::max(y, limit) : std::min(y, limit);
        // Stored before the scroll check, since the timer's callback reads m_resizePointer later
        // and not the value passed here.
        m_resizePointer = QPointF(tile.left(), limited);
        autoScrollForVerticalResize(probe, limited);
        m_resize.scrollPosition.reset();
        updateResizingTime(probe, tile.left(), limited);
        m_resize.position.set(QPointF(tile.left(), limited));
        return;
    }
    const double paintedY = m_resize.position.value().value_or(QPointF()).y();
    const double limited = endEdge ? std::max(x, limit) : std::min(x, limit);
    if (isTimelineView(probe.view())) {
        m_resizePointer = QPointF(limited, paintedY);
        autoScrollForHorizontalResize(probe, limited);
        updateResizingTime(probe, limited, paintedY);
        m_resize.position.set(QPointF(limited, paintedY));
        return;
    }
    if (isDayLikeView(probe.view())) {
        // An all-day edge moves by whole days, so only the date below it counts. The lookup is
        // clamped to the page, while the painted edge is not.
        const double clamped = std::clamp(limited, 0.0, std::max(0.0, probe.width() - 1));
        if (const std::optional<PositionDate> at = probe.dateTimeAt(clamped, paintedY))
            m_resize.resizingTime = QDateTime(at->value.date(), QTime(0, 0));
        m_resizePointer = QPointF(limited, paintedY);
        m_resize.position.set(QPointF(limited, paintedY));
        return;
    }
    // Month.
    const double H = probe.headerHeight();
    // The grid has six rows. On a page 640 high with a header of 40 a row takes 100 pixels, so a
    // tile at 220 is in row 2 and a pointer at y = 470 in row 4.
    const double cellHeight = (probe.height() - H) / 6;
    if (!(cellHeight > 0))
        return;
    const double inGrid = std::clamp(y - H, 0.0, std::max(0.0, probe.height() - H - 1));
    double u = std::clamp(x, 0.0, std::max(0.0, probe.width() - 1));
    const int itemRow = int(tile.top() / cellHeight);
    const int pointerRow = int(inGrid / cellHeight);
    const bool rtl = probe.rightToLeft();
    const bool rightEdge = m_cursor == QLatin1String("resizeRight");
    // The right edge is the start only from right to left, the left edge only from left to right.
    const bool startEdge = rightEdge == rtl;
    int workingRow = pointerRow;
    const bool backPastLimit = pointerRow == itemRow && (rightEdge ? u < limit : u > limit);
    // The start cannot go to a later row, nor the end to an earlier one; the edge then rests at
    // the limit in the item's own row.
    if (backPastLimit || (startEdge && pointerRow > itemRow) || (!startEdge && pointerRow < itemRow)) {
        u = limit;
        workingRow = itemRow;
    }
    const int rowCount = std::abs(itemRow - workingRow);
    double painted = paintedY;
    // Only the change in rows is added, because `painted` begins at the last painted place. With
    // rows of 100, going from row 2 to row 4 adds 200, and coming back to row 3 takes off 100.
    if (workingRow != itemRow && rowCount != m_resize.monthRowCount) {
        const int grown = rowCount - m_resize.monthRowCount;
        const double direction = workingRow > itemRow ? 1 : -1;
        painted += direction * grown * cellHeight;
        m_resize.monthRowCount = rowCount;
        m_resize.monthCellHeight = cellHeight;
    } else if (workingRow == itemRow && rowCount == 0) {
        m_resize.monthRowCount = 0;
        m_resize.monthCellHeight = cellHeight;
        // Back in its own row the edge takes the tile's top afresh, not the sum of the earlier
        // steps.
        painted = tile.top() + H;
    }
    if (const std::optional<PositionDate> at = probe.dateTimeAt(x, y - H))
        m_resize.resizingTime = QDateTime(at->value.date(), QTime(0, 0));
    m_resizePointer = QPointF(u, painted);
    m_resize.position.set(QPointF(u, painted));
}

// Starts one delayed scroll when the edge reaches the top or bottom and there is something left to
// scroll. While the slot is occupied, further moves do not restart the wait; they only change the
// m_resizePointer that the callback will read.
void PageInteraction::autoScrollForVerticalResize(const PageProbe &probe, double y)
{
    if (!isResizing() || !m_page || !m_page->scrollController())
        return;
    const double H = probe.headerHeight();
    const double A = probe.allDayHeight();
    const bool top = y <= H + A && probe.scrollOffset != 0;
    const bool bottom = y >= probe.height() && probe.scrollOffset != probe.maxScrollExtent;
    if (!(top || bottom) || !m_timer.isEmpty())
        return;
    const bool down = bottom;
    QPointer<PageInteraction> self(this);
    m_timer.start(200, false, [self, down] {
        if (!self)
            return;
        const PageProbe now = self->probe();
        const double currentY = self->m_resizePointer.y();
        // The edge may have left the border during the 200 milliseconds, so the condition is
        // tested again. Cancelling empties the slot, without which no later scroll could start.
        const bool holds = down ? currentY >= now.height() && now.scrollOffset != now.maxScrollExtent
                                : currentY <= now.headerHeight() + now.allDayHeight() && now.scrollOffset != 0;
        if (holds)
            self->verticalResizeStep(down);
        else
            self->m_timer.cancel();
    });
}

// Scrolls by one slot in 100 milliseconds and calls itself from the continuation while the edge
// stays at the border, so the wait applies to the first step only. The slot is not emptied between
// steps, which keeps a second chain from starting beside this one.
void PageInteraction::verticalResizeStep(bool down)
{
    if (!m_page || !m_page->scrollController())
        return m_timer.cancel();
    const PageProbe probe = this->probe();
    const double offset = probe.scrollOffset;
    const double target = probe.oneSlotOn(down);
    m_resize.scrollPosition = target;
    // An equal value would not notify, so the shift of 0.1 makes the painter take up the new
    // scrollPosition at once.
    m_resize.position.set(QPointF(m_resizePointer.x(), m_resizePointer.y() - 0.1));
    QPointer<PageInteraction> self(this);
    m_timer.runStep(
        offset, target, 100, axisJumpOf(m_page),
        [self, down] {
            // The step's scroll has ended; the resize may have ended meanwhile.
            if (!self)
                return;
            if (!self->isResizing())
                return self->m_timer.cancel();
            const PageProbe now = self->probe();
            // The tile has moved on the screen, so the limit from before the step no longer fits.
            self->computeResizeLimit(now);
            double y = self->m_resizePointer.y();
            if (self->m_resizeLimit)
                y = down ? std::max(y, *self->m_resizeLimit) : std::min(y, *self->m_resizeLimit);
            self->updateResizingTime(now, self->m_resizePointer.x(), y);
            self->m_resize.position.set(QPointF(self->m_resizePointer.x(), y));
            const bool holds = down ? y >= now.height() && now.scrollOffset != now.maxScrollExtent
                                    : y <= now.headerHeight() + now.allDayHeight() && now.scrollOffset != 0;
            if (holds)
                self->verticalResizeStep(down);
            else
                self->m_timer.cancel();
        });
}

void PageInteraction::autoScrollForHorizontalResize(const PageProbe &probe, double x)
{
    if (!isResizing() || !m_page || !m_page->scrollController())
        return;
    const bool rtl = probe.rightToLeft();
    // From right to left the borders swap roles: the left one scrolls towards the maximum, the
    // right one back towards 0.
    const bool canBack = rtl ? probe.scrollOffset != probe.maxScrollExtent : probe.scrollOffset != 0;
    const bool canOn = rtl ? probe.scrollOffset != 0 : probe.scrollOffset != probe.maxScrollExtent;
    const bool left = x <= 0 && canBack;
    // The right border answers 6 pixels early, on a page 800 wide from x = 794; the left one
    // answers at 0.
    const bool right = x + 6 >= probe.width() && canOn;
    if (!(left || right) || !m_timer.isEmpty())
        return;
    QPointer<PageInteraction> self(this);
    m_timer.start(200, false, [self, right] {
        if (self)
            self->horizontalResizeStep(right);
    });
}

// Tests the border itself before it scrolls, so the timer's callback can call it without a check
// of its own.
void PageInteraction::horizontalResizeStep(bool right)
{
    if (!m_page || !m_page->scrollController())
        return m_timer.cancel();
    const PageProbe probe = this->probe();
    const bool rtl = probe.rightToLeft();
    const auto holds = [](const PageProbe &p, double x, bool toRight) {
        const bool r = p.rightToLeft();
        if (toRight)
            return x + 6 >= p.width() && (r ? p.scrollOffset != 0 : p.scrollOffset != p.maxScrollExtent);
        return x <= 0 && (r ? p.scrollOffset != p.maxScrollExtent : p.scrollOffset != 0);
    };
    if (!holds(probe, m_resizePointer.x(), right))
        return m_timer.cancel();
    const double offset = probe.scrollOffset;
    // The right border scrolls on from left to right but back from right to left, and the left
    // border does the opposite.
    const double target = probe.oneSlotOn(right != rtl);
    m_resize.scrollPosition = target;
    m_resize.position.set(QPointF(m_resizePointer.x() + (right ? 0.1 : -0.1), m_resizePointer.y()));
    QPointer<PageInteraction> self(this);
    m_timer.runStep(
        offset, target, 100, axisJumpOf(m_page),
        [self, right, holds] {
            if (!self)
                return;
            if (!self->isResizing())
                return self->m_timer.cancel();
            const PageProbe now = self->probe();
            self->computeResizeLimit(now);
            double x = self->m_resizePointer.x();
            // The border that scrolls and the edge being dragged are separate: a right edge can be
            // pulled to the left border, and the limit depends on the edge.
            const bool endEdge = self->m_cursor == QLatin1String("resizeRight");
            if (self->m_resizeLimit)
                x = endEdge ? std::max(x, *self->m_resizeLimit) : std::min(x, *self->m_resizeLimit);
            self->updateResizingTime(now, x, self->m_resizePointer.y());
            self->m_resize.position.set(QPointF(x, self->m_resizePointer.y()));
            if (holds(now, x, right))
                self->horizontalResizeStep(right);
            else
                self->m_timer.cancel();
        });
}

// Turns the painted position into a new start or end and hands both times to commitResize. Using
// the painted position and not the raw pointer makes the limits applied during the move hold for
// the result as well.
void PageInteraction::endResize()
{
    if (!m_page)
        return;
    if (!m_resize.placedItem || !m_resize.placedItem->item) {
        m_resize.position.set(std::nullopt);
        return;
    }
    // Stops a waiting or running scroll before the geometry is read, so the offset does not move
    // on behind the result.
    m_timer.cancel();
    const PageProbe probe = this->probe();
    const CalendarItem item = *m_resize.placedItem->item;
    const QPointF painted = m_resize.position.value().value_or(m_resizePointer);
    const double S = probe.slotSize();
    const int N = probe.slotsPerDay();
    const CalendarView view = probe.view();
    if (isVerticalKind(m_cursor)) {
        const double y = std::min(painted.y(), probe.height() - 1);
        double content = y - probe.headerHeight() - probe.allDayHeight() + probe.scrollOffset;
        if (S * N < probe.height())
            content = std::min(content, S * N);
        // `content` already includes the scroll offset, so no page is passed; with one the offset
        // would count twice.
        const QDateTime time = timeAtAxisPosition(item.actualStartTime.date(), nullptr, false, std::max(0.0, content),
                                                  S, probe.minutesPerSlot());
        // The view may show only a part of the item. The edge that is not dragged must then come
        // from the exact times, or the item would be cut down to its visible part.
        const bool cut = isItemCutOff(probe.dates(), item, view);
        QDateTime start = cut ? item.exactStartTime : item.actualStartTime;
        QDateTime end = cut ? item.exactEndTime : item.actualEndTime;
        if (m_cursor == QLatin1String("resizeUp"))
            start = time;
        else
            end = time;
        commitResize(start, end, false);
        return;
    }
    double x = painted.x();
    double y = painted.y();
    const double W = probe.width();
    if (view == CalendarView::month) {
        x = probe.rightToLeft() ? std::min(W, x) : std::max(0.0, x);
        y = painted.y() - probe.headerHeight();
    } else {
        x = std::clamp(x, 0.0, std::max(0.0, W - 1));
        if (isTimelineView(view) && S * N * probe.dates().size() < W)
            x = std::min(x, S * N * probe.dates().size());
    }
    const std::optional<PositionDate> at = probe.dateTimeAt(x, y);
    // With no date under the edge the resize ends without a change and without onResizeEnd.
    if (!at) {
        resetResize();
        return;
    }
    QDateTime date = QDateTime(at->value.date(), QTime(0, 0));
    const bool dateOnly = view == CalendarView::month || view == CalendarView::timelineMonth;
    if (!m_resize.allDay && !dateOnly && isTimelineView(view)) {
        // Here the page is passed, because x is still a page coordinate and needs the offset.
        const PageGeometry page = probe.positionGeometry();
        date = QDateTime(at->value.date(),
                         timeAtAxisPosition(at->value.date(), &page, true, x, S, probe.minutesPerSlot()).time());
    }
    const bool rtl = probe.rightToLeft();
    const bool endEdge = m_cursor == (rtl ? QLatin1String("resizeLeft") : QLatin1String("resizeRight"));
    QDateTime start = item.actualStartTime;
    QDateTime end = item.actualEndTime;
    if (isItemCutOff(probe.dates(), item, view)) {
        start = item.exactStartTime;
        end = item.exactEndTime;
    }
    // A date-only view moves the day and keeps the clock time: an item from 14:00 to 15:00 on the
    // 5th, pulled by its end to the 8th, ends on the 8th at 15:00.
    if (endEdge)
        end = dateOnly ? QDateTime(date.date(), end.time()) : date;
    else
        start = dateOnly ? QDateTime(date.date(), start.time()) : date;
    commitResize(start, end, dateOnly);
}

// Checks the limits, writes the changed item and reports it. The check and the stored times use
// the result of fromCalendarZone, whereas onResizeEnd gets start and end as they were passed in.
void PageInteraction::commitResize(QDateTime start, QDateTime end, bool dateOnly)
{
    const CalendarItem item = *m_resize.placedItem->item;
    const CalendarPagerConfig &config = m_pager.pager()->config();
    const QDateTime localStart = m_pager.fromCalendarZone(start);
    const QDateTime localEnd = m_pager.fromCalendarZone(end);
    const bool restricted =
        isDropRestricted(localStart, localEnd, dateOnly, config.minDate, config.maxDate, probe().minutesPerSlot());
    // A refused resize leaves the data source alone but still reports, with the item's exact old
    // times, so a handler that saw the start also sees an end.
    if (restricted) {
        if (m_pager.config().onResizeEnd)
            m_pager.config().onResizeEnd(
                ResizeEndInfo{m_pager.dropRecordFor(item), item.exactStartTime, item.exactEndTime});
    } else {
        CalendarItem changed = item;
        changed.startTime = localStart;
        changed.endTime = localEnd;
        // An item with a recurrence id is written without a rule, so it does not repeat on its
        // own.
        if (changed.recurrenceId)
            changed.recurrenceRule.reset();
        m_pager.replaceInDataSource(item.data, changed);
        if (m_pager.config().onResizeEnd)
            m_pager.config().onResizeEnd(ResizeEndInfo{m_pager.dropRecordFor(changed), start, end});
    }
    resetResize();
}

// Clears the record through afterFrame, so the preview remains in place until then. The guarded
// pointer covers a page interaction destroyed in between.
void PageInteraction::resetResize()
{
    QPointer<PageInteraction> self(this);
    m_pager.afterFrame([self] {
        if (!self)
            return;
        self->m_resize.allDay = false;
        self->m_resize.scrollPosition.reset();
        self->m_resize.monthRowCount = 0;
        self->m_resize.monthCellHeight.reset();
        self->m_resize.placedItem.reset();
        self->m_resize.color = QColor(0, 0, 0, 0);
        self->m_resizeLimit.reset();
        // Comes last because it notifies: listeners then find the record already emptied.
        self->m_resize.position.set(std::nullopt);
    });
}

} // namespace quorin::calendar_engine
