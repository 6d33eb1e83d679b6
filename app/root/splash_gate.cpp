#include "app/root/splash_gate.h"

#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/root/app_router.h"
#include "app/core/flags/app_flags.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <exception>

namespace quorin::root {

namespace {

constexpr int kSplashImageWidth = 200;
constexpr char kLogoAsset[] = "assets/app_icon/ic_logo_radius_windows.png";

bool systemIsDark()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

QString splashAssetKey(bool dark)
{
    return QLatin1String(kSplashAsset) + (dark ? QStringLiteral("-dark.gif") : QStringLiteral(".gif"));
}

SplashView::SplashView(bool dark, QWidget *parent)
    : QWidget(parent), m_dark(dark), m_image(new QLabel(this)), m_failure(new QLabel), m_retry(new QPushButton)
{
    setObjectName(QStringLiteral("splash"));
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString asset = AssetBundle::instance().filePath(splashAssetKey(dark));
    if (QFile::exists(asset)) {
        m_movie = new QMovie(asset, QByteArray(), this);
        m_image->setMovie(m_movie);
        m_movie->start();
    } else {
        // Without the animation the still logo stands in for it.
        const QPixmap logo(AssetBundle::instance().filePath(QLatin1String(kLogoAsset)));
        if (!logo.isNull())
            m_image->setPixmap(logo);
    }
    m_image->setScaledContents(true);

    // Below the image: what failed and a way to try again, hidden until start-up fails.
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    m_failure->setObjectName(QStringLiteral("splashFailure"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette text = m_failure->palette();
    text.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(35, 35, 37));
    m_failure->setPalette(text);
    m_retry->setObjectName(QStringLiteral("splashRetry"));
    m_retry->setText(QStringLiteral("Try again"));
    column->addWidget(m_failure);
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addSpacing(48);
    m_failure->hide();
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &SplashView::retryRequested);
}

QColor SplashView::background() const
{
    // The surface colour of the application theme for this brightness.
    return m_dark ? QColor(35, 35, 37) : QColor(243, 243, 245);
}

void SplashView::showFailure(const QString &message)
{
    m_failure->setText(QStringLiteral("Quorin could not start.\n%1").arg(message));
    m_failure->show();
    m_retry->show();
    m_retry->setEnabled(true);
}

void SplashView::clearFailure()
{
    m_failure->hide();
    m_failure->clear();
    m_retry->hide();
}

bool SplashView::showsFailure() const
{
    return !m_failure->isHidden();
}

QString SplashView::failureText() const
{
    return m_failure->text();
}

void SplashView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), background());
}

void SplashView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeImage();
}

void SplashView::placeImage()
{
    QSize size;
    if (m_movie)
        size = m_movie->currentImage().size();
    else if (!m_image->pixmap().isNull())
        size = m_image->pixmap().size();
    else {
        m_image->hide();
        return;
    }
    if (size.isEmpty())
        size = QSize(kSplashImageWidth, kSplashImageWidth);
    // 200 wide, kept whole inside the window.
    size.scale(QSize(qMin(kSplashImageWidth, width()), height()), Qt::KeepAspectRatio);
    m_image->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

SplashGate::SplashGate(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_stack(new QStackedLayout(this))
{
    if (!m_options.createContainer)
        m_options.createContainer = [] { return startup::createContainer({}); };
    if (!m_options.signedIn)
        m_options.signedIn = &signedInNotifier();
    if (!m_options.buildApp) {
        m_options.buildApp = [flag = m_options.signedIn](AppContainer &, QWidget *parent) -> QWidget * {
            return new AppRouter(AppRouter::defaultRoutes(), flag, parent);
        };
    }
    if (!m_options.darkMode)
        m_options.darkMode = systemIsDark;

    m_stack->setContentsMargins(0, 0, 0, 0);
    m_splash = new SplashView(m_options.darkMode(), this);
    m_stack->addWidget(m_splash);
    connect(m_splash, &SplashView::retryRequested, this, &SplashGate::retry);

    m_signedIn = m_options.signedIn->value();
    QPointer<SplashGate> self(this);
    m_signedInSubscription = m_options.signedIn->listen([self] {
        if (self)
            self->onSignedInChanged();
    });
    startBootstrap();
}

SplashGate::~SplashGate()
{
    m_signedInSubscription.close();
    ++m_switchGeneration; // a container still being made is not shown
    if (m_app)
        delete m_app.data();
    if (m_current)
        m_current->dispose();
}

void SplashGate::startBootstrap()
{
    m_phase = Phase::starting;
    m_splash->clearFailure();
    QPointer<SplashGate> self(this);
    [](QPointer<SplashGate> gate, Bootstrap bootstrap) -> QCoro::Task<> {
        AppContainerPtr container;
        QString failure;
        try {
            auto start = bootstrap();
            container = co_await start;
            if (!container)
                failure = QStringLiteral("the start-up sequence returned no container");
        } catch (...) {
            failure = describeException(std::current_exception());
        }
        if (!gate) {
            if (container)
                container->dispose();
            co_return;
        }
        if (!failure.isEmpty()) {
            // The splash stays; nothing behind it was built, so trying again loses nothing.
            gate->m_phase = Phase::failed;
            gate->m_splash->showFailure(failure);
            Q_EMIT gate->startFailed(failure);
            co_return;
        }
        gate->showContainer(std::move(container));
        // A change of the flag during the start is followed now.
        gate->onSignedInChanged();
    }(self, m_options.bootstrap);
}

void SplashGate::retry()
{
    if (m_phase == Phase::failed)
        startBootstrap();
}

void SplashGate::onSignedInChanged()
{
    // While the first container is still being made, the change waits for it: a second
    // container made alongside would race it for the screen.
    if (!m_current)
        return;
    const bool signedIn = m_options.signedIn->value();
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    m_phase = Phase::switching;
    const quint64 generation = ++m_switchGeneration;
    QPointer<SplashGate> self(this);
    [](QPointer<SplashGate> gate, ContainerFactory create, quint64 generation) -> QCoro::Task<> {
        AppContainerPtr container;
        try {
            auto making = create();
            container = co_await making;
        } catch (...) {
            // The old container stays current and on screen.
            co_return;
        }
        if (!container)
            co_return;
        // A gate that has gone, or a later change of the flag, makes this container
        // obsolete: nobody will ever read it, so it goes at once.
        if (!gate || gate->m_switchGeneration != generation) {
            container->dispose();
            co_return;
        }
        gate->showContainer(std::move(container));
    }(self, m_options.createContainer, generation);
}

void SplashGate::showContainer(AppContainerPtr container)
{
    AppContainerPtr old = std::move(m_current);
    QPointer<QWidget> oldApp = m_app;
    m_current = std::move(container);
    m_app = m_options.buildApp(*m_current, this);
    m_stack->addWidget(m_app);
    m_stack->setCurrentWidget(m_app);
    m_phase = Phase::running;
    Q_EMIT containerReady();

    if (!old)
        return;
    // The old screens leave the tree now; their container goes once they are destroyed,
    // after this turn of the event loop, so nothing still drawing reads a disposed one.
    QPointer<SplashGate> self(this);
    auto disposeOld = [self, old] {
        old->dispose();
        if (self)
            Q_EMIT self->containerDisposed();
    };
    if (oldApp) {
        m_stack->removeWidget(oldApp);
        oldApp->hide();
        connect(oldApp, &QObject::destroyed, this, disposeOld, Qt::QueuedConnection);
        oldApp->deleteLater();
    } else {
        QMetaObject::invokeMethod(this, disposeOld, Qt::QueuedConnection);
    }
}

} // namespace quorin::root
