#include "app/features/calendar/engine/views/pager.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/ui/ui_metrics.h"

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quorin::calendar_engine {

namespace {

double zoom() { return ui::UiMetrics::instance().zoom(); }

QDate firstOfMonth(QDate d) { return QDate(d.year(), d.month(), 1); }

QDate nextWorkingDay(QDate d)
{
    d = d.addDays(1);
    while (d.dayOfWeek() >= 6)
        d = d.addDays(1);
    return d;
}

QDate previousWorkingDay(QDate d)
{
    d = d.addDays(-1);
    while (d.dayOfWeek() >= 6)
        d = d.addDays(-1);
    return d;
}

bool isWorkWeek(CalendarView view) { return view == CalendarView::workWeek || view == CalendarView::timelineWorkWeek; }

bool followingAllowed(CalendarView view, QDate maxDate, const QList<QDateTime> &dates)
{
    if (view == CalendarView::schedule)
        return true;
    if (dates.isEmpty())
        return false;
    if (view == CalendarView::month) {
        const QDate middle = dates.at(dates.size() / 2).date();
        const QDate next = firstOfMonth(middle).addMonths(1);
        return !(next.year() > maxDate.year() || (next.year() == maxDate.year() && next.month() > maxDate.month()));
    }
    const QDate last = dates.last().date();
    return (isWorkWeek(view) ? nextWorkingDay(last) : last.addDays(1)) <= maxDate;
}

bool precedingAllowed(CalendarView view, QDate minDate, const QList<QDateTime> &dates)
{
    if (view == CalendarView::schedule)
        return true;
    if (dates.isEmpty())
        return false;
    if (view == CalendarView::month) {
        const QDate middle = dates.at(dates.size() / 2).date();
        const QDate previous = firstOfMonth(middle).addMonths(-1);
        return !(previous.year() < minDate.year()
                 || (previous.year() == minDate.year() && previous.month() < minDate.month()));
    }
    const QDate first = dates.first().date();
    return (isWorkWeek(view) ? previousWorkingDay(first) : first.addDays(-1)) >= minDate;
}

QEasingCurve pageMoveCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.68, -0.55), QPointF(0.265, 1.55), QPointF(1, 1));
    return curve;
}

} // namespace

QDate nextViewStartDate(CalendarView view, QDate date, int days)
{
    if (isWorkWeek(view))
        return date.addDays(7);
    if (isMonthLikeView(view))
        return firstOfMonth(date).addMonths(1);
    if (view == CalendarView::schedule)
        return date.addDays(1);
    return date.addDays(days);
}

QDate previousViewStartDate(CalendarView view, QDate date, int days)
{
    if (isWorkWeek(view))
        return date.addDays(-7);
    if (isMonthLikeView(view))
        return firstOfMonth(date).addMonths(-1);
    if (view == CalendarView::schedule)
        return date.addDays(-1);
    return date.addDays(-days);
}

bool canMoveToNextView(CalendarView view, QDate minDate, QDate maxDate, const QList<QDateTime> &visibleDates,
                       bool rightToLeft)
{
    return rightToLeft ? precedingAllowed(view, minDate, visibleDates) : followingAllowed(view, maxDate, visibleDates);
}

bool canMoveToPreviousView(CalendarView view, QDate minDate, QDate maxDate, const QList<QDateTime> &visibleDates,
                           bool rightToLeft)
{
    return rightToLeft ? followingAllowed(view, maxDate, visibleDates) : precedingAllowed(view, minDate, visibleDates);
}

