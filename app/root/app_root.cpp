#include "app/root/app_root.h"

#include "app/core/analytics/analytics.h"
#include "app/root/app_localizations.h"
#include "app/root/bootstrap.h"
#include "app/root/app_router.h"
#include "app/root/splash_gate.h"
#include "app/core/stack_trace.h"
#include "app/core/start_task.h"
#include "app/core/window/screens.h"
#include "app/ui/app_theme.h"
#include "app/ui/style_changed.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "app/ui/zoom_scope.h"

#include <QApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QPalette>
#include <QPixmapCache>
#include <QStackedLayout>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcBootstrap)

namespace quorin::root {

namespace {

// The theme mode of the design system and both of its themes, built on every build.
void applyDesignThemeMode(const QString &themeMode, QWidget *)
{
    ui::UiGlobals::setThemeMode(ui::themeModeFromName(themeMode));
    ui::AppTheme light;
    light.brightness = ui::Brightness::light;
    ui::AppTheme dark;
    dark.brightness = ui::Brightness::dark;
    ui::UiGlobals::setThemes(ui::buildAppTheme(light), ui::buildAppTheme(dark));
}

// Every size and font of the controls goes through the design system's metrics; the
// plain widgets of the route pages take the application font, scaled and zoomed.
void applyDesignTextScale(double textScale, QWidget *root)
{
    ui::UiMetrics::instance().setTextScale(textScale);
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * textScale * ui::UiMetrics::instance().zoom());
    root->setFont(font);
}

void sendUsageEvent(const QString &name, const QJsonObject &properties)
{
    AnalyticsProperties values;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        values.append({it.key(), it.value()});
    startTask(trackEvent(name, values), "usage event");
}

AppOptions withDefaults(AppOptions options)
{
    if (!options.preferences) {
        options.preferences = [](startup::AppContainer &) {
            return std::make_shared<PreferencesNotifier>(AppPreferences{});
        };
    }
    if (!options.applyThemeMode)
        options.applyThemeMode = applyDesignThemeMode;
    if (!options.applyTextScale)
        options.applyTextScale = applyDesignTextScale;
    if (!options.trackEvent)
        options.trackEvent = sendUsageEvent;
    return options;
}

} // namespace

bool appIsDark()
{
    return ui::isDarkMode();
}

WindowSizeReporter::WindowSizeReporter(QWidget *watched, Report report, QObject *parent)
    : QObject(parent), m_window(watched ? watched->window() : nullptr), m_report(std::move(report)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kWindowSizeReportDelayMs);
    connect(m_timer, &QTimer::timeout, this, &WindowSizeReporter::measure);
    if (m_window)
        m_window->installEventFilter(this);
    // A move to another screen reaches the window as ScreenChangeInternal; a screen that
    // changes its scale or size under the window is told by the screen plug-in.
    QPointer<WindowSizeReporter> self(this);
    m_screenChanges = window::listenForScreenChanges([self] {
        if (self)
            self->metricsChanged();
    });
}

WindowSizeReporter::~WindowSizeReporter()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

bool WindowSizeReporter::isPending() const
{
    return m_timer->isActive();
}

bool WindowSizeReporter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::ScreenChangeInternal:
            metricsChanged();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowSizeReporter::metricsChanged()
{
    m_timer->start();
}

void WindowSizeReporter::measure()
{
    if (!m_window)
        return;
    // Widget sizes are logical already: the physical size over the pixel ratio.
    const QSize size = m_window->size();
    // Sent even when equal to the last one: the scale may have changed underneath.
    if (m_lastSize && m_report)
        m_report(size);
    m_lastSize = size;
}

