#pragma once

#include "app/core/startup/app_container.h"
#include "app/core/state/value_notifier.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMovie;
class QPushButton;
class QStackedLayout;

namespace quorin::root {

using startup::AppContainer;
using startup::AppContainerPtr;

inline constexpr char kSplashAsset[] = "assets/app_icon/splash";

// "assets/app_icon/splash.gif", or "splash-dark.gif" in dark mode.
QString splashAssetKey(bool dark);

// The splash: the splash image centred on the theme's surface colour. When start-up
// fails it says what failed and offers to try again.
class SplashView : public QWidget {
    Q_OBJECT
public:
    explicit SplashView(bool dark, QWidget *parent = nullptr);

    QColor background() const;
    void showFailure(const QString &message);
    void clearFailure();
    bool showsFailure() const;
    QString failureText() const;

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeImage();

    bool m_dark;
    QLabel *m_image;
    QMovie *m_movie = nullptr;
    QLabel *m_failure;
    QPushButton *m_retry;
};

// The root view's gate: runs the start-up sequence behind the splash, then shows the
// application inside the container it returned. Whenever the signed-in flag changes it
// builds a new container, switches the application over to it and disposes the old one
// once nothing built from it is left on screen.
class SplashGate : public QWidget {
    Q_OBJECT
public:
    using Bootstrap = std::function<QCoro::Task<AppContainerPtr>()>;
    using ContainerFactory = std::function<QCoro::Task<AppContainerPtr>()>;
    using AppBuilder = std::function<QWidget *(AppContainer &container, QWidget *parent)>;

    struct Options {
        Bootstrap bootstrap;                  // required
        ContainerFactory createContainer;     // an empty warm-up unless set
        AppBuilder buildApp;                  // the router with its pages unless set
        std::function<bool()> darkMode;       // the system's palette unless set
        ValueNotifier<bool> *signedIn = nullptr; // signedInNotifier() unless set
    };

    enum class Phase { starting, failed, running, switching };

    explicit SplashGate(Options options, QWidget *parent = nullptr);
    ~SplashGate() override;

    Phase phase() const { return m_phase; }
    AppContainer *currentContainer() const { return m_current.get(); }
    QWidget *currentApp() const { return m_app; }
    SplashView *splash() const { return m_splash; }

    // Runs the start-up sequence again after a failure.
    void retry();

Q_SIGNALS:
    void containerReady();
    void containerDisposed();
    void startFailed(const QString &message);

private:
    void startBootstrap();
    void onSignedInChanged();
    void showContainer(AppContainerPtr container);

    Options m_options;
    QStackedLayout *m_stack;
    SplashView *m_splash;
    QPointer<QWidget> m_app;
    AppContainerPtr m_current;
    Phase m_phase = Phase::starting;
    bool m_signedIn = false;
    quint64 m_switchGeneration = 0;
    ValueNotifier<bool>::Subscription m_signedInSubscription;
};

} // namespace quorin::root
