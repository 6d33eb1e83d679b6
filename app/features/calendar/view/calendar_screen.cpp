#include "app/features/calendar/view/calendar_screen.h"

#include "app/core/analytics/analytics.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/core/guarded_call.h"
#include "app/core/named_timers.h"
#include "app/core/start_task.h"
#include "app/core/time/time_zones.h"
#include "app/features/calendar/application/calendar_event_list_controller.h"
#include "app/features/calendar/application/calendar_integration_list_controller.h"
#include "app/features/calendar/application/calendar_list_controller.h"
#include "app/features/calendar/engine/view/widget/calendar_view_widget.h"
#include "app/features/calendar/view/calendar_editing_hooks.h"
#include "app/features/calendar/view/calendar_host_parts.h"
#include "app/features/calendar/view/calendar_host_wiring.h"
#include "app/features/calendar/view/calendar_item_filter.h"
#include "app/features/calendar/view/calendar_navigation.h"
#include "app/features/calendar/view/calendar_toolbar.h"
#include "app/features/calendar/view/calendar_view_setup.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_theme.h"
#include "app/ui/load_status_line.h"
#include "app/ui/onboarding_cards.h"
#include "app/ui/pinch_zoom_scale.h"
#include "app/ui/quorin_button.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_metrics.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

namespace quorin::calendar_view {

using namespace calendar_engine;

namespace {

// A plain panel of one theme colour.
class SurfacePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::themeSurfaceColor());
    }
};

// The round "new event" button of narrow layouts.
class PlusGlyph : public QWidget {
public:
    PlusGlyph() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double arm = std::min(width(), height()) * 0.22;
        const QPointF c = QRectF(rect()).center();
        QPen pen(ui::themeOnPrimaryColor(), ui::px(2.2), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    }
};

} // namespace

