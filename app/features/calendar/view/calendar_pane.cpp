#include "app/features/calendar/view/calendar_pane.h"

#include "app/core/analytics/analytics.h"
#include "app/core/guarded_call.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_host_parts.h"
#include "app/features/calendar/view/calendar_host_wiring.h"
#include "app/features/calendar/view/calendar_item_filter.h"
#include "app/features/calendar/view/calendar_navigation.h"
#include "app/features/calendar/view/calendar_pane_opening.h"
#include "app/features/calendar/view/calendar_task_hooks.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/calendar/view/calendar_view_setup.h"
#include "app/ui/app_lifecycle_watcher.h"
#include "app/ui/pinch_zoom_scale.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

std::shared_ptr<CalendarTaskHooks> taskHooksOf(state::ProviderContainer &container)
{
    return container.isDisposed() ? nullptr : container.read(calendarTaskHooksProvider);
}

calendar_engine::TaskFactsReader factsReaderOf(state::ProviderContainer &container)
{
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(container);
    return hooks ? hooks->facts : calendar_engine::TaskFactsReader();
}

calendar_engine::TaskOccurrenceMaker occurrenceMakerOf(state::ProviderContainer &container)
{
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(container);
    return hooks ? hooks->occurrenceOf : calendar_engine::TaskOccurrenceMaker();
}

} // namespace

