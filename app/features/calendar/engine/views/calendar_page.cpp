/*
 * Holds the state of one calendar page and hands it to a content object that lays out, paints and
 * answers hit tests. A change of dates, items or selection is stored and goes through relayout,
 * which first brings the scroll range up to date, then passes the content a new geometry snapshot
 * and asks for a repaint. Scrolling runs through a controller tied to the group given to the
 * constructor, and its callback leads back to relayout. Geometry is in unzoomed pixels; zoom is
 * applied when painting and removed from pointer positions. The dates must be set before a time
 * can be scrolled to.
 */
#include "app/features/calendar/engine/views/calendar_page.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/features/calendar/engine/views/page_accessible.h"
#include "app/features/calendar/engine/views/view_page_content.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

int intervalMinutes(const TimeSlotSettings &settings) { return minutesPerSlot(int(settings.timeInterval.count())); }

// What a page draws does not change between the two (the screens' delegates are taken to
// draw alike while they stay given).
bool sameLook(const CalendarPageConfig &a, const CalendarPageConfig &b)
{
    // Painters count by being given or not, so replacing one with another does not by itself raise
    // the version the content sees.
    return a.view == b.view && a.timeSlots == b.timeSlots && a.viewHeaderHeightSetting == b.viewHeaderHeightSetting &&
           a.showViewHeader == b.showViewHeader && a.rightToLeft == b.rightToLeft && a.locale == b.locale &&
           a.theme == b.theme && a.theme.brightness == b.theme.brightness && a.monthDayFormat == b.monthDayFormat &&
           a.cellBorderColor == b.cellBorderColor && a.todayHighlightColor == b.todayHighlightColor &&
           a.monthSettings == b.monthSettings && a.minDate == b.minDate && a.maxDate == b.maxDate &&
           a.isMobilePlatform == b.isMobilePlatform && a.dataSource == b.dataSource &&
           bool(a.monthCellPainter) == bool(b.monthCellPainter) && bool(a.itemTilePainter) == bool(b.itemTilePainter) &&
           bool(a.moreItemsPainter) == bool(b.moreItemsPainter) && bool(a.sortFacts) == bool(b.sortFacts);
}

std::unique_ptr<CalendarPageContent> makeContent(const CalendarPageConfig &config)
{
    if (config.contentFactory)
        return config.contentFactory();
    return std::make_unique<ViewPageContent>();
}

} // namespace

double timeLabelWidthOf(CalendarView view, double rulerSizeSetting)
{
    if (view == CalendarView::month || view == CalendarView::timelineMonth || view == CalendarView::schedule)
        return 0;
    // A setting of -1 means unset; another value, 0 included, is taken as it is. In timelines
    // pageGeometry uses the result as the ruler's height.
    if (rulerSizeSetting != -1)
        return rulerSizeSetting;
    return isTimelineView(view) ? 30 : 50;
}

int slotsPerDayOf(CalendarView view, const TimeSlotSettings &settings)
{
    if (view == CalendarView::timelineMonth)
        return 1;
    // With 30 minutes to a slot this gives 48. The timeline month returns 1 above because its slot
    // is a whole day.
    return 1440 / intervalMinutes(settings);
}