CalendarScreen::CalendarScreen(state::ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("calendarScreen"));
    const QDateTime now = QDateTime::currentDateTime();
    m_focusedDate = now;
    m_initialTime = now;
    m_initialDisplayDate = now;
    m_lastTapTime = QDateTime(QDate(1970, 1, 1), QTime(0, 0));

    // Start: the stored view and hour height, the first dates.
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    m_lastLocal = local;
    m_user = readUserSettings(m_container);
    const CalendarType type = calendarTypeAt(local ? local->calendarTypeIndex : std::nullopt);
    m_initialScale = std::abs(local && local->initialCalendarScale ? *local->initialCalendarScale : 60.0);
    m_scale = m_initialScale;
    m_calendarType = type;
    const QDateTime date = nextQuarterHour(now);
    const int weekStart = m_user.weekViewStartWeekday.value_or(0);
    if (type == CalendarType::week && weekStart != 0) {
        m_initialDisplayDate = weekStartAlignment(date, weekStart);
    } else {
        m_initialDisplayDate = date;
        m_initialTime = date;
    }
    m_mainController.zoom = [this](double delta) { onZoomStep(delta); };

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, guarded("calendar screen timeout", [this] { rebuild(); }));
    m_refreshTimer->start();

    // Listeners.
    if (!m_container.isDisposed()) {
        const std::shared_ptr<CalendarViewPrefs> prefs = m_container.read(calendarViewPrefsProvider);
        QPointer<CalendarScreen> self(this);
        if (prefs && prefs->listenLocal)
            m_subscriptions.push_back(keepListening(prefs->listenLocal([self] {
                if (self)
                    self->localSettingsChanged();
            })));
        if (prefs && prefs->listenUser)
            m_subscriptions.push_back(keepListening(prefs->listenUser([self] {
                if (!self)
                    return;
                const std::optional<int> weekStart = self->m_user.weekViewStartWeekday;
                self->m_user = readUserSettings(self->m_container);
                self->rebuild();
                if (self->m_user.weekViewStartWeekday.value_or(0) != weekStart.value_or(0))
                    followWeekStartIn(self->navigation());
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(m_container.listen(
            calendarEventListControllerProvider(TabType::calendar),
            [self](const EventListState *, const EventListState &next) {
                if (self && !next.isLoading())
                    self->refreshItems();
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(m_container.listen(
            calendarListControllerProvider,
            [self](const state::AsyncValue<CalendarsByAccount> *previous, const state::AsyncValue<CalendarsByAccount> &next) {
                if (!self)
                    return;
                const bool had = previous && previous->valueOrNull() && !previous->valueOrNull()->isEmpty();
                const bool has = next.valueOrNull() && !next.valueOrNull()->isEmpty();
                self->calendarsChanged(had, has);
            })));
        m_subscriptions.push_back(std::make_shared<state::ProviderSubscription>(m_container.listen(
            calendarIntegrationListControllerProvider, [self](const auto *, const auto &) {
                if (self)
                    self->rebuild();
            })));
    }

    // The narrow layout's progress line follows the tab's event load.
    m_notifiers = currentShellNotifiers();
    {
        QPointer<CalendarScreen> self(this);
        const auto follow = [self] {
            if (self)
                self->showLoadState();
        };
        LoadState &load = m_notifiers->loads.calendarTabEvents;
        m_subscriptions.push_back(std::make_shared<ValueNotifier<std::optional<bool>>::Subscription>(load.loading.listen(follow)));
        m_subscriptions.push_back(std::make_shared<ValueNotifier<std::optional<bool>>::Subscription>(load.result.listen(follow)));
    }

    buildContent();

    // After the first frame: the cached events, the initial load, the preview colour and
    // the items.
    QTimer::singleShot(0, this, guarded("calendar screen timer", [this] { startLoads(); }));
}

CalendarScreen::~CalendarScreen()
{
    *m_alive = false;
    named::cancel(QStringLiteral("agenda_scroll"));
    m_refreshTimer->stop();
    // The views hold the controllers and the data source, which go with this object's
    // members before its children would.
    m_subscriptions.clear();
    delete m_content;
    delete m_fab;
}

CalendarViewWidget *CalendarScreen::mainView() const { return static_cast<CalendarViewWidget *>(m_mainView.data()); }

CalendarViewWidget *CalendarScreen::sideView() const { return static_cast<CalendarViewWidget *>(m_sideView.data()); }

void CalendarScreen::setViewDecorator(ViewDecorator decorator)
{
    m_decorator = std::move(decorator);
    m_mainKey.clear();
    m_sideKey.clear();
    rebuildMainView();
    rebuildSideView();
}

// ---- Loads -----------------------------------------------------------------------

namespace {

QCoro::Task<> initialLoad(std::shared_ptr<CalendarListController> calendars,
                          std::shared_ptr<CalendarEventListController> events, std::shared_ptr<bool> alive,
                          QPointer<CalendarScreen> screen, std::function<void()> onLoaded)
{
    // The flag of the notifiers current now: a sign-in that replaces them meanwhile does
    // not see this load.
    const std::shared_ptr<ShellNotifiers> notifiers = currentShellNotifiers();
    notifiers->loads.calendarTabEvents.loading.setValue(true);
    auto loading = calendars->loadCalendars();
    const auto loaded = co_await loading;
    Q_UNUSED(loaded);
    const QList<CalendarEntity> all = flattenedCalendars(calendars->calendars());
    auto reloading = events->reloadCalendarEvents(all, false);
    const UnitResult reloaded = co_await reloading;
    // A reload that fetched nothing (the demonstration events, no month left to load, no
    // preference record) ends no load of its own: the flag raised above ends here.
    if (notifiers->loads.calendarTabEvents.loading.value() == std::optional<bool>(true))
        notifiers->loads.calendarTabEvents.end(!reloaded.isFailure());
    if (*alive && screen && onLoaded)
        onLoaded();
}

QCoro::Task<> loadCached(std::shared_ptr<CalendarEventListController> events)
{
    auto loading = events->loadCachedCalendarEvents();
    const UnitResult loaded = co_await loading;
    Q_UNUSED(loaded);
}

} // namespace

void CalendarScreen::startLoads()
{
    if (m_container.isDisposed())
        return;
    const auto events = m_container.notifier(calendarEventListControllerProvider(TabType::calendar));
    const auto calendars = m_container.notifier(calendarListControllerProvider);
    startTask(loadCached(events), "showing the cached calendar events");
    QPointer<CalendarScreen> self(this);
    startTask(initialLoad(calendars, events, m_alive, self,
                          [self] {
                              if (self)
                                  self->m_loaded = true;
                          }),
              "loading the calendar tab");
    applyDefaultPreviewColor();
    refreshItems();
}

void CalendarScreen::refreshItems()
{
    if (m_container.isDisposed())
        return;
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    if (!local)
        return;
    const auto controller = m_container.notifier(calendarEventListControllerProvider(TabType::calendar));
    const EventList *events = controller->state().valueOrNull();
    m_dataSource.setEvents(eventsShownInTab(events ? *events : EventList(),
                                            local->excludedCalendarIds.value_or(QStringList()),
                                            local->calendarAccounts));
}

void CalendarScreen::calendarsChanged(bool hadCalendars, bool hasCalendars)
{
    if (hadCalendars || !hasCalendars)
        return;
    applyDefaultPreviewColor();
    QPointer<CalendarScreen> self(this);
    QTimer::singleShot(0, this, guarded("calendar screen timer 2", [self] {
        if (self)
            self->refreshItems();
    }));
}

void CalendarScreen::applyDefaultPreviewColor()
{
    if (m_container.isDisposed())
        return;
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    const auto list = m_container.notifier(calendarListControllerProvider);
    const std::optional<CalendarEntity> chosen =
        defaultPreviewCalendar(flattenedCalendars(list->calendars()), m_user.defaultCalendarId,
                               local ? local->lastUsedCalendarIds : std::nullopt);
    QPointer<CalendarScreen> self(this);
    QTimer::singleShot(0, this, guarded("calendar screen timer 3", [self, chosen] {
        if (!self || !self->m_mainController.setDragPreviewColor || !chosen)
            return;
        self->m_mainController.setDragPreviewColor(QColor(chosen->backgroundColor));
    }));
}

void CalendarScreen::localSettingsChanged()
{
    const std::optional<CalendarLocalSettings> previous = m_lastLocal;
    const std::optional<CalendarLocalSettings> next = readLocalSettings(m_container);
    m_lastLocal = next;
    const std::optional<qint64> previousIndex = previous ? previous->calendarTypeIndex : std::nullopt;
    const std::optional<qint64> nextIndex = next ? next->calendarTypeIndex : std::nullopt;
    const bool sameIndex = previous && calendarTypeAt(previousIndex) == calendarTypeAt(nextIndex);
    const bool sameExcluded = previous && next && previous->excludedCalendarIds == next->excludedCalendarIds;
    // Watched values (zones, accounts) rebuild in any case.
    rebuild();
    if (sameIndex && sameExcluded)
        return;
    const CalendarType type = calendarTypeAt(nextIndex);
    bool changed = false;
    QDateTime date;
    if (type != m_calendarType) {
        date = displayDateForNewType(m_mainController.displayDate(), type == CalendarType::week,
                                     m_user.weekViewStartWeekday.value_or(0));
        m_calendarType = type;
        changed = true;
        if (m_toolbar)
            m_toolbar->refreshView();
        rebuildMainView();
    }
    refreshItems();
    QPointer<CalendarScreen> self(this);
    QTimer::singleShot(0, this, guarded("calendar screen timer 4", [self, type, changed, date] {
        if (!self)
            return;
        CalendarViewController::Change change;
        change.view = calendarViewOf(type);
        if (changed)
            change.displayDate = date;
        self->m_mainController.update(change);
    }));
}

// ---- Layout ----------------------------------------------------------------------

bool CalendarScreen::hasAccounts() const
{
    if (m_container.isDisposed())
        return false;
    const auto accounts = m_container.notifier(calendarIntegrationListControllerProvider);
    const QList<CalendarIntegrationAccount> *list = accounts->state().valueOrNull();
    return list && !list->isEmpty();
}

void CalendarScreen::buildContent()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    column->addWidget(m_content);
    auto *contentLayout = new QHBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    m_row = new QWidget(m_content);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_mainColumn = new QWidget(m_row);
    auto *main = new QVBoxLayout(m_mainColumn);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    row->addWidget(m_mainColumn, 1);
    contentLayout->addWidget(m_row);

    auto *holder = new QWidget;
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_region = new ui::PinchZoomScale(holder, m_initialScale, kMinHourHeightFloor, [this] { return m_scale; },
                                      [this](double value) { setScale(value); }, m_mainColumn);
    m_region->setObjectName(QStringLiteral("calendarMainRegion"));
    m_region->installEventFilter(this);
    m_region->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    main->addWidget(m_region, 1);

    const std::shared_ptr<CalendarViewPrefs> prefs =
        m_container.isDisposed() ? nullptr : m_container.read(calendarViewPrefsProvider);
    std::function<void()> openSettings = prefs ? prefs->openIntegrationSettings : std::function<void()>();
    m_placeholder = new ui::IntegrationConnectPlaceholder(
        QStringLiteral("Connect your Calendar to begin"),
        QStringLiteral("Sync with Calendar to bring in your schedule and stay organized."),
        QStringLiteral("Connect Calendar"),
        [openSettings] {
            if (openSettings)
                openSettings();
        },
        m_content);
    contentLayout->addWidget(m_placeholder);

    ui::QuorinButtonStyle fabStyle;
    fabStyle.width = 48;
    fabStyle.height = 48;
    fabStyle.borderRadius = 24;
    fabStyle.backgroundColor = ui::ThemeColor(&ui::currentPrimaryColor);
    fabStyle.cursor = Qt::PointingHandCursor;
    m_fab = new ui::QuorinButton(fabStyle, ui::QuorinButtonAnimationType::scale, this);
    m_fab->setObjectName(QStringLiteral("calendarNewEventButton"));
    m_fab->setChild(new PlusGlyph);
    m_fab->onTap = [this] { newEventFromButton(); };
    m_fab->hide();

    layoutContent();
}

void CalendarScreen::layoutContent()
{
    const bool accounts = hasAccounts();
    m_placeholder->setVisible(!accounts);
    m_row->setVisible(accounts);
    if (accounts) {
        // The side panel exists only while the layout is wide.
        if (m_wide && !m_sidePanel)
            buildSidePanel();
        if (!m_wide && m_sidePanel) {
            m_sidePanel->deleteLater();
            m_sidePanel->hide();
            m_sidePanel = nullptr;
            m_sideView = nullptr;
            m_monthHeader = nullptr;
            m_sideKey.clear();
        }
        buildToolbar();
        rebuildMainView();
        rebuildSideView();
    }
    m_fab->setVisible(m_narrow);
    if (m_narrow) {
        m_fab->adjustSize();
        const QSize size = m_fab->sizeHint();
        m_fab->setGeometry(width() - qRound(ui::px(12)) - size.width(), height() - qRound(ui::px(12)) - size.height(),
                           size.width(), size.height());
        m_fab->raise();
    }
}

void CalendarScreen::buildToolbar()
{
    if (m_toolbar) {
        const CalendarToolbarInputs &old = m_toolbar->inputs();
        if (old.date == startOfMonth(m_focusedDate) && old.isNarrow == m_narrow && old.isWide == m_wide)
            return;
        m_toolbar->hide();
        m_toolbar->deleteLater();
    }
    CalendarToolbarInputs inputs;
    inputs.date = startOfMonth(m_focusedDate);
    inputs.isNarrow = m_narrow;
    inputs.isWide = m_wide;
    inputs.tab = TabType::calendar;
    wireToolbarInputs(inputs, this, m_container, &CalendarLocalSettings::calendarTypeIndex, false,
                      &CalendarScreen::moveCalendarTo, &CalendarScreen::selectCalendarType);
    m_toolbar = new CalendarToolbar(std::move(inputs), m_mainColumn);
    static_cast<QVBoxLayout *>(m_mainColumn->layout())->insertWidget(0, m_toolbar);
    m_progressLine = nullptr;
    if (m_narrow) {
        ui::LoadStatusLine::Options options;
        options.height = kProgressLineThickness;
        options.thickness = kProgressLineThickness;
        options.showStatus = true;
        m_progressLine = new ui::LoadStatusLine(options, m_toolbar);
        m_progressLine->setObjectName(QStringLiteral("calendarProgressLine"));
        m_toolbar->installEventFilter(this);
        showLoadState();
        placeProgressLine();
    }
}

void CalendarScreen::placeProgressLine()
{
    if (!m_progressLine || !m_toolbar)
        return;
    const int thickness = m_progressLine->sizeHint().height();
    m_progressLine->setGeometry(0, m_toolbar->height() - thickness, m_toolbar->width(), thickness);
    m_progressLine->raise();
    m_progressLine->show();
}

void CalendarScreen::showLoadState()
{
    if (!m_progressLine || !m_notifiers)
        return;
    const LoadState &load = m_notifiers->loads.calendarTabEvents;
    ui::LoadStatusLine::Options options = m_progressLine->options();
    options.isLoading = load.loading.value();
    options.isSuccess = load.result.value();
    m_progressLine->setOptions(options);
}

void CalendarScreen::buildSidePanel()
{
    m_sidePanel = new SurfacePanel(m_row);
    m_sidePanel->setObjectName(QStringLiteral("calendarSidePanel"));
    m_sidePanel->setFixedWidth(qRound(ui::px(kSidePanelWidth)));
    auto *column = new QVBoxLayout(m_sidePanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    static_cast<QHBoxLayout *>(m_row->layout())->insertWidget(0, m_sidePanel);
    setFocusedDate(m_focusedDate);
}

void CalendarScreen::setFocusedDate(const QDateTime &date)
{
    m_focusedDate = date;
    if (m_sidePanel) {
        if (m_monthHeader) {
            m_monthHeader->hide();
            m_monthHeader->deleteLater();
        }
        QPointer<CalendarScreen> self(this);
        m_monthHeader = new MiniMonthHeader(startOfMonth(date), [self](const QDateTime &picked) {
            if (self)
                self->moveCalendarTo(picked);
        }, m_sidePanel);
        static_cast<QVBoxLayout *>(m_sidePanel->layout())->insertWidget(0, m_monthHeader);
    }
    // The row is hidden without accounts; a tab not shown now still follows every change.
    if (m_row && !m_row->isHidden())
        buildToolbar();
}

QString CalendarScreen::displayTimeZone() const
{
    return displayTimeZoneOf(m_container, &CalendarLocalSettings::defaultTimezone);
}

CalendarViewWidgetConfig CalendarScreen::mainConfig() const
{
    const std::optional<CalendarLocalSettings> local = readLocalSettings(m_container);
    CalendarViewSetup setup;
    setup.pane = false;
    setup.type = m_calendarType;
    setup.scale = m_scale;
    setup.minScale = m_minScale;
    setup.wide = m_wide;
    setup.narrow = m_narrow;
    setup.region = m_region ? QSizeF(m_region->size()) / std::max(0.01, ui::px(1)) : QSizeF();
    setup.firstDayOfWeek = m_user.firstDayOfWeek;
    setup.timeZone = displayTimeZone();
    setup.secondaryTimeZone = local ? local->secondaryTimezone : std::nullopt;
    setup.defaultDragDurationMinutes = m_user.defaultDurationInMinutes;
    setup.initialDisplayDate = m_initialDisplayDate;
    setup.initialTime = m_initialTime;
    setup.today = QDate::currentDate();
    CalendarViewWidgetConfig config = calendarViewConfig(setup);
    wireViewCallbacks(
        config, this, m_container, local, [](CalendarScreen &host) { host.afterCalendarViewChanged(false); }, &CalendarScreen::onScrolledDate);
    if (m_decorator)
        m_decorator(config, false);
    return config;
}

CalendarViewWidgetConfig CalendarScreen::sideConfig() const
{
    CalendarViewWidgetConfig config = mainConfig();
    const QString zone = displayTimeZone();
    config.key = QStringLiteral("sideCalendar ") + QString::number(m_user.firstDayOfWeek.value_or(7)) +
                 QLatin1Char(' ') + QString::number(QDate::currentDate().day()) + QLatin1Char(' ') + zone;
    config.view = CalendarView::month;
    config.viewHeaderHeight = 24;
    config.monthViewSettings.appointmentDisplayMode = MonthAppointmentDisplayMode::none;
    config.monthViewSettings.appointmentDisplayCount = 0;
    config.allowAppointmentResize = false;
    config.layoutSize.reset();
    config.secondaryTimeZone.reset();
    config.todayHighlightColor = ui::withAlpha(ui::themeSecondaryColor(), 0.2);
    QPointer<CalendarScreen> self(const_cast<CalendarScreen *>(this));
    config.onViewChanged = [self](const ViewChangedInfo &) {
        if (self)
            QTimer::singleShot(0, self, guarded("calendar screen timer 5", [self] {
                if (self)
                    self->afterCalendarViewChanged(true);
            }));
    };
    config.onAgendaDateChanged = {};
    config.onDragStart = {};
    config.onDrop = {};
    config.onResizeStart = {};
    config.onResizeEnd = {};
    config.onRangeSelected = {};
    config.allowDragAndDrop = false;
    if (m_decorator)
        m_decorator(config, true);
    return config;
}

void CalendarScreen::rebuildMainView()
{
    if (!m_region || m_row->isHidden())
        return;
    CalendarViewWidgetConfig config = mainConfig();
    QWidget *holder = m_region->child();
    if (m_mainView && m_mainKey == config.key) {
        mainView()->setConfig(std::move(config));
        return;
    }
    // Another identity: the engine's state starts afresh.
    if (m_mainView) {
        m_mainView->hide();
        m_mainView->deleteLater();
    }
    m_mainKey = config.key;
    auto *created = new CalendarViewWidget(std::move(config), m_dataSource, m_mainController, holder);
    created->setObjectName(QStringLiteral("calendarMainView"));
    m_mainView = created;
    holder->layout()->addWidget(m_mainView);
    m_mainView->show();
    // A new engine knows no preview colour of its own choosing.
    applyDefaultPreviewColor();
}

void CalendarScreen::rebuildSideView()
{
    if (!m_sidePanel)
        return;
    CalendarViewWidgetConfig config = sideConfig();
    if (m_sideView && m_sideKey == config.key) {
        sideView()->setConfig(std::move(config));
        return;
    }
    if (m_sideView) {
        m_sideView->hide();
        m_sideView->deleteLater();
    }
    m_sideKey = config.key;
    auto *created = new CalendarViewWidget(std::move(config), m_dataSource, m_sideController, m_sidePanel);
    created->setObjectName(QStringLiteral("calendarSideView"));
    m_sideView = created;
    static_cast<QVBoxLayout *>(m_sidePanel->layout())->addWidget(m_sideView, 1);
    m_sideView->show();
}

void CalendarScreen::rebuild()
{
    if (!m_content)
        return;
    layoutContent();
}

void CalendarScreen::resizeEvent(QResizeEvent *event)
{
    runGuarded("CalendarScreen::resizeEvent", [&] {
        QWidget::resizeEvent(event);
        const double width = event->size().width() / std::max(0.01, ui::px(1));
        const bool wide = width > kWideAbove;
        const bool narrow = width < kNarrowBelow;
        const bool changed = wide != m_wide || narrow != m_narrow || !m_laidOut;
        m_wide = wide;
        m_narrow = narrow;
        m_laidOut = true;
        if (changed)
            layoutContent();
        else if (m_narrow)
            layoutContent();
    });
}

bool CalendarScreen::eventFilter(QObject *watched, QEvent *event)
{
    return runGuarded("CalendarScreen::eventFilter", false, [&]() -> bool {
        if (watched == m_region && event->type() == QEvent::Resize)
            onViewRegionResized(this, m_region, m_minScale, &CalendarScreen::rebuildMainView);
        if (watched == m_toolbar && event->type() == QEvent::Resize)
            placeProgressLine();
        return QWidget::eventFilter(watched, event);
    });
}

// ---- Scale -----------------------------------------------------------------------

namespace {

void saveScaleDebounced(QObject *context, state::ProviderContainer &container, double value)
{
    named::debounce(QStringLiteral("set_initial_calendar_scale"), 500ms, context, [&container, value] {
        storeLocalSettings(container, {.initialCalendarScale = value});
    });
}

} // namespace

void CalendarScreen::setScale(double value)
{
    if (m_calendarType == CalendarType::month)
        return;
    m_scale = value;
    saveScaleDebounced(this, m_container, m_scale);
    rebuildMainView();
}

void CalendarScreen::onZoomStep(std::optional<double> step)
{
    zoomKeepingScrollCentre(m_mainController, [this, step] {
        double value = step.value_or(0) >= 0 ? m_scale - 3 : m_scale + 3;
        value = std::min(std::max(value, m_minScale), kMaxHourHeight);
        m_scale = value;
        saveScaleDebounced(this, m_container, m_scale);
        rebuildMainView();
    });
}

void CalendarScreen::fitScaleToHeight(double height)
{
    const double fit = minScaleForHeight(height);
    if (fit <= m_scale)
        return;
    if (m_calendarType != CalendarType::month) {
        m_scale = fit;
        rebuildMainView();
    }
    saveScaleDebounced(this, m_container, m_scale);
}

// ---- Navigation ------------------------------------------------------------------

void CalendarScreen::moveCalendarTo(const QDateTime &date, std::optional<QDateTime> weekStart)
{
    setFocusedDate(startOfMonth(date));
    CalendarViewController::Change change;
    change.reason = QStringLiteral("move");
    change.selectedDate = date;
    change.agendaDate = date;
    change.displayDate = weekStart.value_or(date);
    m_mainController.update(change);
    m_sideController.update(change);
}

HostNavigation CalendarScreen::navigation()
{
    return hostNavigation(this, m_mainController, m_container, &CalendarLocalSettings::calendarTypeIndex,
                          m_focusedDate, m_user.weekViewStartWeekday.value_or(0), &CalendarScreen::moveCalendarTo);
}

void CalendarScreen::goToToday() { goToTodayIn(navigation()); }

void CalendarScreen::previousPeriod() { stepPeriodIn(navigation(), false); }

void CalendarScreen::nextPeriod() { stepPeriodIn(navigation(), true); }

bool CalendarScreen::previousDayKeepingTime() { return stepDayKeepingTimeIn(navigation(), false); }

bool CalendarScreen::nextDayKeepingTime() { return stepDayKeepingTimeIn(navigation(), true); }

bool CalendarScreen::selectCalendarType(CalendarType type)
{
    if (!readLocalSettings(m_container))
        return false;
    storeLocalSettings(m_container, {.calendarTypeIndex = calendarTypeIndex(type)});
    reportCalendarViewChange(type);
    return true;
}

void CalendarScreen::goToDayViewFromPreview(const QDateTime &date)
{
    if (storeDayView(m_container, &CalendarLocalUpdate::calendarTypeIndex))
        moveCalendarTo(date);
}

void CalendarScreen::reportCalendarViewChange(CalendarType type)
{
    startTask(trackEvent(QStringLiteral("calendar_view_change"), {{QStringLiteral("view"), viewTypeLabel(type)}}),
              "reporting a calendar view change");
}

void CalendarScreen::onScrolledDate(const QDate &date)
{
    const QDateTime at(date, QTime(0, 0));
    setFocusedDate(at);
    CalendarViewController::Change change;
    change.selectedDate = at;
    change.displayDate = at;
    m_mainController.update(change);
    m_sideController.update(change);
    m_agendaScrolling = true;
    QPointer<CalendarScreen> self(this);
    named::debounce(QStringLiteral("agenda_scroll"), 300ms, this, [self] {
        if (self)
            self->m_agendaScrolling = false;
    });
}

void CalendarScreen::afterCalendarViewChanged(bool side)
{
    const auto monthFollow = [this] {
        const std::optional<QDateTime> display = m_mainController.displayDate();
        if (display && (display->date().year() != m_focusedDate.date().year() ||
                        display->date().month() != m_focusedDate.date().month()))
            setFocusedDate(startOfMonth(*display));
    };
    if (side) {
        const std::optional<QDateTime> main = m_mainController.displayDate();
        const std::optional<QDateTime> other = m_sideController.displayDate();
        if (main && other && main->date().year() == other->date().year() && main->date().month() == other->date().month())
            return;
        CalendarViewController::Change change;
        change.selectedDate = m_sideController.selectedDate();
        change.displayDate = m_sideController.displayDate();
        change.agendaDate = m_sideController.agendaDate();
        m_mainController.update(change);
        monthFollow();
        return;
    }
    if (m_agendaScrolling || !m_loaded)
        return;
    if (m_wide && m_sidePanel) {
        CalendarViewController::Change change;
        change.selectedDate = m_mainController.selectedDate();
        change.displayDate = m_mainController.displayDate();
        change.agendaDate = m_mainController.agendaDate();
        m_sideController.update(change);
    }
    if (!m_container.isDisposed()) {
        const auto calendars = m_container.notifier(calendarListControllerProvider);
        const auto events = m_container.notifier(calendarEventListControllerProvider(TabType::calendar));
        startTask(events->loadCalendarEvents(flattenedCalendars(calendars->calendars()), true,
                                             m_mainController.displayDate().value_or(QDateTime::currentDateTime())),
                  "loading the calendar tab's range");
    }
    monthFollow();
}

void CalendarScreen::newEventFromButton()
{
    const bool allDay = m_mainController.view() == CalendarView::month;
    const QDateTime start = nextIntervalBoundary(QDateTime::currentDateTime(), 15min);
    const QDateTime end = allDay ? start : start.addSecs(60LL * m_user.defaultDurationInMinutes.value_or(60));
    if (m_container.isDisposed())
        return;
    const std::shared_ptr<CalendarEditingHooks> hooks = m_container.read(calendarEditingHooksProvider);
    if (hooks && hooks->openEventEditor)
        hooks->openEventEditor(start, end, allDay, TabType::calendar, CalendarTaskEditSourceType::fab);
}

} // namespace quorin::calendar_view