CalendarPane::CalendarPane(state::ProviderContainer &container, TabType tab, QWidget *parent)
    : QWidget(parent), m_container(container), m_tab(tab), m_dataSource(factsReaderOf(container), occurrenceMakerOf(container))
{
    setObjectName(QStringLiteral("calendarPane"));
    const QDateTime now = QDateTime::currentDateTime();
    m_focusedDate = now;
    m_initialTime = now;
    m_initialDisplayDate = now;
    m_lastTapTime = QDateTime(QDate(1970, 1, 1), QTime(0, 0));

    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    m_lastLocal = local;
    m_user = readUserSettings(m_container);
    // The opening values: view, hour height, first dates (the sample time signed out).
    PaneOpeningInputs inputs;
    inputs.storedViewIndex = local ? local->inboxCalendarTypeIndex : std::nullopt;
    inputs.storedSlotHeight = local ? local->inboxInitialCalendarScale : std::nullopt;
    if (m_user.homeCalendarWeekViewStartWeekday)
        inputs.weekStartWeekday = *m_user.homeCalendarWeekViewStartWeekday;
    inputs.signedIn = m_user.realUser;
    inputs.now = now;
    const PaneOpening opening = paneOpening(inputs);
    m_calendarType = static_cast<CalendarType>(static_cast<int>(opening.viewType));
    m_initialScale = opening.slotHeight;
    m_scale = m_initialScale;
    m_initialDisplayDate = opening.displayDate;
    m_initialTime = opening.selectedDate;
    m_focusedDate = m_initialDisplayDate;
    m_controller.zoom = [this](double delta) { onZoomStep(delta); };

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, guarded("calendar pane timeout", [this] { rebuild(); }));
    m_refreshTimer->start();
    m_lifecycle = new ui::AppLifecycleWatcher(
        [this](bool isActive, bool isInitial) {
            if (isActive && !isInitial)
                openPendingNotificationDate();
        },
        this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column = new QWidget(this);
    auto *inner = new QVBoxLayout(m_column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    column->addWidget(m_column);
    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_region = new ui::PinchZoomScale(holder, m_initialScale, kMinHourHeightFloor, [this] { return m_scale; },
                                      [this](double value) { setScale(value); }, m_column);
    m_region->setObjectName(QStringLiteral("paneMainRegion"));
    m_region->installEventFilter(this);
    m_region->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    inner->addWidget(m_region, 1);
    buildToolbar();

    if (!m_container.isDisposed()) {
        QPointer<CalendarPane> self(this);
        const std::shared_ptr<CalendarViewPrefs> prefs = m_container.read(calendarViewPrefsProvider);
        if (prefs && prefs->listenLocal)
            m_subscriptions.push_back(keepListening(prefs->listenLocal([self] {
                if (self)
                    self->localSettingsChanged();
            })));
        if (prefs && prefs->listenUser)
            m_subscriptions.push_back(keepListening(prefs->listenUser([self] {
                if (!self)
                    return;
                const std::optional<int> weekStart = self->m_user.homeCalendarWeekViewStartWeekday;
                self->m_user = readUserSettings(self->m_container);
                self->rebuild();
                self->refreshItems();
                self->resetDragDefaults();
                if (self->m_user.homeCalendarWeekViewStartWeekday.value_or(0) != weekStart.value_or(0))
                    followWeekStartIn(self->navigation());
            })));
        if (const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(m_container); hooks && hooks->listen)
            m_subscriptions.push_back(keepListening(hooks->listen([self] {
                if (!self)
                    return;
                self->refreshItems();
                self->resetDragDefaults();
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(
            m_container.listen(calendarEventListControllerProvider(m_tab), [self](const auto *, const auto &) {
                if (!self)
                    return;
                self->refreshItems();
                self->resetDragDefaults();
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(m_container.listen(
            calendarListControllerProvider,
            [self](const state::AsyncValue<CalendarsByAccount> *previous, const state::AsyncValue<CalendarsByAccount> &next) {
                const bool had = previous && previous->valueOrNull() && !previous->valueOrNull()->isEmpty();
                const bool has = next.valueOrNull() && !next.valueOrNull()->isEmpty();
                if (self && !had && has)
                    self->resetDragDefaults();
            })));
    }
    refreshItems();
    QPointer<CalendarPane> self(this);
    QTimer::singleShot(0, this, guarded("calendar pane timer", [self] {
        if (!self || self->m_container.isDisposed())
            return;
        const auto events = self->m_container.notifier(calendarEventListControllerProvider(self->m_tab));
        startTask(events->loadCachedCalendarEvents(), "showing the pane's cached events");
        self->initialLoad();
        self->resetDragDefaults();
    }));
}

CalendarPane::~CalendarPane()
{
    *m_alive = false;
    m_refreshTimer->stop();
    // The view holds the controller and the data source, which go with this object's
    // members before its children would.
    m_subscriptions.clear();
    delete m_column;
}

CalendarViewWidget *CalendarPane::view() const { return static_cast<CalendarViewWidget *>(m_view.data()); }

void CalendarPane::setViewDecorator(ViewDecorator decorator)
{
    m_decorator = std::move(decorator);
    m_viewKey.clear();
    rebuildView();
}

void CalendarPane::resetDragDefaults()
{
    if (resetPaneDragDefaults)
        resetPaneDragDefaults();
}

// ---- Loads and items -------------------------------------------------------------

namespace {

QCoro::Task<> paneLoad(std::shared_ptr<CalendarListController> calendars,
                       std::shared_ptr<CalendarEventListController> events, std::shared_ptr<CalendarTaskHooks> tasks,
                       std::shared_ptr<bool> alive, std::function<void()> onLoaded)
{
    auto loading = calendars->loadCalendars();
    const auto loaded = co_await loading;
    Q_UNUSED(loaded);
    // The tasks reload beside the events.
    if (tasks && tasks->reload)
        tasks->reload({});
    auto reloading = events->reloadCalendarEvents(flattenedCalendars(calendars->calendars()), false);
    const UnitResult reloaded = co_await reloading;
    Q_UNUSED(reloaded);
    if (*alive && onLoaded)
        onLoaded();
}

} // namespace

void CalendarPane::initialLoad()
{
    if (m_container.isDisposed())
        return;
    QPointer<CalendarPane> self(this);
    startTask(paneLoad(m_container.notifier(calendarListControllerProvider),
                       m_container.notifier(calendarEventListControllerProvider(m_tab)), taskHooksOf(m_container),
                       m_alive,
                       [self] {
                           if (self)
                               self->m_loaded = true;
                       }),
              "loading the calendar pane");
}

void CalendarPane::refreshItems()
{
    if (m_container.isDisposed())
        return;
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    if (!local)
        return;
    const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(m_container);
    const auto controller = m_container.notifier(calendarEventListControllerProvider(m_tab));
    const EventList *events = controller->state().valueOrNull();
    const QList<QVariant> tasks = hooks && hooks->tasks ? hooks->tasks() : QList<QVariant>();
    m_dataSource.setTasks(paneItems(events ? *events : EventList(), tasks, *local, m_user,
                                    hooks ? *hooks : CalendarTaskHooks{}));
    openPendingNotificationDate();
}

void CalendarPane::openPendingNotificationDate()
{
    if (m_container.isDisposed())
        return;
    const std::shared_ptr<CalendarViewPrefs> prefs = m_container.read(calendarViewPrefsProvider);
    const std::optional<QMap<QString, QString>> payload =
        prefs && prefs->pendingNotificationPayload ? prefs->pendingNotificationPayload() : std::nullopt;
    if (!payload || payload->contains(QStringLiteral("isHome")))
        return;
    QPointer<CalendarPane> self(this);
    const QMap<QString, QString> values = *payload;
    QTimer::singleShot(0, this, guarded("calendar pane timer 2", [self, values] {
        if (!self)
            return;
        const QString type = values.value(QStringLiteral("type"));
        if (type != u"gcal" && type != u"task")
            return;
        bool ok = false;
        const qint64 ms = values.value(QStringLiteral("date")).toLongLong(&ok);
        if (!ok)
            return;
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(ms);
        if (self->m_controller.getVisibleDates) {
            for (const QDateTime &visible : self->m_controller.getVisibleDates()) {
                if (visible.date() == date.date())
                    return;
            }
        }
        const QDateTime d = floorToQuarterHour(date);
        const int weekStart = self->m_user.homeCalendarWeekViewStartWeekday.value_or(0);
        if (self->m_controller.view() == CalendarView::week && weekStart != 0)
            self->movePaneTo(d, weekStartAlignment(d, weekStart));
        else
            self->movePaneTo(d);
    }));
}

void CalendarPane::localSettingsChanged()
{
    const std::optional<CalendarLocalSettings> previous = m_lastLocal;
    const std::optional<CalendarLocalSettings> next = readLocalSettings(m_container);
    m_lastLocal = next;
    rebuild();
    if (!next)
        return;
    const CalendarLocalSettings before = previous.value_or(CalendarLocalSettings{});
    const auto field = [&before](const std::optional<CalendarLocalSettings> &, auto member) { return before.*member; };
    if (field(previous, &CalendarLocalSettings::notificationPayload) != next->notificationPayload) {
        openPendingNotificationDate();
        return;
    }
    const CalendarType type = calendarTypeAt(next->inboxCalendarTypeIndex);
    bool changed = false;
    QDateTime date;
    if (type != m_calendarType) {
        date = displayDateForNewType(m_controller.displayDate(), type == CalendarType::week,
                                     m_user.homeCalendarWeekViewStartWeekday.value_or(0));
        m_calendarType = type;
        changed = true;
        if (m_toolbar)
            m_toolbar->refreshView();
        rebuildView();
    }
    const bool showTasks = (previous ? previous->showTasksOnHomeTab : std::nullopt).value_or(true);
    if (showTasks != next->showTasksOnHomeTab.value_or(true) ||
        field(previous, &CalendarLocalSettings::inboxExcludedCalendarIds).value_or(QStringList()) !=
            next->inboxExcludedCalendarIds.value_or(QStringList()) ||
        field(previous, &CalendarLocalSettings::hiddenTaskColorsOnHomeTab) != next->hiddenTaskColorsOnHomeTab ||
        field(previous, &CalendarLocalSettings::calendarAccounts) != next->calendarAccounts)
        refreshItems();
    resetDragDefaults();
    CalendarViewController::Change change;
    change.view = calendarViewOf(type);
    if (changed)
        change.displayDate = date;
    m_controller.update(change);
}

// ---- Layout ----------------------------------------------------------------------

void CalendarPane::buildToolbar()
{
    if (m_toolbar) {
        const CalendarToolbarInputs &old = m_toolbar->inputs();
        if (old.date == m_focusedDate && old.isNarrow == m_narrow)
            return;
        m_toolbar->hide();
        m_toolbar->deleteLater();
    }
    CalendarToolbarInputs inputs;
    inputs.pane = true;
    inputs.date = m_focusedDate;
    inputs.isNarrow = m_narrow;
    inputs.tab = m_tab;
    wireToolbarInputs(inputs, this, m_container, &CalendarLocalSettings::inboxCalendarTypeIndex, true,
                      &CalendarPane::movePaneTo, &CalendarPane::selectPaneCalendarType);
    m_toolbar = new CalendarToolbar(std::move(inputs), m_column);
    static_cast<QVBoxLayout *>(m_column->layout())->insertWidget(0, m_toolbar);
}

QString CalendarPane::displayTimeZone() const
{
    return displayTimeZoneOf(m_container, &CalendarLocalSettings::homeDefaultTimezone);
}

CalendarViewWidgetConfig CalendarPane::viewConfig() const
{
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    CalendarViewSetup setup;
    setup.pane = true;
    setup.type = m_calendarType;
    setup.scale = m_scale;
    setup.minScale = m_minScale;
    setup.narrow = m_narrow;
    setup.region = m_region ? QSizeF(m_region->size()) / std::max(0.01, ui::px(1)) : QSizeF();
    setup.firstDayOfWeek = m_user.firstDayOfWeek;
    setup.timeZone = displayTimeZone();
    setup.secondaryTimeZone = local ? local->homeSecondaryTimezone : std::nullopt;
    setup.initialDisplayDate = m_initialDisplayDate;
    setup.initialTime = m_initialTime;
    setup.today = QDate::currentDate();
    CalendarViewWidgetConfig config = calendarViewConfig(setup);
    wireViewCallbacks(
        config, this, m_container, local, [](CalendarPane &host) { host.afterPaneViewChanged(); }, &CalendarPane::onPaneScrolledDate);
    if (m_decorator)
        m_decorator(config);
    return config;
}

void CalendarPane::rebuildView()
{
    CalendarViewWidgetConfig config = viewConfig();
    if (m_view && m_viewKey == config.key) {
        view()->setConfig(std::move(config));
        return;
    }
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_viewKey = config.key;
    auto *created = new CalendarViewWidget(std::move(config), m_dataSource, m_controller, m_region->child());
    created->setObjectName(QStringLiteral("paneCalendarView"));
    m_view = created;
    m_region->child()->layout()->addWidget(m_view);
    m_view->show();
}

void CalendarPane::rebuild()
{
    buildToolbar();
    rebuildView();
}

void CalendarPane::resizeEvent(QResizeEvent *event)
{
    runGuarded("CalendarPane::resizeEvent", [&] {
        QWidget::resizeEvent(event);
        const bool narrow = event->size().width() / std::max(0.01, ui::px(1)) < kNarrowBelow;
        if (narrow != m_narrow) {
            m_narrow = narrow;
            rebuild();
        }
    });
}

bool CalendarPane::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("CalendarPane::eventFilter", false, [&]() -> bool {
        if (watched == m_region && event->type() == QEvent::Resize)
            onViewRegionResized(this, m_region, m_minScale, &CalendarPane::rebuildView);
        return QWidget::eventFilter(watched, event);
    });
}

// ---- Scale -----------------------------------------------------------------------

namespace {

void savePaneScaleDebounced(QObject *context, state::ProviderContainer &container, double value)
{
    savePaneSlotHeightLater(value, context, [&container](double height) {
        storeLocalSettings(container, {.inboxInitialCalendarScale = height});
    });
}

} // namespace

void CalendarPane::setScale(double value)
{
    if (m_calendarType == CalendarType::month)
        return;
    m_scale = value;
    savePaneScaleDebounced(this, m_container, m_scale);
    rebuildView();
}

void CalendarPane::onZoomStep(std::optional<double> step)
{
    zoomKeepingScrollCentre(m_controller, [this, step] {
        m_scale = paneZoomedSlotHeight(m_scale, step, m_minScale);
        savePaneScaleDebounced(this, m_container, m_scale);
        rebuildView();
    });
}

void CalendarPane::fitScaleToHeight(double height)
{
    const double fit = minScaleForHeight(height);
    if (fit <= m_scale)
        return;
    m_scale = fit;
    rebuildView();
    savePaneScaleDebounced(this, m_container, m_scale);
}

// ---- Navigation ------------------------------------------------------------------

void CalendarPane::movePaneTo(const QDateTime &date, std::optional<QDateTime> weekStart)
{
    m_focusedDate = date;
    buildToolbar();
    CalendarViewController::Change change;
    change.reason = QStringLiteral("move");
    change.selectedDate = date;
    change.agendaDate = date;
    change.displayDate = weekStart.value_or(date);
    m_controller.update(change);
}

HostNavigation CalendarPane::navigation()
{
    return hostNavigation(this, m_controller, m_container, &CalendarLocalSettings::inboxCalendarTypeIndex,
                          m_focusedDate, m_user.homeCalendarWeekViewStartWeekday.value_or(0),
                          &CalendarPane::movePaneTo);
}

void CalendarPane::goToToday() { goToTodayIn(navigation()); }

void CalendarPane::previousPeriod() { stepPeriodIn(navigation(), false); }

void CalendarPane::nextPeriod() { stepPeriodIn(navigation(), true); }

bool CalendarPane::previousDayKeepingTime() { return stepDayKeepingTimeIn(navigation(), false); }

bool CalendarPane::nextDayKeepingTime() { return stepDayKeepingTimeIn(navigation(), true); }

bool CalendarPane::selectPaneCalendarType(CalendarType type)
{
    if (!readLocalSettings(m_container))
        return false;
    storeLocalSettings(m_container, {.inboxCalendarTypeIndex = calendarTypeIndex(type)});
    if (type != m_calendarType) {
        m_calendarType = type;
        if (m_toolbar)
            m_toolbar->refreshView();
        rebuildView();
    }
    startTask(trackEvent(QStringLiteral("home_view_change"), {{QStringLiteral("view"), viewTypeLabel(type)}}),
              "reporting a pane view change");
    return true;
}

void CalendarPane::goToDayViewFromPreview(const QDateTime &date)
{
    if (storeDayView(m_container, &CalendarLocalUpdate::inboxCalendarTypeIndex))
        movePaneTo(date);
}

void CalendarPane::onPaneScrolledDate(const QDate &date)
{
    const QDateTime at(date, QTime(0, 0));
    m_focusedDate = at;
    buildToolbar();
    CalendarViewController::Change change;
    change.selectedDate = at;
    change.displayDate = at;
    m_controller.update(change);
    named::debounce(QStringLiteral("agenda_scroll"), 300ms, this, [] {});
}

void CalendarPane::afterPaneViewChanged()
{
    if (!m_loaded || m_container.isDisposed())
        return;
    const QDateTime date = m_controller.displayDate().value_or(QDateTime::currentDateTime());
    const auto calendars = m_container.notifier(calendarListControllerProvider);
    const auto events = m_container.notifier(calendarEventListControllerProvider(m_tab));
    startTask(events->loadCalendarEvents(flattenedCalendars(calendars->calendars()), true, date),
              "loading the pane's range");
    if (const std::shared_ptr<CalendarTaskHooks> hooks = taskHooksOf(m_container); hooks && hooks->load)
        hooks->load(true, date);
    if (const std::optional<QDateTime> display = m_controller.displayDate(); display && display->date() != m_focusedDate.date()) {
        m_focusedDate = *display;
        buildToolbar();
    }
}

} // namespace quorin::calendar_view
