/*
 * Hosts a calendar's pages, agenda list and header band, and keeps them matched to one shared view
 * state. The constructor builds the frame scheduler, theme and state first, then binds the
 * controller, and compose makes or updates the child widgets from the current view. Later
 * configuration, controller, data source, size and rebuild requests lead back to compose, which
 * hands fresh settings to the children. The pager copies the state in and writes date changes back
 * through hooks, while controller calls reach the pager through slots that look it up each time,
 * because compose may delete or replace it. Work put off to a later frame checks a shared alive
 * flag before touching the widget.
 */
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"

#include "app/core/guarded_call.h"
#include "app/core/time/calendar_dates.h"
#include "app/core/time/time_zones.h"
#include "app/features/calendar/engine/core/time_zone_conversion.h"
#include "app/features/calendar/engine/interaction/pager_interaction.h"
#include "app/features/calendar/engine/view/engine_theme_set.h"
#include "app/features/calendar/engine/views/schedule_painters.h"
#include "app/features/calendar/engine/views/text_layout_cache.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorin::calendar_engine {

namespace {

// Read afresh on each call. Widget geometry is in pixels and the layout figures are in unzoomed
// units, so pixels are divided by this and units multiplied by it.
double zoom() { return ui::UiMetrics::instance().zoom(); }

// The month grid kept above the agenda list, and the widest layout that counts as narrow.
constexpr double kMonthGridAboveAgenda = 264;
constexpr double kNarrowWidth = 767;

} // namespace

// The order matters: the state's host callbacks use the frame scheduler, binding the controller
// needs the state, and compose needs the state, theme and header. Settings are read from the
// stored configuration, since the parameter has been moved from.
CalendarViewWidget::CalendarViewWidget(CalendarViewWidgetConfig config, EngineDataSource &dataSource,
                                       CalendarViewController &controller, QWidget *parent)
    : QWidget(parent)
    , m_config(std::move(config))
    , m_dataSource(&dataSource)
    , m_controller(&controller)
    , m_allDayExpanded(m_config.allDayPanelExpanded)
{
    // The scheduler calls back into compose for a rebuild and into update for a plain repaint.
    m_frame = new FrameSteps(this);
    m_frame->rebuild = [this] { rebuild(); };
    m_frame->draw = [this] { update(); };
    resolveTheme();

    CalendarViewConfig stateConfig;
    stateConfig.view = m_config.view;
    stateConfig.firstDayOfWeek = m_config.firstDayOfWeek;
    stateConfig.initialDisplayDate = m_config.initialDisplayDate;
    stateConfig.initialSelectedDate = m_config.initialSelectedDate;
    stateConfig.timeZone = m_config.timeZone;
    stateConfig.itemOrder = [facts = m_config.sortFacts](const CalendarItem &a, const CalendarItem &b) {
        return compareCalendarItems(a, b, facts);
    };
    // The callback is looked up when the event happens, so one supplied later through setConfig is
    // the one called.
    stateConfig.onViewChanged = [this] {
        if (m_config.onViewChanged)
            m_config.onViewChanged(ViewChangedInfo{});
    };
    stateConfig.onAgendaDateChanged = [this](QDate date) {
        if (m_config.onAgendaDateChanged)
            m_config.onAgendaDateChanged(date);
    };
    CalendarViewHost host;
    host.afterFrame = [this](std::function<void()> step) { m_frame->afterFrame(std::move(step)); };
    host.requestRebuild = [this] { requestRebuild(); };
    m_state = std::make_unique<CalendarViewState>(stateConfig, *m_dataSource, *m_controller, host);
    // Records the starting view so that the first controller notification without a view change
    // does not move the keyboard focus.
    m_viewSeen = m_state->currentView();
    bindController();

    m_header = new CalendarHeaderWidget(this);
    m_header->onTap = [this] { onHeaderTap(); };
    m_header->onLongPress = [this] { resetHeaderToggle(); };

    // The zone rules come from the system's time-zone database; items are built once the
    // event loop is back, as after an asynchronous load. Without a database the view shows
    // its dates and no items.
    const std::shared_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            // The flag is held by shared pointer, so it can still be read after the widget is
            // gone; only then is it clear whether the members may be used.
            if (!*alive)
                return;
            try {
                ensureEngineTimeZones(m_state->viewZone());
            } catch (const TimeZoneError &error) {
                // Leaving here skips timeZoneDatabaseLoaded, so the state is not told that zone
                // rules are available.
                qWarning("The calendar has no time-zone rules: %s", qPrintable(error.message()));
                return;
            }
            m_state->timeZoneDatabaseLoaded();
        },
        Qt::QueuedConnection);

    compose();
    // The pager and agenda hold copies of the theme in their settings, so a style change has to
    // resolve the theme first and then send those settings again.
    ui::onStyleChanged(this, [this] {
        resolveTheme();
        if (m_pager)
            m_pager->setConfig(pagerConfig());
        if (m_agenda)
            m_agenda->setInputs(agendaInputs());
        m_header->setInputs(m_header->inputs());
        update();
    });
}

