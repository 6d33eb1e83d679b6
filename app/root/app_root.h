#pragma once

// The root of what the user sees: AppRoot runs the start-up behind the splash gate, then
// App shows the router inside the current container.

#include "app/core/startup/app_container.h"
#include "app/core/startup/app_module.h"
#include "app/root/app_router.h"
#include "app/root/splash_gate.h"
#include "app/core/state/value_notifier.h"

#include <QJsonObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class QTimer;

namespace quorin::ui {
class AppZoomScope;
}


namespace quorin::root {

inline constexpr char kAppTitle[] = "Quorin";
inline constexpr int kWindowSizeReportDelayMs = 500;
inline constexpr int kImageCacheBytes = 52'428'800;

// What App reads of the local preferences.
using AppPreferences = startup::StoredAppearance;
using PreferencesNotifier = startup::AppearanceNotifier;

// What App is built with. The root fills in the pages from its module list; the other
// members default to the design system and the analytics client when left unset.
struct AppOptions {
    // The container's local preferences; none while they load. Unset: loaded, empty.
    std::function<std::shared_ptr<PreferencesNotifier>(startup::AppContainer &)> preferences;
    // Applies the theme mode ("system" when none is stored) to the interface; the design
    // system's mode and both of its themes unless set.
    std::function<void(const QString &themeMode, QWidget *root)> applyThemeMode;
    // Applies the text scale to every page; the design system's metrics unless set.
    std::function<void(double textScale, QWidget *root)> applyTextScale;
    // The pages of the router's routes that the modules build (the shell, the sign-in
    // screen); a route without one shows a page naming it.
    std::vector<startup::RoutePage> routes;
    // Sends a usage event; trackEvent unless set.
    std::function<void(const QString &name, const QJsonObject &properties)> trackEvent;
};

// Dark by the theme mode App applied, or by the desktop's scheme in "system" mode (the
// mode until the first build).
bool appIsDark();

// Reports the window's logical size 500 ms after its last change of size or scale (a
// resize, a move to another screen, a change of the screens); the first measurement only
// sets the baseline.
class WindowSizeReporter : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(QSize size)>;
    WindowSizeReporter(QWidget *watched, Report report, QObject *parent = nullptr);
    ~WindowSizeReporter() override;

    bool isPending() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void metricsChanged();
    void measure();

    QPointer<QWidget> m_window;
    Report m_report;
    QTimer *m_timer;
    std::optional<QSize> m_lastSize;
    // The screen plug-in's subscription (engine::ScreenInfo::Subscription).
    std::shared_ptr<std::function<void()>> m_screenChanges;
};

// The application root inside one container: applies the theme mode, zoom and text
// scale, waits for the local preferences, then shows the router inside the zoom scope.
class App : public QWidget {
    Q_OBJECT
public:
    App(startup::AppContainer &container, AppOptions options, ValueNotifier<bool> *signedIn = nullptr,
        QWidget *parent = nullptr);
    ~App() override;

    // Null while the local preferences load.
    root::AppRouter *router() const { return m_router; }
    double textScale() const { return m_textScale; }
    QString themeMode() const { return m_themeMode; }
    // The factor the interface is drawn at: the stored pixel ratio over the display's.
    double zoomFactor() const;
    // Stops following the preferences and the signed-in flag: an App that another
    // container's App replaced builds no screens and applies no theme while it waits to
    // be deleted.
    void retire();

Q_SIGNALS:
    void routed(const QString &location, const QString &routeName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void buildRouter();

    startup::AppContainer &m_container;
    AppOptions m_options;
    ValueNotifier<bool> *m_signedIn;
    std::shared_ptr<PreferencesNotifier> m_preferences;
    PreferencesNotifier::Subscription m_preferencesSubscription;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    QPointer<root::AppRouter> m_router;
    ui::AppZoomScope *m_zoomScope = nullptr;
    WindowSizeReporter *m_sizeReporter = nullptr;
    QString m_themeMode = QStringLiteral("system");
    double m_textScale = 1.0;
};

// The App of a replaced container lives until the next turn of the event loop, and its
// preferences may still arrive then (a stored sign-in replaces the first container
// early). Retired at once, it builds no second shell, whose start would point the
// process-wide hooks (error reports) at screens about to go.
void retireReplacedApps(SplashGate *gate);

// The root view that the entry point runs: the splash gate over bootstrap, showing App
// with the modules' pages inside each container the modules' warm-up made.
SplashGate *createAppRoot(const std::vector<startup::AppModule> &modules, QWidget *parent);

} // namespace quorin::root