CalendarPageWidget::CalendarPageWidget(const CalendarPageConfig &config, std::shared_ptr<LinkedScrollGroup> scrollGroup,
                                       bool allDayExpanded, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
    , m_group(std::move(scrollGroup))
    , m_allDayExpanded(allDayExpanded)
    , m_expansion(allDayExpanded ? 1 : 0)
{
    m_content = makeContent(m_config);
    m_monthCells.setDataSource(m_config.dataSource);
    if (m_config.view != CalendarView::month)
        ensureScrollController();
    installPageAccessibility();
    m_minuteTick = new QTimer(this);
    m_minuteTick->setObjectName(QStringLiteral("minuteTick"));
    // Fires once and is armed again after each timeout, since the wait is worked out anew from the
    // clock and delays do not add up.
    m_minuteTick->setSingleShot(true);
    connect(m_minuteTick, &QTimer::timeout, this, guarded("calendar page timeout", [this] {
        moveClock();
        scheduleMinuteTick();
    }));
    scheduleMinuteTick();
    m_expandAnimation = new QVariantAnimation(this);
    m_expandAnimation->setDuration(100);
    // The control points (0.42, 0) and (1, 1) make the panel start slowly and reach its end
    // without slowing down.
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    m_expandAnimation->setEasingCurve(easeIn);
    connect(m_expandAnimation, &QVariantAnimation::valueChanged, this, guarded("calendar page valueChanged", [this](const QVariant &value) {
        m_expansion = value.toDouble();
        relayout();
        if (onAllDayExpansionChanged)
            onAllDayExpansionChanged();
    }));
    // The last step of the animation is laid out while it still runs, which hides the +N
    // markers: the rest lays out again.
    connect(m_expandAnimation, &QVariantAnimation::finished, this,
            guarded("calendar page finished", [this] { relayout(); }));
}

CalendarPageWidget::~CalendarPageWidget() = default;

void CalendarPageWidget::ensureScrollController()
{
    // Made once and kept through later view changes. A page that went from week to month still has
    // its controller, which is why other methods test the view as well as this pointer.
    if (m_scroll)
        return;
    m_scroll = std::make_unique<LinkedScrollController>(m_group);
    m_scroll->onScroll = [this] {
        // Scrolled by the person or the pager: what was asked for before no longer holds.
        if (!m_movingAxis)
            m_wantedTime.reset();
        relayout();
    };
}

bool CalendarPageWidget::setConfig(const CalendarPageConfig &config)
{
    const CalendarView oldView = m_config.view;
    const CalendarView view = config.view;
    const CalendarPageConfig old = std::exchange(m_config, config);
    m_monthCells.setDataSource(m_config.dataSource);
    if (view != CalendarView::month)
        ensureScrollController();
    // Content and selected item belong to the view they were made for. While the view stays the
    // same, the content is kept and just laid out again.
    if (view != oldView) {
        m_selectedItem.reset();
        m_content = makeContent(m_config);
    }
    // Raised before relayout, so the geometry built there already carries the new number.
    if (!(sameLook(old, m_config)))
        ++m_configVersion;
    relayout();
    // Into the time axis from a view without one, or between timelines and day columns.
    const bool fromFlat = oldView == CalendarView::month || oldView == CalendarView::schedule;
    const bool timelineChanged = isTimelineView(view) != isTimelineView(oldView);
    // Tells the caller whether the time axis is a new one: true from month to week or from day
    // columns to a timeline, false from day to week, and false on the way into month.
    return view != CalendarView::month && view != oldView && (fromFlat || timelineChanged);
}

void CalendarPageWidget::setDates(const QList<QDateTime> &dates)
{
    if (dates == m_dates)
        return;
    m_dates = dates;
    if (m_config.view == CalendarView::month)
        m_monthCells.setVisibleDates(dates);
    relayout();
}

void CalendarPageWidget::setItems(const std::optional<QList<CalendarItem>> &items)
{
    // An absent list reaches the month cells as absent, while pageGeometry turns it into an empty
    // one.
    m_items = items;
    if (m_config.view == CalendarView::month)
        m_monthCells.setItems(items);
    relayout();
}

void CalendarPageWidget::setAllDayContentHeight(double height)
{
    if (height == m_allDayContentHeight)
        return;
    m_allDayContentHeight = height;
    relayout();
}

void CalendarPageWidget::setAllDayPlacements(const QList<ItemPlacement> &placements)
{
    m_allDayPlacements = placements;
    relayout();
}

void CalendarPageWidget::setCurrentPageDates(const QList<QDateTime> &dates)
{
    if (dates == m_currentPageDates)
        return;
    m_currentPageDates = dates;
    relayout();
}

void CalendarPageWidget::setSwipeOffset(double offset)
{
    if (offset == m_swipeOffset)
        return;
    m_swipeOffset = offset;
    relayout();
}

void CalendarPageWidget::setHover(const std::optional<QString> &tileKey, const std::optional<QPointF> &header,
                                  const std::optional<QPointF> &allDay)
{
    if (tileKey == m_hoverKey && header == m_headerHover && allDay == m_allDayHover)
        return;
    m_hoverKey = tileKey;
    m_headerHover = header;
    m_allDayHover = allDay;
    relayout();
}

QDateTime CalendarPageWidget::now() const
{
    const QDateTime t = m_config.clock ? m_config.clock() : QDateTime::currentDateTime();
    // Seconds are cut off, so readings within the same minute are equal.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

void CalendarPageWidget::moveClock()
{
    // The content answers in one of three ways: no value repaints the whole page, an empty area
    // means nothing moved, and another area is repainted alone. No layout runs here.
    const std::optional<QRectF> area = m_content->moveClock(pageGeometry());
    if (!area) {
        update();
        return;
    }
    if (area->isEmpty())
        return;
    const double z = zoom();
    // The area is scaled to widget pixels and grown by one on each side, so rounding at a
    // fractional zoom does not leave a trace of the old line.
    update(QRectF(area->topLeft() * z, area->size() * z).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void CalendarPageWidget::scheduleMinuteTick()
{
    // The current-time line moves with each new minute of the clock.
    const QTime time = QTime::currentTime();
    // At 42.3 seconds past the minute this waits 60000 - 42300 + 5 = 17705 ms. The extra 5 aim
    // just past the change, as a tick before it would still read the old minute.
    m_minuteTick->start(std::max(1, 60'000 - (time.second() * 1000 + time.msec())) + 5);
}

double CalendarPageWidget::slotExtent() const
{
    // A page without its header band fits its slots into the whole height.
    const double headerSetting = m_config.showViewHeader ? m_config.viewHeaderHeightSetting : 0;
    // A page without dates counts as one day. The all-day area goes in with its full content
    // height, not the height shown, so slots keep their size while the panel opens or closes.
    return timeIntervalSize(m_config.timeSlots, m_config.view, headerSetting, std::max<int>(1, int(m_dates.size())),
                            m_config.isMobilePlatform, width() / zoom(), height() / zoom(), m_allDayContentHeight);
}

void CalendarPageWidget::setSelectedDate(const std::optional<QDateTime> &date)
{
    m_selectedDate = date;
    relayout();
}

void CalendarPageWidget::flipSelectionRepaint()
{
    m_selectionRepaint = !m_selectionRepaint;
    update();
}

void CalendarPageWidget::setAllDayExpanded(bool expanded, bool animate)
{
    m_allDayExpanded = expanded;
    const double target = expanded ? 1 : 0;
    m_expandAnimation->stop();
    // Setting the value directly still lays out and tells the listener, even when the panel is
    // already at its target.
    if (!animate || m_expansion == target) {
        m_expansion = target;
        relayout();
        if (onAllDayExpansionChanged)
            onAllDayExpansionChanged();
        return;
    }
    // Starting from the current value lets a toggle in mid-animation turn back from where the
    // panel stands instead of jumping.
    m_expandAnimation->setStartValue(m_expansion);
    m_expandAnimation->setEndValue(target);
    m_expandAnimation->start();
}

double CalendarPageWidget::collapsedAllDayHeight() const
{
    return std::min(m_allDayContentHeight, kAllDayCollapsedLimit);
}

double CalendarPageWidget::allDayOverflow() const
{
    return std::max(0.0, m_allDayContentHeight - collapsedAllDayHeight());
}

double CalendarPageWidget::shownAllDayHeight() const
{
    if (!isDayLikeView(m_config.view))
        return 0;
    // Halfway through the animation half of the overflow is added. Content within the collapsed
    // limit has no overflow, so its height is the same open or closed.
    return collapsedAllDayHeight() + m_expansion * allDayOverflow();
}

CalendarPageGeometry CalendarPageWidget::pageGeometry() const
{
    CalendarPageGeometry g;
    g.view = m_config.view;
    g.dates = m_dates;
    g.size = QSizeF(width() / zoom(), height() / zoom());
    // A hidden header counts as 0 here and in slotExtent; the two must agree, or the slots would
    // be sized for a different height than they get.
    g.viewHeaderHeight =
        m_config.showViewHeader ? viewHeaderHeightFor(m_config.view, m_config.viewHeaderHeightSetting) : 0;
    g.allDayHeight = shownAllDayHeight();
    g.timeRulerHeight =
        isTimelineView(m_config.view) ? timeLabelWidthOf(m_config.view, m_config.timeSlots.timeRulerSize) : 0;
    g.slotExtent = m_config.view == CalendarView::month ? 0 : slotExtent();
    g.slotsPerDay = slotsPerDayOf(m_config.view, m_config.timeSlots);
    // Must match slotsPerDayOf: one slot of 1440 minutes, or slots of the set interval.
    g.minutesPerSlot = m_config.view == CalendarView::timelineMonth ? 1440 : intervalMinutes(m_config.timeSlots);
    g.timeAxisOffset = timeAxisOffset();
    g.rightToLeft = m_config.rightToLeft;
    g.selectedDate = m_selectedDate;
    g.items = m_items.value_or(QList<CalendarItem>());
    if (m_config.view == CalendarView::month)
        g.monthCells = m_monthCells.cells();
    g.monthCellPainter = m_config.monthCellPainter;
    g.theme = m_config.theme;
    g.timeSlots = m_config.timeSlots;
    g.monthDayFormat = m_config.monthDayFormat;
    g.locale = m_config.locale;
    g.cellBorderColor = m_config.cellBorderColor;
    g.todayHighlightColor = m_config.todayHighlightColor;
    g.allDayPlacements = isDayLikeView(m_config.view) ? m_allDayPlacements : QList<ItemPlacement>();
    g.monthSettings = m_config.monthSettings;
    g.minDate = m_config.minDate;
    g.maxDate = m_config.maxDate;
    // Just a page that is not the current one is told which dates the current one shows.
    g.currentPageDates = m_current ? QList<QDateTime>() : m_currentPageDates;
    g.swipeOffset = m_swipeOffset;
    // True once the panel is fully open; part of the way it still counts as collapsed.
    g.allDayExpanded = m_expansion >= 1;
    g.allDayAnimating = m_expandAnimation && m_expandAnimation->state() == QAbstractAnimation::Running;
    g.textScale = ui::UiMetrics::instance().textScale();
    g.isMobilePlatform = m_config.isMobilePlatform;
    g.now = now();
    // Taken from the same reading as now, so the two cannot name different days around midnight.
    g.today = g.now.date();
    g.sortFacts = m_config.sortFacts;
    g.dataSource = m_config.dataSource;
    g.itemTilePainter = m_config.itemTilePainter;
    g.moreItemsPainter = m_config.moreItemsPainter;
    g.hoverKey = m_hoverKey;
    g.headerHover = m_headerHover;
    g.allDayHover = m_allDayHover;
    g.configVersion = m_configVersion;
    return g;
}

double CalendarPageWidget::maxScrollExtent() const
{
    if (m_config.view == CalendarView::month || m_config.view == CalendarView::schedule)
        return 0;
    const CalendarPageGeometry g = pageGeometry();
    if (isTimelineView(g.view))
        return std::max(0.0, g.timeAxisLength() - g.size.width());
    // Day columns scroll below the header and the all-day area. An axis of 1920 on a page 800
    // high, with a header of 50 and an all-day area of 100, leaves 1920 - 650 = 1270.
    return std::max(0.0, g.timeAxisLength() - (g.size.height() - g.allDayHeight - g.viewHeaderHeight));
}

double CalendarPageWidget::displayTimeOffset(const QDateTime &d) const
{
    const double offset = unboundedTimeOffset(d);
    // The -1 for a date outside the page is passed on, so callers can tell it from an offset of 0.
    return offset < 0 ? -1 : std::clamp(offset, 0.0, maxScrollExtent());
}

double CalendarPageWidget::unboundedTimeOffset(const QDateTime &d) const
{
    if (m_dates.isEmpty() || d.date() < m_dates.first().date() || d.date() > m_dates.last().date())
        return -1;
    const double extent = slotExtent();
    const int minutes = m_config.view == CalendarView::timelineMonth ? 1440 : intervalMinutes(m_config.timeSlots);
    // With slots of 30 minutes and 40 pixels, 9:30 lies at 570 * 40 / 30 = 760. On the third day
    // of a timeline, 2 * 48 * 40 = 3840 is added, giving 4600. The timeline month counts whole
    // days and ignores the time.
    const double perMinute = extent / minutes;
    const double timeOfDay = (d.time().hour() * 60 + d.time().minute()) * perMinute;
    double offset = timeOfDay;
    if (isTimelineView(m_config.view)) {
        const int index = indexOfDateInView(m_dates, d);
        // A date can lie between the first and last yet not be among those shown, such as a
        // skipped weekend; it leads to the start of the axis.
        if (index < 0)
            return 0;
        if (m_config.view == CalendarView::timelineMonth)
            offset = index * extent;
        else
            offset = index * slotsPerDayOf(m_config.view, m_config.timeSlots) * extent + timeOfDay;
    }
    return std::max(offset, 0.0);
}

void CalendarPageWidget::moveTimeAxis(double offset)
{
    // The former value is put back rather than false, because the jump can return here through
    // onScroll, relayout and updateScrollDimensions. While the flag is set, onScroll keeps the
    // wanted time.
    const bool wasMoving = std::exchange(m_movingAxis, true);
    m_scroll->jumpTo(offset);
    m_movingAxis = wasMoving;
}

void CalendarPageWidget::scrollToTime(const QDateTime &d)
{
    if (m_config.view == CalendarView::month || !m_scroll)
        return;
    m_wantedTime.reset();
    const double offset = unboundedTimeOffset(d);
    if (offset < 0)
        return;
    const double max = maxScrollExtent();
    // The range may still be too short, for instance before the page has its final size. The time
    // is then remembered and the axis goes as far as it can for now.
    if (offset > max)
        m_wantedTime = d;
    moveTimeAxis(std::min(offset, max));
}

std::optional<QDateTime> CalendarPageWidget::topTime() const
{
    if (m_config.view == CalendarView::month || m_dates.isEmpty() || !m_scroll)
        return std::nullopt;
    const double extent = slotExtent();
    if (extent <= 0)
        return std::nullopt;
    QDate day = m_dates.first().date();
    double rest = m_scroll->offset();
    if (isTimelineView(m_config.view)) {
        const double dayWidth = slotsPerDayOf(m_config.view, m_config.timeSlots) * extent;
        // The clamp keeps an offset at the very end of the axis, where the division gives the
        // number of days, on the last day.
        const int index = std::clamp(int(rest / dayWidth), 0, int(m_dates.size()) - 1);
        day = m_dates.at(index).date();
        rest = std::fmod(rest, dayWidth);
    }
    // The reverse of unboundedTimeOffset: at offset 760 with slots of 40 pixels and 30 minutes, 19
    // slots make 9.5 hours, or 9:30.
    const double hours = intervalMinutes(m_config.timeSlots) / 60.0 * (rest / extent);
    const int whole = int(hours);
    const int minute = int(std::lround((hours - whole) * 60));
    // Minutes rounded up to 60 carry into the hour here, and the end of the day is held at 23:59
    // because QTime has no 24:00.
    const int total = std::min(whole * 60 + minute, 24 * 60 - 1);
    return QDateTime(day, QTime(total / 60, total % 60));
}

double CalendarPageWidget::timeScrollOffset(const QDateTime &d) const
{
    const double offset = displayTimeOffset(d);
    return offset < 0 ? 0 : std::min(offset, maxScrollExtent());
}

void CalendarPageWidget::updateScrollDimensions()
{
    if (!m_scroll)
        return;
    const CalendarPageGeometry g = pageGeometry();
    const double max = maxScrollExtent();
    m_scroll->setMaxScrollExtent(max);
    m_scroll->setViewportExtent(isTimelineView(g.view) ? g.size.width() : g.slotsViewport().height());
    // A range that shrank (a taller window, fewer all-day rows) takes the offset with it,
    // or the axis would show time past the end of the day.
    if (m_scroll->hasDimensions() && m_scroll->offset() > max) {
        moveTimeAxis(std::max(0.0, max));
        return;
    }
    // A range that grew lets the axis go on to the time it was asked to show.
    if (m_wantedTime && m_scroll->hasDimensions()) {
        // For a wanted offset of 1800, a range grown from 1270 to 1500 moves the axis to 1500 and
        // keeps the wish; at 2000 it moves to 1800 and the wish is done. An axis already further
        // on is not pulled back.
        const double wanted = unboundedTimeOffset(*m_wantedTime);
        if (wanted < 0 || wanted <= max)
            m_wantedTime.reset();
        if (wanted >= 0 && m_scroll->offset() < std::min(wanted, max))
            moveTimeAxis(std::min(wanted, max));
    }
}

void CalendarPageWidget::relayout()
{
    // Must come before the layout: it may move the scroll offset, which the geometry then carries
    // to the content.
    updateScrollDimensions();
    m_content->layout(pageGeometry());
    update();
}

void CalendarPageWidget::paintEvent(QPaintEvent *event)
{
    runGuarded("CalendarPageWidget::paintEvent", [&] {
        QPainter painter(this);
        const double z = zoom();
        painter.scale(z, z);
        // Grown by a pixel before dividing by the zoom, so rounding does not leave an unpainted
        // edge.
        const QRectF exposed = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
        m_content->paint(painter, QRectF(exposed.topLeft() / z, exposed.size() / z).toAlignedRect());
    });
}

void CalendarPageWidget::resizeEvent(QResizeEvent *)
{
    runGuarded("CalendarPageWidget::resizeEvent", [&] {
        relayout();
    });
}

void CalendarPageWidget::mouseReleaseEvent(QMouseEvent *event)
{
    runGuarded("CalendarPageWidget::mouseReleaseEvent", [&] {
        // A +N marker opens (or closes) the all-day area; every other tap is the pager's.
        const double z = zoom();
        const std::optional<CalendarPageHit> hit = m_content->hitTest(event->position() / z);
        if (event->button() == Qt::LeftButton && hit && hit->element == CalendarElement::moreAppointmentRegion &&
            isDayLikeView(m_config.view) && onToggleAllDay) {
            onToggleAllDay();
            event->accept();
            return;
        }
        // QWidget ignores the event, which lets it travel on to the parent.
        QWidget::mouseReleaseEvent(event);
    });
}

void CalendarPageWidget::wheelEvent(QWheelEvent *event)
{
    runGuarded("CalendarPageWidget::wheelEvent", [&] {
        // A wheel turn with a modifier key, or on a page without a time axis, is left to the
        // parent.
        if (!m_scroll || event->modifiers() != Qt::NoModifier) {
            event->ignore();
            return;
        }
        const QPoint pixels = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        const bool timeline = isTimelineView(m_config.view);
        double delta = 0;
        // Exact pixel deltas are preferred; otherwise a usual wheel notch of 120 moves 60 pixels.
        // Timelines take the horizontal part first and fall back to the vertical, so a plain wheel
        // scrolls them too.
        if (!pixels.isNull())
            delta = timeline ? (pixels.x() ? pixels.x() : pixels.y()) : pixels.y();
        else
            delta = (timeline ? (angle.x() ? angle.x() : angle.y()) : angle.y()) / 2.0;
        const double target = std::clamp(m_scroll->offset() - delta / zoom(), 0.0, maxScrollExtent());
        // Jumps directly instead of through moveTimeAxis, so onScroll sees a person's scroll and
        // drops the wanted time.
        m_scroll->jumpTo(target);
        event->accept();
    });
}

} // namespace quorin::calendar_engine
