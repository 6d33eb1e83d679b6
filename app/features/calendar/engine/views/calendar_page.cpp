#include "app/features/calendar/engine/views/calendar_page.h"

#include "app/core/time/calendar_dates.h"
#include "app/ui/ui_metrics.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

int intervalMinutes(const TimeSlotSettings &settings) { return minutesPerSlot(int(settings.timeInterval.count())); }

} // namespace

double timeLabelWidthOf(CalendarView view, double rulerSizeSetting)
{
    if (view == CalendarView::month || view == CalendarView::timelineMonth || view == CalendarView::schedule)
        return 0;
    if (rulerSizeSetting != -1)
        return rulerSizeSetting;
    return isTimelineView(view) ? 30 : 50;
}

int slotsPerDayOf(CalendarView view, const TimeSlotSettings &settings)
{
    if (view == CalendarView::timelineMonth)
        return 1;
    return 1440 / intervalMinutes(settings);
}

double slotExtentOf(CalendarView view, const TimeSlotSettings &settings)
{
    if (view == CalendarView::month)
        return 0;
    if (isTimelineView(view))
        return settings.timeIntervalWidth > 0 ? settings.timeIntervalWidth : 60;
    return settings.timeIntervalHeight;
}

CalendarPageWidget::CalendarPageWidget(const CalendarPageConfig &config, std::shared_ptr<LinkedScrollGroup> scrollGroup,
                                       bool allDayExpanded, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
    , m_group(std::move(scrollGroup))
    , m_allDayExpanded(allDayExpanded)
    , m_expansion(allDayExpanded ? 1 : 0)
{
    m_content = m_config.contentFactory ? m_config.contentFactory() : std::make_unique<GridPageContent>();
    m_monthCells.setDataSource(m_config.dataSource);
    if (m_config.view != CalendarView::month)
        ensureScrollController();
    m_expandAnimation = new QVariantAnimation(this);
    m_expandAnimation->setDuration(100);
    QEasingCurve easeIn(QEasingCurve::BezierSpline);
    easeIn.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
    m_expandAnimation->setEasingCurve(easeIn);
    connect(m_expandAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_expansion = value.toDouble();
        relayout();
        if (onAllDayExpansionChanged)
            onAllDayExpansionChanged();
    });
}

CalendarPageWidget::~CalendarPageWidget() = default;

void CalendarPageWidget::ensureScrollController()
{
    if (m_scroll)
        return;
    m_scroll = std::make_unique<LinkedScrollController>(m_group);
    m_scroll->onScroll = [this] { relayout(); };
}

bool CalendarPageWidget::setConfig(const CalendarPageConfig &config)
{
    const CalendarView oldView = m_config.view;
    const CalendarView view = config.view;
    m_config = config;
    m_monthCells.setDataSource(m_config.dataSource);
    if (view != CalendarView::month)
        ensureScrollController();
    if (view != oldView) {
        m_selectedItem.reset();
        m_content = m_config.contentFactory ? m_config.contentFactory() : std::make_unique<GridPageContent>();
    }
    relayout();
    // Into the time axis from a view without one, or between timelines and day columns.
    const bool fromFlat = oldView == CalendarView::month || oldView == CalendarView::schedule;
    const bool timelineChanged = isTimelineView(view) != isTimelineView(oldView);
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
    if (!animate || m_expansion == target) {
        m_expansion = target;
        relayout();
        if (onAllDayExpansionChanged)
            onAllDayExpansionChanged();
        return;
    }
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
    return collapsedAllDayHeight() + m_expansion * allDayOverflow();
}

CalendarPageGeometry CalendarPageWidget::pageGeometry() const
{
    CalendarPageGeometry g;
    g.view = m_config.view;
    g.dates = m_dates;
    g.size = QSizeF(width() / zoom(), height() / zoom());
    g.viewHeaderHeight =
        m_config.showViewHeader ? viewHeaderHeightFor(m_config.view, m_config.viewHeaderHeightSetting) : 0;
    g.allDayHeight = shownAllDayHeight();
    g.slotExtent = slotExtentOf(m_config.view, m_config.timeSlots);
    g.slotsPerDay = slotsPerDayOf(m_config.view, m_config.timeSlots);
    g.minutesPerSlot = m_config.view == CalendarView::timelineMonth ? 1440 : intervalMinutes(m_config.timeSlots);
    g.timeAxisOffset = timeAxisOffset();
    g.rightToLeft = m_config.rightToLeft;
    g.today = QDate::currentDate();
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
    return g;
}