CalendarPager::CalendarPager(CalendarPagerConfig config, CalendarPagerHooks hooks, CalendarViewController &controller,
                             bool allDayExpanded, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_hooks(std::move(hooks))
    , m_controller(controller)
{
    m_rulerScroll = std::make_unique<LinkedScrollController>(m_scrollGroup);
    m_rulerScroll->onScroll = [this] {
        if (m_ruler)
            m_ruler->update();
        if (m_hooks.closePicker)
            m_hooks.closePicker();
    };
    const CalendarPageConfig pages = pageConfig();
    for (int slot = 0; slot < 3; ++slot) {
        auto *page = new CalendarPageWidget(pages, m_scrollGroup, allDayExpanded, this);
        page->onAllDayExpansionChanged = [this, page] {
            if (page == currentPage())
                updateRuler();
        };
        page->onToggleAllDay = [this] { toggleAllDayExpansion(currentPage()->isAllDayExpanded()); };
        m_pages[slot] = page;
        if (m_hooks.watchLoadingFlags) {
            m_loadingWatches[slot] = m_hooks.watchLoadingFlags([guard = QPointer<CalendarPageWidget>(page)] {
                if (guard)
                    guard->rebuild();
            });
        }
    }
    m_overlay = new QWidget(this);
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_overlay->setAttribute(Qt::WA_NoSystemBackground);
    m_ruler = new TimeRulerColumn(m_rulerScroll.get(), this);
    m_ruler->setRulerPainter(m_config.rulerPainter);
    m_ruler->onToggleAllDay = [this] { toggleAllDayExpansion(currentPage()->isAllDayExpanded()); };
    m_pageAnimation = new QVariantAnimation(this);
    m_pageAnimation->setDuration(250);
    m_pageAnimation->setEasingCurve(pageMoveCurve());
    connect(m_pageAnimation, &QVariantAnimation::valueChanged, this, guarded("pager valueChanged", [this](const QVariant &value) {
        m_dragOffset = value.toDouble();
        placePages();
    }));
    connect(m_pageAnimation, &QVariantAnimation::finished, this, guarded("pager finished", [this] { finishMove(m_movingRight); }));
    updatePageDates();
    refreshPages();
    scheduleScrollToDisplayTime(true);
}

CalendarPager::~CalendarPager() { *m_alive = false; }

double CalendarPager::timeLabelWidth() const { return timeLabelWidthOf(m_config.view, m_config.timeSlots.timeRulerSize); }

double CalendarPager::viewHeaderHeight() const { return viewHeaderHeightFor(m_config.view, m_config.viewHeaderHeight); }

CalendarPageConfig CalendarPager::pageConfig() const
{
    CalendarPageConfig page;
    page.view = m_config.view;
    page.timeSlots = m_config.timeSlots;
    page.viewHeaderHeightSetting = m_config.viewHeaderHeight;
    page.showViewHeader = m_config.showViewHeader;
    page.rightToLeft = m_config.rightToLeft;
    page.locale = m_config.locale;
    page.theme = m_config.theme;
    page.monthDayFormat = m_config.monthDayFormat;
    page.cellBorderColor = m_config.cellBorderColor;
    page.todayHighlightColor = m_config.todayHighlightColor;
    page.monthCellPainter = m_config.monthCellPainter;
    page.itemTilePainter = m_config.itemTilePainter;
    page.moreItemsPainter = m_config.moreItemsPainter;
    page.monthSettings = m_config.monthSettings;
    page.monthSettings.dayFormat = m_config.monthDayFormat;
    page.minDate = m_config.minDate;
    page.maxDate = m_config.maxDate;
    page.isMobilePlatform = m_config.isMobilePlatform;
    page.sortFacts = m_config.sortFacts;
    page.dataSource = m_config.dataSource;
    page.contentFactory = m_config.contentFactory;
    page.clock = m_config.clock;
    return page;
}

PagerContents CalendarPager::readContents() const
{
    PagerContents contents = m_contents;
    if (m_hooks.readCalendarState)
        m_hooks.readCalendarState(contents);
    return contents;
}

void CalendarPager::writeContents()
{
    if (m_hooks.writeCalendarState)
        m_hooks.writeCalendarState(m_contents);
}

void CalendarPager::setDragOffset(double offset)
{
    if (offset == m_dragOffset)
        return;
    m_dragOffset = offset;
    placePages();
}

void CalendarPager::publishSelectedDate(const std::optional<QDateTime> &date)
{
    m_contents = readContents();
    m_contents.selectedDate = date;
    writeContents();
}

bool CalendarPager::isMoving() const
{
    return m_pageAnimation->state() == QAbstractAnimation::Running || m_dragOffset != 0;
}

void CalendarPager::updatePageDates()
{
    m_contents = readContents();
    const QDate base = m_contents.currentDate.value_or(QDateTime::currentDateTime()).date();
    const int days = daysInView(m_config.view);
    const int firstDay = m_config.firstDayOfWeek;
    const QList<QDateTime> current = visibleDatesOf(m_config.view, base, firstDay);
    const QList<QDateTime> preceding =
        visibleDatesOf(m_config.view, previousViewStartDate(m_config.view, base, days), firstDay);
    const QList<QDateTime> following =
        visibleDatesOf(m_config.view, nextViewStartDate(m_config.view, base, days), firstDay);
    m_currentVisibleDates = current;
    m_contents.visibleDates = current;
    writeContents();
    const PagerSlotRoles roles = pagerSlotRoles(m_currentIndex);
    m_slotDates[roles.shown] = current;
    m_slotDates[roles.rightNeighbour] = rightHoldsFollowing() ? following : preceding;
    m_slotDates[roles.leftNeighbour] = rightHoldsFollowing() ? preceding : following;
}

void CalendarPager::showNeighbourDates(bool next, std::optional<int> days)
{
    const PagerSlotRoles roles = pagerSlotRoles(m_currentIndex);
    QList<QDateTime> dates;
    if (!days) {
        dates = m_slotDates[next ? roles.rightNeighbour : roles.leftNeighbour];
    } else {
        // Calendar days: the same wall-clock midnight across a change of the clocks.
        for (const QDateTime &d : std::as_const(m_currentVisibleDates))
            dates.append(QDateTime(d.date().addDays(next ? *days : -*days), d.time()));
    }
    m_currentVisibleDates = dates;
    m_contents.visibleDates = dates;
    if (!dates.isEmpty()) {
        if (m_config.view == CalendarView::month) {
            const QDate middle = dates.at(dates.size() / 2).date();
            m_contents.currentDate = QDateTime(firstOfMonth(middle), QTime(0, 0));
        } else {
            m_contents.currentDate = dates.first();
        }
    }
    writeContents();
}

void CalendarPager::navigateRight() { startMove(true, false); }

void CalendarPager::navigateLeft(bool scrollToEnd) { startMove(false, scrollToEnd); }

void CalendarPager::forward()
{
    if (m_config.rightToLeft)
        navigateLeft();
    else
        navigateRight();
}

void CalendarPager::backward()
{
    if (m_config.rightToLeft)
        navigateRight();
    else
        navigateLeft();
}

void CalendarPager::startMove(bool right, bool scrollToEnd)
{
    const QDate minDate = m_config.minDate.date();
    const QDate maxDate = m_config.maxDate.date();
    const bool allowed = right ? canMoveToNextView(m_config.view, minDate, maxDate, m_currentVisibleDates,
                                                   m_config.rightToLeft)
                               : canMoveToPreviousView(m_config.view, minDate, maxDate, m_currentVisibleDates,
                                                       m_config.rightToLeft);
    if (!allowed)
        return;
    const bool timeline = isTimelineView(m_config.view);
    if (!m_config.isMobilePlatform) {
        if (timeline)
            positionTimelineNeighbours(right ? false : scrollToEnd);
        else if (m_config.view != CalendarView::month)
            syncPageScrollOffsets();
        showNeighbourDates(right);
        m_dragOffset = 0;
        finishMove(right);
        return;
    }
    // On touch platforms the pages slide; a move asked for while one runs is dropped.
    if (m_pageAnimation->state() == QAbstractAnimation::Running)
        return;
    m_pageAnimation->stop();
    if (timeline)
        positionTimelineNeighbours(right ? false : scrollToEnd);
    const double width = this->width() / zoom() - timeLabelWidth();
    m_pageAnimation->setStartValue(0.0);
    m_pageAnimation->setEndValue(right ? -width : width);
    m_movingRight = right;
    m_pageAnimation->start();
    showNeighbourDates(right);
}

void CalendarPager::finishMove(bool right)
{
    updatePageSelection();
    refreshNeighbourDates(right);
    if (m_config.view != CalendarView::month && !isTimelineView(m_config.view))
        collapseLeavingPage();
    m_currentIndex = (m_currentIndex + (right ? 1 : 2)) % 3;
    m_dragOffset = 0;
    updatePageItems();
    refreshPages();
}

void CalendarPager::refreshNeighbourDates(bool right)
{
    if (m_currentVisibleDates.isEmpty())
        return;
    const QDate base = m_config.view == CalendarView::month
                         ? m_currentVisibleDates.at(m_currentVisibleDates.size() / 2).date()
                         : m_currentVisibleDates.first().date();
    const int days = daysInView(m_config.view);
    // The slot that lies beyond the new page once the index has moved.
    const bool following = right == rightHoldsFollowing();
    const QDate start =
        following ? nextViewStartDate(m_config.view, base, days) : previousViewStartDate(m_config.view, base, days);
    const int slot = right ? (m_currentIndex + 2) % 3 : (m_currentIndex + 1) % 3;
    m_slotDates[slot] = visibleDatesOf(m_config.view, start, m_config.firstDayOfWeek);
}

void CalendarPager::updatePageSelection()
{
    m_contents = readContents();
    for (CalendarPageWidget *page : m_pages) {
        page->setSelectedDate(m_contents.selectedDate);
        page->setSelectedItem(std::nullopt);
        page->flipSelectionRepaint();
    }
}

void CalendarPager::updatePageItems()
{
    for (int slot = 0; slot < 3; ++slot) {
        CalendarPageWidget *page = m_pages[slot];
        if (m_slotDates[slot] == m_currentVisibleDates) {
            m_contents = readContents();
            if (!page->items() || *page->items() != m_contents.visibleItems)
                page->setItems(m_contents.visibleItems);
        } else if (page->items() && !page->items()->isEmpty()) {
            page->setItems(std::nullopt);
        }
    }
}

void CalendarPager::positionTimelineNeighbours(bool scrollPrecedingToEnd)
{
    // The pages share one time axis; the neighbour that shows the preceding range
    // arrives at its end only when asked.
    if (scrollPrecedingToEnd)
        currentPage()->scrollController()->jumpTo(currentPage()->maxScrollExtent());
    else if (currentPage()->scrollController())
        currentPage()->scrollController()->jumpTo(0);
}

void CalendarPager::syncPageScrollOffsets()
{
    LinkedScrollController *current = currentPage()->scrollController();
    if (!current)
        return;
    const double d = current->offset();
    for (CalendarPageWidget *page : m_pages) {
        LinkedScrollController *scroll = page->scrollController();
        if (scroll && scroll->offset() != d && d <= page->maxScrollExtent())
            scroll->jumpTo(d);
    }
}

void CalendarPager::collapseLeavingPage() { currentPage()->setAllDayExpanded(false, false); }

void CalendarPager::scheduleScrollToDisplayTime(bool opening)
{
    if (m_config.view == CalendarView::month || !m_hooks.afterFrame)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    const bool earlier = opening && m_config.openAnHourEarlier && isDayLikeView(m_config.view);
    m_hooks.afterFrame([this, alive, earlier] {
        if (!*alive)
            return;
        m_contents = readContents();
        if (!m_contents.currentDate)
            return;
        QDateTime top = *m_contents.currentDate;
        if (earlier) {
            // Half past the hour before, within the same day.
            const QDateTime hour(top.date(), QTime(top.time().hour(), 0));
            top = std::max(hour.addSecs(-30 * 60), QDateTime(top.date(), QTime(0, 0)));
        }
        currentPage()->scrollToTime(top);
    });
}

void CalendarPager::toggleAllDayExpansion(bool currentExpanded)
{
    const bool expand = !currentExpanded;
    if (m_hooks.storeAllDayExpanded)
        m_hooks.storeAllDayExpanded(expand);
    for (CalendarPageWidget *page : m_pages) {
        if (page->isAllDayExpanded() != expand)
            page->setAllDayExpanded(expand, true);
    }
}

void CalendarPager::setConfig(const CalendarPagerConfig &config, bool refreshNow)
{
    const CalendarPagerConfig old = m_config;
    std::optional<QDateTime> keptTop;
    const bool slotSizeChanged = old.timeSlots.timeInterval != config.timeSlots.timeInterval
                              || (isTimelineView(config.view)
                                      ? old.timeSlots.timeIntervalWidth != config.timeSlots.timeIntervalWidth
                                      : old.timeSlots.timeIntervalHeight != config.timeSlots.timeIntervalHeight);
    if (old.view == config.view && config.view != CalendarView::month && slotSizeChanged)
        keptTop = currentPage()->topTime();
    m_config = config;
    m_ruler->setRulerPainter(m_config.rulerPainter);
    const CalendarPageConfig pages = pageConfig();
    bool scrollToTime = false;
    for (CalendarPageWidget *page : m_pages)
        scrollToTime = page->setConfig(pages) || scrollToTime;
    if (old.view != config.view) {
        m_currentIndex = 1;
        m_box.setPageIndex(1);
        updatePageDates();
        m_dragOffset = 0;
        for (CalendarPageWidget *page : m_pages)
            page->setItems(std::nullopt);
    } else if (old.firstDayOfWeek != config.firstDayOfWeek || old.rightToLeft != config.rightToLeft
               || old.minDate.date() != config.minDate.date() || old.maxDate.date() != config.maxDate.date()) {
        updatePageDates();
        m_dragOffset = 0;
    }
    if (keptTop && m_hooks.afterFrame) {
        const std::shared_ptr<bool> alive = m_alive;
        const QDateTime top = *keptTop;
        m_hooks.afterFrame([this, alive, top] {
            if (*alive && currentPage()->scrollController())
                currentPage()->scrollController()->jumpTo(currentPage()->timeScrollOffset(top));
        });
    }
    if (scrollToTime)
        scheduleScrollToDisplayTime();
    if (refreshNow)
        refreshPages();
}

void CalendarPager::refresh()
{
    // What the pages were last given, before anything below reads the state again.
    const bool selectionChanged = !isSameDateTimeToMinute(m_contents.selectedDate, m_controller.selectedDate());
    const std::optional<QDateTime> &display = m_controller.displayDate();
    const bool firstDiffers = m_currentVisibleDates.isEmpty() || !display
                           || display->date() != m_currentVisibleDates.first().date();
    // A month page starts before the 1st: only a display date outside its month moves it.
    const bool monthShown = m_config.view == CalendarView::month && display && !m_currentVisibleDates.isEmpty()
                         && display->date().month()
                                == m_currentVisibleDates.at(m_currentVisibleDates.size() / 2).date().month()
                         && display->date().year()
                                == m_currentVisibleDates.at(m_currentVisibleDates.size() / 2).date().year();
    if (display && (!isSameDay(m_contents.currentDate, display) || (firstDiffers && !monthShown))) {
        m_contents = readContents();
        m_contents.currentDate = *display;
        writeContents();
        updatePageDates();
        scheduleScrollToDisplayTime();
        m_dragOffset = 0;
    }
    if (selectionChanged) {
        m_contents = readContents();
        m_contents.selectedDate = m_controller.selectedDate();
        if (m_hooks.afterFrame) {
            const std::shared_ptr<bool> alive = m_alive;
            m_hooks.afterFrame([this, alive] {
                if (*alive)
                    writeContents();
            });
        }
        updatePageSelection();
        m_dragOffset = 0;
    }
    refreshPages();
}

void CalendarPager::refreshPages()
{
    m_contents = readContents();
    for (int slot = 0; slot < 3; ++slot) {
        CalendarPageWidget *page = m_pages[slot];
        page->setCurrent(slot == m_currentIndex);
        page->setDates(m_slotDates[slot]);
        page->setCurrentPageDates(m_currentVisibleDates);
        page->setAllDayContentHeight(m_contents.allDayPanelHeight);
        page->setAllDayPlacements(m_contents.allDayPlacements);
        // Only the page of the shown dates takes new items; its neighbours keep theirs
        // (none after a move) while they slide in.
        if (m_slotDates[slot] != m_currentVisibleDates)
            continue;
        if (page->items() && *page->items() == m_contents.visibleItems)
            continue;
        if (page->selectedItem() && !m_contents.visibleItems.contains(*page->selectedItem())) {
            page->setSelectedItem(std::nullopt);
            page->flipSelectionRepaint();
        }
        page->setItems(m_contents.visibleItems);
    }
    if (!isTimelineView(m_config.view) && m_config.view != CalendarView::month && m_hooks.afterFrame) {
        const std::shared_ptr<bool> alive = m_alive;
        m_hooks.afterFrame([this, alive] {
            if (*alive)
                syncPageScrollOffsets();
        });
    }
    placePages();
}

void CalendarPager::placePages()
{
    const double z = zoom();
    const double width = this->width() / z;
    const double height = this->height() / z;
    const double labelWidth = timeLabelWidth();
    const double pageWidth = std::max(0.0, width - labelWidth);
    // Bars running on into a neighbour stretch with the moving pages.
    for (CalendarPageWidget *page : m_pages)
        page->setSwipeOffset(m_dragOffset);
    m_box.setOffset(m_dragOffset);
    m_box.setDirection(CustomScrollDirection::horizontal);
    m_box.setPageIndex(m_currentIndex);
    const std::array<QPointF, 3> &positions = m_box.layout(QSizeF(3 * pageWidth, height));
    // The box is three pages wide with its middle third right of the ruler column.
    const double boxLeft = labelWidth - pageWidth;
    for (int slot = 0; slot < 3; ++slot) {
        const QRectF logical(boxLeft + positions[slot].x(), positions[slot].y(), pageWidth, height);
        m_pages[slot]->setGeometry(
            QRect(QPoint(qRound(logical.left() * z), qRound(logical.top() * z)),
                  QSize(qRound(logical.width() * z), qRound(logical.height() * z))));
    }
    m_overlay->setGeometry(QRect(qRound(labelWidth * z), 0, qRound(pageWidth * z), this->height()));
    m_overlay->raise();
    m_ruler->setVisible(m_config.view != CalendarView::month);
    m_ruler->setGeometry(QRect(0, 0, qRound((labelWidth + 1) * z), this->height()));
    m_ruler->raise();
    updateRuler();
}

void CalendarPager::updateRuler()
{
    if (!m_ruler->isVisible() && m_config.view == CalendarView::month)
        return;
    CalendarPageWidget *page = currentPage();
    TimeRulerColumnInputs inputs;
    inputs.viewHeaderHeight = m_config.showViewHeader ? viewHeaderHeight() : 0;
    inputs.timeLabelWidth = timeLabelWidth();
    inputs.collapsedAllDayHeight = isDayLikeView(m_config.view) ? page->collapsedAllDayHeight() : 0;
    inputs.allDayOverflow = isDayLikeView(m_config.view) ? page->allDayOverflow() : 0;
    inputs.expansion = page->allDayExpansion();
    inputs.slotsPerDay = slotsPerDayOf(m_config.view, m_config.timeSlots);
    inputs.slotExtent = m_config.view == CalendarView::month ? 0 : page->slotExtent();
    inputs.settings = m_config.timeSlots;
    inputs.theme = m_config.theme;
    inputs.cellBorderColor = m_config.cellBorderColor;
    inputs.rightToLeft = m_config.rightToLeft;
    inputs.locale = m_config.locale;
    inputs.timeline = isTimelineView(m_config.view);
    inputs.visibleDates = m_currentVisibleDates;
    inputs.timeZone = m_config.timeZone;
    inputs.secondaryTimeZone = m_config.secondaryTimeZone;
    m_rulerScroll->setMaxScrollExtent(page->maxScrollExtent());
    if (page->scrollController())
        m_rulerScroll->setViewportExtent(page->scrollController()->viewportExtent());
    m_ruler->setInputs(inputs);
}

std::optional<QDateTime> CalendarPager::firstVisibleDateTime() const
{
    const CalendarPageWidget *page = currentPage();
    if (m_currentVisibleDates.isEmpty())
        return std::nullopt;
    if (m_config.view == CalendarView::month)
        return m_currentVisibleDates.first();
    if (isTimelineView(m_config.view))
        return page->topTime();
    const QDate day = (m_config.rightToLeft ? m_currentVisibleDates.last() : m_currentVisibleDates.first()).date();
    const double extent = page->slotExtent();
    const int perSlot = minutesPerSlot(int(m_config.timeSlots.timeInterval.count()));
    const int minutes = extent > 0 ? int(std::floor(page->timeAxisOffset() / extent * perSlot)) : 0;
    const int total = std::clamp(minutes, 0, 24 * 60 - 1);
    return QDateTime(day, QTime(total / 60, total % 60));
}

std::optional<double> CalendarPager::centerScrollFraction() const
{
    const LinkedScrollController *scroll = currentPage()->scrollController();
    if (!scroll || !scroll->hasDimensions() || scroll->maxScrollExtent() <= 0)
        return std::nullopt;
    return (scroll->offset() + scroll->viewportExtent() / 2) / scroll->maxScrollExtent();
}

void CalendarPager::scrollToFraction(double fraction)
{
    LinkedScrollController *scroll = currentPage()->scrollController();
    if (!scroll || !scroll->hasDimensions())
        return;
    scroll->jumpTo(std::max(0.0, scroll->maxScrollExtent() * fraction - scroll->viewportExtent() / 2));
}

void CalendarPager::resizeEvent(QResizeEvent *)
{
    runGuarded("CalendarPager::resizeEvent", [&] {
        m_dragOffset = 0;
        placePages();
        for (CalendarPageWidget *page : m_pages)
            page->update();
    });
}

} // namespace quorin::calendar_engine
