#include "app/core/asset_bundle.h"
#include "app/core/errors.h"
#include "app/core/startup/app_container.h"
#include "app/root/app_router.h"
#include "app/root/splash_gate.h"
#include "app/core/state/async_notifier.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace quorin;
using namespace quorin::startup;
using namespace quorin::root;
using namespace std::chrono_literals;

namespace {

// Which providers are alive, per container, as their builds and disposals report it.
struct Ledger {
    std::map<const state::ProviderContainer *, std::multiset<QString>> live;
    std::map<const state::ProviderContainer *, int> built;

    void born(state::Ref &ref, const QString &name)
    {
        const state::ProviderContainer *owner = &ref.container();
        live[owner].insert(name);
        ++built[owner];
        ref.onDispose([this, owner, name] {
            auto &names = live[owner];
            names.erase(names.find(name));
        });
    }
    size_t aliveIn(const AppContainer *container) { return live[&const_cast<AppContainer *>(container)->providers()].size(); }
};

Ledger *ledger = nullptr;

// A controller that outlives screens, like the auth controller.
class SessionController : public state::Notifier<QString> {
public:
    QString build() override
    {
        ledger->born(ref(), QStringLiteral("sessionControllerProvider"));
        return QStringLiteral("fresh");
    }
    void signIn(const QString &user) { setState(user); }
};

// Started asynchronously, like the backend client.
class BackendStart : public state::AsyncNotifier<bool> {
protected:
    QCoro::Task<bool> buildAsync() override
    {
        ledger->born(ref(), QStringLiteral("backendStartProvider"));
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(20ms);
        co_await timer;
        co_return true;
    }
};

const state::NotifierProvider<SessionController> sessionControllerProvider{"sessionControllerProvider"};
const state::NotifierProvider<BackendStart> backendStartProvider{"backendStartProvider"};
const state::Provider<int> deviceIdProvider{"deviceIdProvider", [](state::Ref &ref) {
    ledger->born(ref, QStringLiteral("deviceIdProvider"));
    return 7;
}};
const state::Family<int, QString> tabTitleProvider{"tabTitleProvider", [](state::Ref &ref, const int &tab) -> QString {
    ledger->born(ref, QStringLiteral("tabTitleProvider"));
    return ref.watch(sessionControllerProvider) + QString::number(tab);
}};

WarmUpPlan testPlan()
{
    WarmUpPlan plan;
    plan.awaited.push_back([](state::ProviderContainer &c) -> QCoro::Task<> {
        auto start = c.notifier(backendStartProvider)->future();
        co_await start;
    });
    plan.started.push_back([](state::ProviderContainer &c) { c.read(deviceIdProvider); });
    plan.keptAlive.push_back([](state::ProviderContainer &c) {
        return c.listen(sessionControllerProvider, [](const QString *, const QString &) {});
    });
    return plan;
}

QCoro::Task<AppContainerPtr> makeContainer(const WarmUpPlan &plan)
{
    auto container = std::make_shared<AppContainer>();
    auto warmUp = warmUpContainer(*container, plan);
    co_await warmUp;
    co_return container;
}

// A screen that reads providers the way the real ones will.
QWidget *buildScreen(AppContainer &container, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setText(container.providers().read(tabTitleProvider(1)) + container.providers().read(tabTitleProvider(2)));
    return label;
}

class SplashGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ledger = &book;
        plan = testPlan();
    }
    void TearDown() override { ledger = nullptr; }

    SplashGate::Options options()
    {
        SplashGate::Options o;
        o.bootstrap = [this]() -> QCoro::Task<AppContainerPtr> {
            auto making = makeContainer(plan);
            AppContainerPtr container = co_await making;
            made.push_back(container);
            co_return container;
        };
        o.createContainer = [this]() -> QCoro::Task<AppContainerPtr> {
            auto making = makeContainer(plan);
            AppContainerPtr container = co_await making;
            // Held so that no later container reuses a disposed one's address.
            made.push_back(container);
            co_return container;
        };
        o.buildApp = buildScreen;
        o.darkMode = [] { return false; };
        o.signedIn = &signedIn;
        return o;
    }

    Ledger book;
    WarmUpPlan plan;
    std::vector<AppContainerPtr> made;
    ValueNotifier<bool> signedIn{false};
};

} // namespace