double CalendarPageWidget::maxScrollExtent() const
{
    if (m_config.view == CalendarView::month || m_config.view == CalendarView::schedule)
        return 0;
    const CalendarPageGeometry g = pageGeometry();
    if (isTimelineView(g.view))
        return std::max(0.0, g.timeAxisLength() - g.size.width());
    return std::max(0.0, g.timeAxisLength() - (g.size.height() - g.allDayHeight - g.viewHeaderHeight));
}

double CalendarPageWidget::displayTimeOffset(const QDateTime &d) const
{
    if (m_dates.isEmpty() || d.date() < m_dates.first().date() || d.date() > m_dates.last().date())
        return -1;
    const double extent = slotExtentOf(m_config.view, m_config.timeSlots);
    const int minutes = m_config.view == CalendarView::timelineMonth ? 1440 : intervalMinutes(m_config.timeSlots);
    const double perMinute = extent / minutes;
    const double timeOfDay = (d.time().hour() * 60 + d.time().minute()) * perMinute;
    double offset = timeOfDay;
    if (isTimelineView(m_config.view)) {
        const int index = indexOfDateInView(m_dates, d);
        if (index < 0)
            return 0;
        if (m_config.view == CalendarView::timelineMonth)
            offset = index * extent;
        else
            offset = index * slotsPerDayOf(m_config.view, m_config.timeSlots) * extent + timeOfDay;
    }
    return std::clamp(offset, 0.0, maxScrollExtent());
}

void CalendarPageWidget::scrollToTime(const QDateTime &d)
{
    if (m_config.view == CalendarView::month || !m_scroll)
        return;
    const double offset = displayTimeOffset(d);
    if (offset == -1 || offset == m_scroll->offset())
        return;
    m_scroll->jumpTo(std::min(offset, maxScrollExtent()));
}

std::optional<QDateTime> CalendarPageWidget::topTime() const
{
    if (m_config.view == CalendarView::month || m_dates.isEmpty() || !m_scroll)
        return std::nullopt;
    const double extent = slotExtentOf(m_config.view, m_config.timeSlots);
    if (extent <= 0)
        return std::nullopt;
    QDate day = m_dates.first().date();
    double rest = m_scroll->offset();
    if (isTimelineView(m_config.view)) {
        const double dayWidth = slotsPerDayOf(m_config.view, m_config.timeSlots) * extent;
        const int index = std::clamp(int(rest / dayWidth), 0, int(m_dates.size()) - 1);
        day = m_dates.at(index).date();
        rest = std::fmod(rest, dayWidth);
    }
    const double hours = intervalMinutes(m_config.timeSlots) / 60.0 * (rest / extent);
    const int whole = int(hours);
    const int minute = int(std::lround((hours - whole) * 60));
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
    m_scroll->setMaxScrollExtent(maxScrollExtent());
    m_scroll->setViewportExtent(isTimelineView(g.view) ? g.size.width() : g.slotsViewport().height());
}

void CalendarPageWidget::relayout()
{
    updateScrollDimensions();
    m_content->layout(pageGeometry());
    update();
}

void CalendarPageWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double z = zoom();
    painter.scale(z, z);
    const QRectF exposed = QRectF(event->rect()).adjusted(-1, -1, 1, 1);
    m_content->paint(painter, QRectF(exposed.topLeft() / z, exposed.size() / z).toAlignedRect());
}

void CalendarPageWidget::resizeEvent(QResizeEvent *) { relayout(); }

void CalendarPageWidget::wheelEvent(QWheelEvent *event)
{
    if (!m_scroll || event->modifiers() != Qt::NoModifier) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    const bool timeline = isTimelineView(m_config.view);
    double delta = 0;
    if (!pixels.isNull())
        delta = timeline ? (pixels.x() ? pixels.x() : pixels.y()) : pixels.y();
    else
        delta = (timeline ? (angle.x() ? angle.x() : angle.y()) : angle.y()) / 2.0;
    const double target = std::clamp(m_scroll->offset() - delta / zoom(), 0.0, maxScrollExtent());
    m_scroll->jumpTo(target);
    event->accept();
}

} // namespace quorin::calendar_engine