// The pager and agenda are deleted by hand because they refer to the state, a member that is
// destroyed before the base class would delete child widgets. The flag is cleared first so that
// controller slots called during the teardown find no pager.
CalendarViewWidget::~CalendarViewWidget()
{
    *m_alive = false;
    m_controller->propertyListeners.remove(m_controllerListener);
    // The pager reads the state while it goes.
    delete m_pager;
    m_pager = nullptr;
    m_interaction = nullptr;
    delete m_agenda;
    m_agenda = nullptr;
}

// Merges the text styles from the configuration with the application's theme for its current
// brightness. Children receive copies of the result, so callers must pass it on afterwards through
// compose or new settings.
void CalendarViewWidget::resolveTheme()
{
    const ui::ThemeData &app = ui::currentTheme();
    CalendarComponentStyles styles;
    styles.todayTextStyle = m_config.todayTextStyle;
    styles.viewHeaderDayTextStyle = m_config.viewHeaderSettings.dayTextStyle;
    styles.viewHeaderDateTextStyle = m_config.viewHeaderSettings.dateTextStyle;
    styles.timeSlotTextStyle = m_config.timeSlotSettings.timeTextStyle;
    m_theme = resolveCalendarTheme(calendarThemeOf(app.brightness), app, styles);
}

// The reason is ignored; comparing the current view with the last one seen filters out
// notifications about anything else.
void CalendarViewWidget::onControllerChanged(const QString &)
{
    // A view chosen through the controller takes the keyboard once it is drawn: the pages,
    // or the agenda list in the schedule view.
    const CalendarView view = m_state->currentView();
    if (m_viewSeen == view)
        return;
    m_viewSeen = view;
    const std::shared_ptr<bool> alive = m_alive;
    m_frame->afterFrame([this, alive] {
        if (!*alive)
            return;
        // The target is picked when the step runs, not when it is queued, because compose can
        // create or delete either widget in between. It may be null, in which case the focus stays
        // where it is.
        QWidget *target = m_state->currentView() == CalendarView::schedule ? static_cast<QWidget *>(m_agenda)
                                                                            : static_cast<QWidget *>(m_pager);
        if (target && !target->hasFocus())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void CalendarViewWidget::setController(CalendarViewController &controller)
{
    if (&controller == m_controller)
        return;
    // The listener must come off the old controller while the pointer and listener id still refer
    // to it; bindController overwrites the id.
    m_controller->propertyListeners.remove(m_controllerListener);
    m_controller = &controller;
    m_state->setController(controller);
    // Taking the new controller's view as already seen keeps the swap itself from counting as a
    // view change that grabs the focus.
    m_viewSeen = m_state->currentView();
    bindController();
    // The pager and its pointer handling talk to the controller they were made with.
    delete m_pager;
    m_pager = nullptr;
    m_interaction = nullptr;
    compose();
}

// The state gets the new source first; compose then passes it to the pager, its interaction and
// the agenda.
void CalendarViewWidget::setDataSource(EngineDataSource &dataSource)
{
    if (&dataSource == m_dataSource)
        return;
    m_dataSource = &dataSource;
    m_state->setDataSource(dataSource);
    compose();
}

// Must run before compose makes a pager, because the interaction created there binds preview
// callbacks on the same controller. Each slot tolerates having no pager, as in the schedule view:
// getters return an empty value and setters change nothing.
void CalendarViewWidget::bindController()
{
    CalendarViewController &c = *m_controller;
    m_controllerListener = c.propertyListeners.add([this](const QString &reason) { onControllerChanged(reason); });
    const std::shared_ptr<bool> alive = m_alive;
    // The slots outlive the component until another one binds them: once it is gone they
    // answer nothing and do nothing.
    const auto pagerOf = [this, alive]() -> CalendarPager * { return *alive ? m_pager : nullptr; };
    // The flag is tested twice, once before the scheduler is used and again when the step runs,
    // since the widget may be destroyed between the two.
    const auto after = [this, alive](std::function<void()> step) {
        if (!*alive)
            return;
        m_frame->afterFrame([alive, step = std::move(step)] {
            if (*alive)
                step();
        });
    };
    // Looks the pager up again inside the delayed step, so a pager deleted or replaced after the
    // request is not touched through an old pointer.
    const auto repaintPreview = [pagerOf, after] {
        after([pagerOf] {
            if (CalendarPager *pager = pagerOf())
                pager->overlay()->update();
        });
    };
    c.getFirstVisibleDateTime = [pagerOf]() -> std::optional<QDateTime> {
        CalendarPager *pager = pagerOf();
        return pager ? pager->firstVisibleDateTime() : std::nullopt;
    };
    c.getVisibleDates = [pagerOf]() -> QList<QDateTime> {
        CalendarPager *pager = pagerOf();
        return pager ? pager->currentVisibleDates() : QList<QDateTime>();
    };
    c.getCenterScrollFraction = [pagerOf]() -> std::optional<double> {
        CalendarPager *pager = pagerOf();
        return pager ? pager->centerScrollFraction() : std::nullopt;
    };
    c.scrollToFraction = [pagerOf](double fraction) {
        if (CalendarPager *pager = pagerOf())
            pager->scrollToFraction(fraction);
    };
    // Resets exactly the three fields that isDragPreviewActive tests, so the preview counts as
    // inactive at once. Colour and the task flag keep their values.
    c.clearDragPreview = [pagerOf] {
        CalendarPager *pager = pagerOf();
        if (!pager)
            return;
        DragPreviewRecord &preview = pager->dragPreview();
        preview.start.reset();
        preview.end.reset();
        preview.title.reset();
        pager->overlay()->update();
    };
    c.setDragPreviewFlag = [pagerOf, repaintPreview](bool isTask) {
        if (CalendarPager *pager = pagerOf())
            pager->dragPreview().isTask = isTask;
        repaintPreview();
    };
    c.setDragPreviewTitle = [pagerOf, repaintPreview](const std::optional<QString> &title) {
        if (CalendarPager *pager = pagerOf())
            pager->dragPreview().title = title;
        repaintPreview();
    };
    c.setDragPreviewColor = [pagerOf, repaintPreview](const QColor &color) {
        if (CalendarPager *pager = pagerOf())
            pager->dragPreview().color = color;
        repaintPreview();
    };
    c.setDragPreviewTimes = [pagerOf, repaintPreview](const QDateTime &start, const QDateTime &end, bool isAllDay) {
        if (CalendarPager *pager = pagerOf()) {
            DragPreviewRecord &preview = pager->dragPreview();
            preview.start = start;
            preview.end = end;
            preview.isAllDay = isAllDay;
        }
        repaintPreview();
    };
    c.setDragPreviewRange = [pagerOf, after](const QDateTime &start, const QDateTime &end, bool isAllDay,
                                             const QPointF &position, const CalendarViewController::RectCallback &done) {
        if (CalendarPager *pager = pagerOf()) {
            DragPreviewRecord &preview = pager->dragPreview();
            preview.start = start;
            preview.end = end;
            preview.isAllDay = isAllDay;
            // A new range drops the title of the previous one; a caller that wants a title sets it
            // after this call.
            preview.title.reset();
            preview.position = position;
        }
        // The preview's box comes with the preview layers; until then it has none.
        after([done] {
            if (done)
                done(QRectF());
        });
    };
    c.updateExternalDrag = [this, pagerOf, after](const QPointF &position, std::chrono::minutes duration,
                                                  const QColor &color, const CalendarViewController::RectCallback &done) {
        CalendarPager *pager = pagerOf();
        if (!pager)
            return;
        CalendarPageWidget *page = pager->currentPage();
        // The incoming position starts at the pager's left edge, but the page's hit test starts
        // right of the time labels. With labels 50 wide, x 170 becomes 120 on the page. The stored
        // drag position stays unshifted.
        const QPointF onPage(position.x() - pager->timeLabelWidth(), position.y());
        const std::optional<CalendarPageHit> hit = page->content().hitTest(onPage);
        DragPreviewRecord &drag = pager->externalDrag();
        // Off the page's elements or over the view header, the last start and end are kept while
        // the colour and position still follow the pointer.
        if (hit && hit->element != CalendarElement::viewHeader) {
            const CalendarPageGeometry g = page->pageGeometry();
            // Month cells and the all-day panel have no time of day, so the drag starts and ends
            // at midnight of the day that was hit.
            if (m_state->currentView() == CalendarView::month || hit->element == CalendarElement::allDayPanel) {
                drag.start = QDateTime(hit->date.date(), QTime(0, 0));
                drag.end = drag.start;
                drag.isAllDay = true;
            } else if (g.slotExtent > 0) {
                // Turns the pointer's height, corrected for scrolling, into minutes since
                // midnight. With slots 40 high standing for 60 minutes, a point 395 below the top
                // of the day gives 592.5 minutes. The enclosing check keeps the divisor above
                // zero.
                const double minutes = (onPage.y() - g.slotsTop() + g.timeAxisOffset) / g.slotExtent * g.minutesPerSlot;
                // Rounds down to a quarter hour, so 592.5 becomes 585, or 09:45. The clamp keeps
                // the start between 00:00 and 23:45, since 24:00 would not be a valid QTime.
                const int quarter = std::clamp(int(std::floor(minutes / 15)) * 15, 0, 24 * 60 - 15);
                drag.start = QDateTime(hit->date.date(), QTime(quarter / 60, quarter % 60));
                drag.end = addWallClock(*drag.start, duration);
                drag.isAllDay = false;
            }
        }
        drag.color = color;
        drag.position = position;
        after([done] {
            if (done)
                done(QRectF());
        });
    };
    c.clearDragPreviewPosition = [pagerOf, repaintPreview] {
        if (CalendarPager *pager = pagerOf()) {
            pager->externalDrag().start.reset();
            pager->externalDrag().end.reset();
        }
        repaintPreview();
    };
    // Reports the start of the external drag, not of the preview record, and only while it falls
    // on a visible day. The last visible day counts in full: with the 3rd to the 9th shown, any
    // time on the 9th is returned and the 10th gives nothing.
    c.getDragHoverDate = [pagerOf]() -> std::optional<QDateTime> {
        CalendarPager *pager = pagerOf();
        if (!pager || !pager->externalDrag().start || pager->currentVisibleDates().isEmpty())
            return std::nullopt;
        const QDate start = pager->externalDrag().start->date();
        const QList<QDateTime> &dates = pager->currentVisibleDates();
        if (start < dates.first().date() || start >= dates.last().date().addDays(1))
            return std::nullopt;
        return pager->externalDrag().start;
    };
    c.isDragPreviewAllDay = [pagerOf] {
        CalendarPager *pager = pagerOf();
        return pager && pager->externalDrag().isAllDay;
    };
    c.setDefaultDragDuration = [pagerOf](int minutes) {
        if (CalendarPager *pager = pagerOf())
            pager->defaultDragMinutes = minutes;
    };
    c.isDragPreviewActive = [pagerOf] {
        CalendarPager *pager = pagerOf();
        if (!pager)
            return false;
        const DragPreviewRecord &preview = pager->dragPreview();
        return preview.title.has_value() || preview.end.has_value() || preview.start.has_value();
    };
}

// Builds a complete snapshot each time, joining the configuration with the view and zone held by
// the state. The pager does not see later changes until it is given a new one.
CalendarPagerConfig CalendarViewWidget::pagerConfig() const
{
    CalendarPagerConfig config;
    config.view = m_state->currentView();
    config.firstDayOfWeek = m_config.firstDayOfWeek;
    config.minDate = CalendarViewState::minDate();
    config.maxDate = CalendarViewState::maxDate();
    config.timeSlots = m_config.timeSlotSettings;
    config.viewHeaderHeight = m_config.viewHeaderHeight;
    config.showViewHeader = m_config.showViewHeader;
    config.openAnHourEarlier = m_config.openAnHourEarlier;
    config.allowDragAndDrop = m_config.allowDragAndDrop;
    config.locale = m_config.locale;
    // Only the first two characters decide the direction, so a locale such as ar_EG is looked up
    // as ar.
    config.rightToLeft = textDirectionForLocale(m_config.locale.left(2)) == Qt::RightToLeft;
    config.theme = m_theme;
    config.monthDayFormat = m_config.monthViewSettings.dayFormat;
    // A configured border colour wins over the theme's, and light gray applies when neither is
    // set.
    config.cellBorderColor = m_config.cellBorderColor.value_or(m_theme.cellBorderColor.value_or(Qt::lightGray));
    config.todayHighlightColor = m_config.todayHighlightColor;
    config.timeZone = m_state->viewZone();
    config.secondaryTimeZone = m_config.secondaryTimeZone;
    config.monthCellPainter = m_config.monthCellBuilder;
    config.itemTilePainter = m_config.itemTilePainter;
    config.moreItemsPainter = m_config.moreItemsPainter;
    config.monthSettings = m_config.monthViewSettings;
    config.sortFacts = m_config.sortFacts;
    config.clock = m_config.clock;
    config.dataSource = m_dataSource;
    config.contentFactory = m_config.pageContent;
    config.rulerPainter = m_config.rulerPainter;
    return config;
}

// Not const, unlike the other two builders, because the popup callback it hands out changes this
// widget's header state.
CalendarInteractionConfig CalendarViewWidget::interactionConfig()
{
    CalendarInteractionConfig config;
    config.allowDragAndDrop = m_config.allowDragAndDrop;
    config.allowResize = m_config.allowAppointmentResize;
    config.dragDropSettings = m_config.dragDropSettings;
    config.defaultDragDuration = m_config.defaultDragDuration;
    config.timeZone = m_config.timeZone;
    config.monthSettings = m_config.monthViewSettings;
    config.itemTilePainter = m_config.itemTilePainter;
    config.dataSource = m_dataSource;
    config.onTap = m_config.onTap;
    config.onDragStart = m_config.onDragStart;
    config.onDrop = m_config.onDrop;
    config.onRangeSelected = m_config.onRangeSelected;
    config.onResizeStart = m_config.onResizeStart;
    config.onResizeEnd = m_config.onResizeEnd;
    config.hideHeaderPopup = [this] { resetHeaderToggle(); };
    return config;
}

AgendaListInputs CalendarViewWidget::agendaInputs() const
{
    AgendaListInputs inputs;
    inputs.rightToLeft = textDirectionForLocale(m_config.locale.left(2)) == Qt::RightToLeft;
    inputs.scheduleSettings = m_config.scheduleViewSettings;
    inputs.theme = m_theme;
    inputs.dataSource = m_dataSource;
    // Evaluated when the list asks, so it follows the controller's agenda date at that moment and
    // falls back to today when there is none.
    inputs.targetDate = [this] {
        return m_controller->agendaDate() ? m_controller->agendaDate()->date() : QDate::currentDate();
    };
    inputs.onTap = [this](const CalendarTapInfo &info) {
        if (m_config.onTap)
            m_config.onTap(info);
    };
    CalendarViewWidget *self = const_cast<CalendarViewWidget *>(this);
    inputs.resetHeaderToggle = [self] { self->resetHeaderToggle(); };
    inputs.rowPainter = m_config.agendaRowPainter;
    // The built-in row painter is used only when none is configured. It captures its style by
    // value, including the unzoomed width, so a new theme or size reaches it only through new
    // inputs.
    if (!inputs.rowPainter) {
        SchedulePaintStyle style;
        style.app = ui::currentTheme();
        style.calendar = m_theme;
        style.settings = m_config.scheduleViewSettings;
        style.todayHighlightColor = m_config.todayHighlightColor;
        style.locale = m_config.locale;
        style.rightToLeft = inputs.rightToLeft;
        style.textScale = ui::UiMetrics::instance().textScale();
        style.viewWidth = width() / zoom();
        // Held by shared pointer so that copies of the painter function use one cache. Every call
        // that builds the default painter starts with an empty one.
        auto texts = std::make_shared<TextLayoutCache>(1024);
        inputs.rowPainter = [style, texts, clock = m_config.clock](QPainter &painter, const QRectF &rect,
                                                                   const AgendaRowPaint &row) mutable {
            // The time is taken at each row painted, so a list left open keeps up with the clock;
            // writing it into the captured style is why the lambda is mutable.
            style.now = clock ? clock() : QDateTime::currentDateTime();
            std::optional<ScheduleHover> hover;
            if (row.hover.date)
                hover = ScheduleHover{row.hover.date->date, row.hover.date->offset};
            paintScheduleRow(painter, rect, row.row, row.weekStart, kAgendaDateColumnWidth, hover, style, *texts);
        };
    }
    return inputs;
}

// The new configuration is stored before the state is told, because the state's callbacks read the
// stored one while the view changes. The view and zone are passed on only when they differ from
// the old configuration, which leaves a view chosen through the controller in place otherwise.
void CalendarViewWidget::setConfig(CalendarViewWidgetConfig config)
{
    const CalendarViewWidgetConfig old = std::exchange(m_config, std::move(config));
    if (m_config.view != old.view)
        m_state->setView(m_config.view);
    if (m_config.timeZone != old.timeZone)
        m_state->setTimeZone(m_config.timeZone);
    resetHeaderToggle();
    resolveTheme();
    compose();
}

// A request that arrives while the pages are moving queues nothing, because compose would
// reconfigure and refresh the pager in the middle of the movement.
void CalendarViewWidget::requestRebuild()
{
    if (m_pager && m_pager->isMoving())
        return;
    m_frame->requestRebuild();
}

void CalendarViewWidget::rebuild() { compose(); }

// The schedule view is the agenda alone; the month view shows it under the grid only when a layout
// size is configured.
bool CalendarViewWidget::agendaShown() const
{
    const CalendarView view = m_state->currentView();
    return view == CalendarView::schedule || (view == CalendarView::month && m_config.layoutSize);
}

// In unzoomed units, and only for the list below the month grid; the schedule view gets 0 because
// its list fills the widget. A layout height of 800 leaves 536, and one under 264 leaves 0.
double CalendarViewWidget::agendaHeight() const
{
    if (m_state->currentView() != CalendarView::month || !m_config.layoutSize)
        return 0;
    return std::max(0.0, m_config.layoutSize->height() - kMonthGridAboveAgenda);
}

// A widget 1200 pixels high at zoom 1.5 has 800 units; with 536 taken by the agenda, 264 remain
// for the pages.
double CalendarViewWidget::viewAreaHeight() const
{
    // The header band has no height.
    return std::max(0.0, height() / zoom() - agendaHeight());
}

// Takes 15 percent of the unzoomed width up to 60, so a width of 300 gives 45 and any width from
// 400 up gives 60.
double CalendarViewWidget::agendaDateColumnWidth() const
{
    const double column = 0.15 * width() / zoom();
    return column > 60 ? 60 : column;
}

// Safe to repeat: children that still fit the view are kept and updated, and others are created or
// deleted. The header is filled first, then the pager is made or removed, and the agenda is placed
// last in the space the pages leave.
void CalendarViewWidget::compose()
{
    const double z = zoom();
    const CalendarView view = m_state->currentView();
    CalendarHeaderInputs header;
    header.view = view;
    header.visibleDates = m_state->visibleDates();
    header.scheduleDate = m_state->currentDate().date();
    header.theme = m_theme;
    header.locale = m_config.locale;
    header.rightToLeft = textDirectionForLocale(m_config.locale.left(2)) == Qt::RightToLeft;
    m_header->setGeometry(0, 0, width(), 0);
    m_header->setInputs(header);

    // The schedule view has no pages. The interaction goes with the pager, so its pointer is
    // cleared along with it.
    if (view == CalendarView::schedule) {
        delete m_pager;
        m_pager = nullptr;
        m_interaction = nullptr;
    } else if (!m_pager) {
        CalendarPagerHooks hooks;
        // Copies the state into the pager's own contents, so the pager works on values and asks
        // again through this hook when it needs newer ones.
        hooks.readCalendarState = [this](PagerContents &c) {
            const CalendarViewState &s = *m_state;
            c.currentDate = s.currentDate();
            c.visibleDates = s.visibleDates();
            c.selectedDate = s.selectedDate();
            c.visibleItems = s.visibleItems();
            c.allItems = s.allItems();
            c.allDayPanelHeight = s.allDayPanelHeight();
            c.allDayPlacements = s.allDayPlacements();
            c.timedPlacements = s.timedPlacements();
        };
        // Only the current date, visible dates and selection travel back; items and placements
        // flow from the state to the pager and not in reverse.
        hooks.writeCalendarState = [this](const PagerContents &c) {
            CalendarViewContents contents;
            contents.currentDate = c.currentDate;
            contents.visibleDates = c.visibleDates;
            contents.selectedDate = c.selectedDate;
            m_state->onVisibleDatesChanged(contents);
        };
        hooks.afterFrame = [this](std::function<void()> step) { m_frame->afterFrame(std::move(step)); };
        // Remembered here as well as reported, so a pager created later, for example after leaving
        // the schedule view, opens with the panel as it was left.
        hooks.storeAllDayExpanded = [this](bool expanded) {
            m_allDayExpanded = expanded;
            if (m_config.storeAllDayPanelExpanded)
                m_config.storeAllDayPanelExpanded(expanded);
        };
        hooks.watchLoadingFlags = m_config.watchLoadingFlags;
        m_pager = new CalendarPager(pagerConfig(), hooks, *m_controller, m_allDayExpanded, this);
        // Goes with the pager; it binds the controller's preview callbacks to the pages.
        m_interaction = new PagerInteraction(*m_pager, *m_controller, *m_dataSource, interactionConfig());
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        m_pager->show();
    } else {
        // An existing pager is kept across rebuilds, and its interaction is brought up to date
        // alongside it so both use the same source and settings.
        m_pager->setConfig(pagerConfig(), false);
        m_interaction->setDataSource(*m_dataSource);
        m_interaction->setConfig(interactionConfig());
    }
    const double viewArea = viewAreaHeight();
    if (m_pager) {
        // The agenda's top edge below uses the same rounded product, so the pages and the list
        // meet without a gap or overlap at fractional zoom. The refresh follows so that it works
        // with the new size.
        m_pager->setGeometry(QRect(0, 0, width(), qRound(viewArea * z)));
        m_pager->refresh();
    }

    if (agendaShown()) {
        if (!m_agenda) {
            m_agenda = new AgendaListWidget(*m_state, this);
            m_agenda->show();
        }
        // Inputs and geometry are set before relayout, which lays the list out from them.
        m_agenda->setInputs(agendaInputs());
        if (view == CalendarView::schedule)
            m_agenda->setGeometry(rect());
        else
            m_agenda->setGeometry(QRect(0, qRound(viewArea * z), width(), qRound(agendaHeight() * z)));
        m_agenda->relayout();
    } else if (m_agenda) {
        // Deleting the list also discards its scroll place and built weeks, so returning to it
        // starts a new one.
        delete m_agenda;
        m_agenda = nullptr;
    }
}

// Reports the first day of the shown month in the month view, so a current date of 17 May gives 1
// May, and the first visible date in other views. With no visible dates the reported date is
// invalid, which the receiver has to allow for.
void CalendarViewWidget::onHeaderTap()
{
    resetHeaderToggle();
    if (!m_config.onTap)
        return;
    QDate date;
    if (m_state->currentView() == CalendarView::month) {
        const QDate current = m_state->currentDate().date();
        date = QDate(current.year(), current.month(), 1);
    } else if (!m_state->visibleDates().isEmpty()) {
        date = m_state->visibleDates().first().date();
    }
    CalendarTapInfo info;
    info.date = QDateTime(date, QTime(0, 0));
    info.element = CalendarElement::header;
    m_config.onTap(info);
}

// Geometry is computed by hand in compose, not by a Qt layout, so each size change must run it
// again; the default agenda painter also takes its width there.
void CalendarViewWidget::resizeEvent(QResizeEvent *)
{
    runGuarded("CalendarViewWidget::resizeEvent", [&] {
        compose();
    });
}

void CalendarViewWidget::mousePressEvent(QMouseEvent *event)
{
    runGuarded("CalendarViewWidget::mousePressEvent", [&] {
        // A press that no inner control took.
        resetHeaderToggle();
        // Accepting the press stops Qt from passing it on to the parent widget.
        event->accept();
    });
}

} // namespace quorin::calendar_engine