TEST_F(SplashGateTest, EachSignInChangeDisposesEveryProviderOfTheOldContainer)
{
    SplashGate gate(options());
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    AppContainer *first = gate.currentContainer();
    // Warm-up and the screen made these; the session controller is kept alive.
    EXPECT_EQ(book.aliveIn(first), 5u);
    first->providers().notifier(sessionControllerProvider)->signIn(QStringLiteral("ada"));

    std::vector<const state::ProviderContainer *> seen{&first->providers()};
    for (bool next : {true, false}) {
        int disposals = 0;
        QObject::connect(&gate, &SplashGate::containerDisposed, &gate, [&] { ++disposals; });
        AppContainer *old = gate.currentContainer();
        const state::ProviderContainer *oldProviders = &old->providers();
        // When the new screens appear, the old container still answers.
        std::optional<bool> oldDisposedWhenShown;
        QObject::connect(&gate, &SplashGate::containerReady, &gate, [&] { oldDisposedWhenShown = old->isDisposed(); });
        signedIn.setValue(next);
        EXPECT_EQ(gate.phase(), SplashGate::Phase::switching);
        EXPECT_EQ(gate.currentContainer(), old); // until the new one is warmed up
        ASSERT_TRUE(test::spinUntil([&] { return disposals == 1; }));
        AppContainer *current = gate.currentContainer();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), &current->providers()), 0);
        seen.push_back(&current->providers());
        EXPECT_EQ(book.live[oldProviders].size(), 0u) << "providers left alive in the old container";
        EXPECT_EQ(book.aliveIn(current), 5u);
        // Nothing of the previous user reached the new container.
        EXPECT_EQ(current->providers().read(sessionControllerProvider), QStringLiteral("fresh"));
        EXPECT_EQ(qobject_cast<QLabel *>(gate.currentApp())->text(), QStringLiteral("fresh1fresh2"));
        test::spin(30ms);
        EXPECT_EQ(disposals, 1);
        EXPECT_EQ(oldDisposedWhenShown, false);
        QObject::disconnect(&gate, &SplashGate::containerDisposed, &gate, nullptr);
        QObject::disconnect(&gate, &SplashGate::containerReady, &gate, nullptr);
    }
    // Three containers, each built its own five providers.
    for (const state::ProviderContainer *providers : seen)
        EXPECT_EQ(book.built[providers], 5);
}

TEST_F(SplashGateTest, TwoQuickChangesShowOnlyTheLatestContainerAndDisposeTheRest)
{
    SplashGate gate(options());
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    AppContainer *first = gate.currentContainer();
    int ready = 0;
    QObject::connect(&gate, &SplashGate::containerReady, &gate, [&] { ++ready; });
    signedIn.setValue(true);
    signedIn.setValue(false); // before the first switch completes
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    test::spin(50ms);
    EXPECT_EQ(ready, 1);
    EXPECT_NE(gate.currentContainer(), first);
    // The first and the superseded container are both gone; only the shown one lives.
    size_t alive = 0;
    for (const auto &[container, names] : book.live)
        alive += names.size();
    EXPECT_EQ(alive, 5u);
    EXPECT_EQ(book.aliveIn(gate.currentContainer()), 5u);
}

TEST_F(SplashGateTest, TheSameFlagAgainBuildsNothing)
{
    SplashGate gate(options());
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    AppContainer *first = gate.currentContainer();
    signedIn.setValue(true);
    ASSERT_TRUE(test::spinUntil([&] { return gate.currentContainer() != first; }));
    AppContainer *second = gate.currentContainer();
    signedIn.setValue(true);
    test::spin(60ms);
    EXPECT_EQ(gate.currentContainer(), second);
    EXPECT_EQ(gate.phase(), SplashGate::Phase::running);
}

TEST_F(SplashGateTest, AFailedStartKeepsTheSplashWithTheErrorAndCanBeRetried)
{
    int attempts = 0;
    SplashGate::Options o = options();
    o.bootstrap = [this, &attempts]() -> QCoro::Task<AppContainerPtr> {
        if (++attempts == 1)
            throw AssetError(QStringLiteral("assets/config/config.json cannot be read"));
        auto making = makeContainer(plan);
        co_return co_await making;
    };
    SplashGate gate(o);
    gate.resize(640, 480);
    gate.show();
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::failed; }));
    EXPECT_EQ(gate.currentApp(), nullptr);
    EXPECT_TRUE(gate.splash()->isVisible());
    EXPECT_TRUE(gate.splash()->failureText().contains(QStringLiteral("config.json cannot be read")));
    auto *retry = gate.splash()->findChild<QPushButton *>(QStringLiteral("splashRetry"));
    ASSERT_NE(retry, nullptr);
    ASSERT_TRUE(retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(gate.splash()->showsFailure());
    EXPECT_NE(gate.currentApp(), nullptr);
}

TEST_F(SplashGateTest, AFailedSwitchKeepsTheOldContainerOnScreen)
{
    SplashGate::Options o = options();
    o.createContainer = []() -> QCoro::Task<AppContainerPtr> {
        throw StateError(QStringLiteral("the backend client cannot start"));
        co_return AppContainerPtr();
    };
    SplashGate gate(o);
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    AppContainer *first = gate.currentContainer();
    signedIn.setValue(true);
    test::spin(50ms);
    EXPECT_EQ(gate.currentContainer(), first);
    EXPECT_FALSE(first->isDisposed());
    EXPECT_EQ(book.aliveIn(first), 5u);
}