App::App(startup::AppContainer &container, AppOptions options, ValueNotifier<bool> *signedIn, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_options(withDefaults(std::move(options))),
      m_signedIn(signedIn),
      m_stack(new QStackedLayout(this)),
      m_empty(new QWidget)
{
    setObjectName(QStringLiteral("app"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_empty->setObjectName(QStringLiteral("appLoading"));
    m_stack->addWidget(m_empty);
    m_preferences = m_options.preferences(m_container);
    QPointer<App> self(this);
    m_preferencesSubscription = m_preferences->listen([self] {
        if (self)
            self->rebuild();
    });
    rebuild();
    // The page surface follows every change of the theme in force, the desktop's own
    // light or dark switch among them, not only a new theme mode in the preferences.
    setAutoFillBackground(true);
    ui::onStyleChanged(this, [this] {
        QPalette palette = this->palette();
        const ui::ColorScheme &scheme = ui::currentTheme().colorScheme;
        palette.setColor(QPalette::Window, scheme.surface);
        palette.setColor(QPalette::WindowText, scheme.onSurface);
        setPalette(palette);
    });
}

App::~App() = default;

void App::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Built off screen, the zoom of this container's preferences takes effect now.
    if (m_zoomScope) {
        m_zoomScope->refresh();
        m_options.applyTextScale(m_textScale, this);
    }
    if (m_sizeReporter)
        return;
    QPointer<App> self(this);
    m_sizeReporter = new WindowSizeReporter(this, [self](QSize size) {
        if (!self)
            return;
        QJsonObject properties;
        properties.insert(QStringLiteral("width"), size.width());
        properties.insert(QStringLiteral("height"), size.height());
        self->m_options.trackEvent(QStringLiteral("window_size"), properties);
    }, this);
}

void App::rebuild()
{
    const std::optional<AppPreferences> &preferences = m_preferences->value();
    m_themeMode = preferences && preferences->themeMode ? *preferences->themeMode : QStringLiteral("system");
    m_options.applyThemeMode(m_themeMode, this);
    QPixmapCache::setCacheLimit(kImageCacheBytes / 1024);

    if (!preferences) {
        // A record read again (the user's account changed) keeps the screens up: once
        // built, the router is never swapped for the blank page.
        if (!m_router)
            m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_textScale = preferences->textScaler.value_or(1.0);
    const bool firstBuild = !m_router;
    if (firstBuild)
        buildRouter();
    // The zoom first: the text scale's fonts are drawn at it.
    m_zoomScope->refresh();
    m_options.applyTextScale(m_textScale, this);
    if (!firstBuild)
        return;
    static bool firstRoute = true;
    if (firstRoute)
        qCDebug(lcBootstrap, "first route %s", qPrintable(m_router->location()));
    firstRoute = false;
    Q_EMIT routed(m_router->location(), m_router->routeName());
}

void App::retire()
{
    m_preferencesSubscription.close();
    // Its container is on its way out: a sign-in seen now would build the signed-in
    // screens on it, and they would take the window-wide hooks from the App on screen.
    if (m_router)
        m_router->stopFollowingSignIn();
}

double App::zoomFactor() const
{
    return m_zoomScope ? m_zoomScope->factor() : 1.0;
}

void App::buildRouter()
{
    installLocalization();
    root::AppRouter::setBuildErrorHandler([](std::exception_ptr error) {
        reportUiError(error, StackTrace::current().toString());
    });
    m_router = new root::AppRouter(root::AppRouter::defaultRoutes(), m_signedIn, this);
    QPointer<App> self(this);
    connect(m_router, &root::AppRouter::locationChanged, this, [self](const QString &location, const QString &name) {
        if (self)
            Q_EMIT self->routed(location, name);
    });
    for (const startup::RoutePage &route : m_options.routes) {
        if (!route.build)
            continue;
        startup::AppContainer *container = &m_container;
        m_router->setPageBuilder(route.path, [build = route.build, container](QWidget *parent) {
            return build(parent, *container);
        });
    }
    m_zoomScope = new ui::AppZoomScope(m_router, this);
    m_zoomScope->setObjectName(QStringLiteral("appZoom"));
    m_zoomScope->preferredRatio = [self]() -> std::optional<double> {
        const std::optional<AppPreferences> preferences = self ? self->m_preferences->value() : std::nullopt;
        return preferences ? preferences->devicePixelRatio : std::nullopt;
    };
    m_stack->addWidget(m_zoomScope);
    m_stack->setCurrentWidget(m_zoomScope);
}

void retireReplacedApps(SplashGate *gate)
{
    QObject::connect(gate, &SplashGate::containerReady, gate, [gate] {
        for (App *app : gate->findChildren<App *>(Qt::FindDirectChildrenOnly)) {
            if (app != gate->currentApp())
                app->retire();
        }
    });
}

SplashGate *createAppRoot(const std::vector<startup::AppModule> &modules, QWidget *parent)
{
    const startup::WarmUpPlan plan = startup::combinedWarmUp(modules);
    AppOptions app;
    // The program waits for the stored preferences of the module that keeps them.
    app.preferences = startup::appearanceSource(modules);
    for (const startup::AppModule &module : modules)
        app.routes.insert(app.routes.end(), module.routes.begin(), module.routes.end());

    SplashGate::Options options;
    options.bootstrap = [plan] { return bootstrap(defaultBootstrapSteps(plan)); };
    options.createContainer = [plan] { return startup::createContainer(plan); };
    options.darkMode = appIsDark;
    options.buildApp = [app](startup::AppContainer &container, QWidget *parent) -> QWidget * {
        return new App(container, app, nullptr, parent);
    };
    auto *gate = new SplashGate(std::move(options), parent);
    gate->setObjectName(QStringLiteral("appRoot"));
    retireReplacedApps(gate);
    QObject::connect(gate, &SplashGate::startFailed, gate, [](const QString &message) {
        qCWarning(lcBootstrap, "start-up failed: %s", qPrintable(message));
    });
    return gate;
}

} // namespace quorin::root