TEST_F(SplashGateTest, AChangeDuringTheStartIsFollowedOnceTheFirstContainerIsShown)
{
    SplashGate gate(options());
    int ready = 0;
    QObject::connect(&gate, &SplashGate::containerReady, &gate, [&] { ++ready; });
    signedIn.setValue(true); // the first container is still warming up
    ASSERT_TRUE(test::spinUntil([&] { return ready == 2; }));
    test::spin(30ms);
    EXPECT_EQ(ready, 2);
    size_t alive = 0;
    for (const auto &[container, names] : book.live)
        alive += names.size();
    EXPECT_EQ(alive, 5u);
}

TEST_F(SplashGateTest, ClosingTheGateDisposesItsContainer)
{
    const state::ProviderContainer *providers = nullptr;
    {
        SplashGate gate(options());
        ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
        providers = &gate.currentContainer()->providers();
    }
    EXPECT_EQ(book.live[providers].size(), 0u);
}

TEST(SplashView, TheBoxTakesTheThemeSurfaceColour)
{
    for (bool dark : {false, true}) {
        SplashView view(dark);
        view.resize(300, 200);
        const QImage image = view.grab().toImage();
        EXPECT_EQ(QColor(image.pixel(5, 5)), dark ? QColor(35, 35, 37) : QColor(243, 243, 245)) << dark;
        EXPECT_EQ(QColor(image.pixel(150, 100)), dark ? QColor(35, 35, 37) : QColor(243, 243, 245)) << dark;
    }
}

// Two splash images told apart by colour: the view in dark mode shows the dark one.
TEST(SplashView, DarkModePicksTheDarkImage)
{
    EXPECT_EQ(splashAssetKey(false), QStringLiteral("assets/app_icon/splash.gif"));
    EXPECT_EQ(splashAssetKey(true), QStringLiteral("assets/app_icon/splash-dark.gif"));

    QTemporaryDir bundle;
    ASSERT_TRUE(QDir(bundle.path()).mkpath(QStringLiteral("assets/app_icon")));
    const QString fixtures = quorin::test::buildPath("QUORIN_SOURCE_DIR", "/tests/root/fixtures/");
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("splash-light.gif"),
                            QDir(bundle.path()).filePath(splashAssetKey(false))));
    ASSERT_TRUE(QFile::copy(fixtures + QStringLiteral("splash-dark.gif"),
                            QDir(bundle.path()).filePath(splashAssetKey(true))));
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(bundle.path());
    for (bool dark : {false, true}) {
        SplashView view(dark);
        view.resize(400, 300);
        view.show();
        test::spin(std::chrono::milliseconds(50));
        const QImage image = view.grab().toImage();
        const QColor middle(image.pixel(200, 150));
        EXPECT_EQ(middle, dark ? QColor(0x20, 0x40, 0xC0) : QColor(0xD0, 0x30, 0x20)) << dark;
    }
    AssetBundle::instance().setRoot(previousRoot);
}

TEST_F(SplashGateTest, WithoutScreensTheRouterShowsThePlaceholderOfItsRoute)
{
    SplashGate::Options o = options();
    o.buildApp = nullptr;
    SplashGate gate(o);
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == SplashGate::Phase::running; }));
    QPointer<AppRouter> router = qobject_cast<AppRouter *>(gate.currentApp());
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->location(), QStringLiteral("/auth"));
    auto *label = qobject_cast<QLabel *>(router->page());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Route \"/auth\" (auth)"));
    // Signing in rebuilds the container, and the new router starts on "/".
    signedIn.setValue(true);
    ASSERT_TRUE(test::spinUntil([&] {
        auto *next = qobject_cast<AppRouter *>(gate.currentApp());
        return next && router.isNull() && next->location() == QStringLiteral("/");
    }));
}

TEST(SplashView, TheLogoIsCentredOnTheBoxWhenTheAnimationIsMissing)
{
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    SplashView view(false);
    view.resize(640, 480);
    view.show();
    const QImage image = view.grab().toImage();
    AssetBundle::instance().setRoot(previousRoot);
    const QColor box(243, 243, 245);
    EXPECT_EQ(QColor(image.pixel(10, 10)), box);
    // The logo covers the middle, at most 200 pixels wide.
    int logoColumns = 0;
    for (int x = 0; x < image.width(); ++x)
        logoColumns += QColor(image.pixel(x, 240)) != box ? 1 : 0;
    EXPECT_GT(logoColumns, 100);
    EXPECT_LE(logoColumns, 200);
    EXPECT_NE(QColor(image.pixel(320, 240)), box);
}
