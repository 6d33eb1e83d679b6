#include "app/root/app_localizations.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/core/flags/app_flags.h"
#include "app/shell/title_bar.h"
#include "app/core/backend/auth_session.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/db/app_database.h"
#include "app/features/auth/data/local_pref_entity.h"
#include "app/core/desktop/taskbar_badge.h"
#include "app/core/time/recurrence.h"
#include "app/core/time/time_zones.h"
#include "app/core/window/screens.h"
#include "app/core/window/window_placement.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/taskbar.h"
#include "engine/plugins/url_launcher.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/ui/sign_in_dialog.h"
#include "app/ui/design_system.h"
#include "app/root/bootstrap.h"
#include "app/core/webview/webview_environment.h"
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/desktop/desktop_worker.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/root/app_router.h"
#include "app/db/database_file.h"
#include "app/db/database_recovery.h"
#include "app/ui/snack.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "app/ui/ui_metrics.h"
#include "app/ui/zoom_scope.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/stored_pref_record.h"
#include "tests/support/temp_home.h"
#include "tests/core/time/fake_time_zone.h"
#include "tests/core/window/fake_screens.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPalette>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorin;
using namespace quorin::root;
using namespace std::chrono_literals;

namespace {

struct Tracked {
    QString name;
    QJsonObject properties;
};

// An App over a preference holder the test controls, with its usage events recorded.
struct AppFixture {
    startup::AppContainer container;
    std::shared_ptr<PreferencesNotifier> preferences = std::make_shared<PreferencesNotifier>(std::nullopt);
    ValueNotifier<bool> signedIn{false};
    QList<Tracked> events;
    QStringList appliedModes;
    QWidget window;
    App *app = nullptr;

    AppFixture()
    {
        AppOptions services;
        services.preferences = [this](startup::AppContainer &) { return preferences; };
        services.trackEvent = [this](const QString &name, const QJsonObject &properties) {
            events.append({name, properties});
        };
        services.applyThemeMode = [this](const QString &mode, QWidget *) { appliedModes << mode; };
        window.resize(900, 700);
        app = new App(container, services, &signedIn, &window);
        app->resize(window.size());
        window.show();
    }
};

} // namespace

TEST(App, ShowsNothingUntilThePreferencesLoadThenTheRouteOfTheSignedInState)
{
    AppFixture f;
    EXPECT_EQ(f.app->router(), nullptr);
    EXPECT_EQ(f.appliedModes, QStringList{QStringLiteral("system")});

    f.preferences->setValue(AppPreferences{});
    ASSERT_NE(f.app->router(), nullptr);
    EXPECT_EQ(f.app->router()->location(), QStringLiteral("/auth"));
    auto *label = qobject_cast<QLabel *>(f.app->router()->page());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("Route \"/auth\" (auth)"));

    f.signedIn.setValue(true);
    EXPECT_EQ(f.app->router()->location(), QStringLiteral("/"));
}

TEST(App, APageThatFailsToBuildBecomesOneErrorReportAndAnEmptyPage)
{
    QStringList reports;
    setErrorReportSink([&reports](const QString &report) { reports << report; });
    setUiErrorHandler(handleUiError);
    {
        startup::AppContainer container;
        AppOptions services;
        services.trackEvent = [](const QString &, const QJsonObject &) {};
        services.routes.push_back({QStringLiteral("/auth"), [](QWidget *, startup::AppContainer &) -> QWidget * {
                                       throw StateError(QStringLiteral("sign-in screen broke"));
                                   }});
        ValueNotifier<bool> signedIn(false);
        App app(container, services, &signedIn);
        ASSERT_TRUE(app.router());
        EXPECT_EQ(app.router()->location(), QStringLiteral("/auth"));
        ASSERT_TRUE(app.router()->page());
        EXPECT_EQ(qobject_cast<QLabel *>(app.router()->page()), nullptr);
    }
    setUiErrorHandler({});
    setErrorReportSink({});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().startsWith(QStringLiteral("StateError: sign-in screen broke: ")));
}

// A replaced App keeps the page it shows when the signed-in flag turns: the signed-in
// screens belong to the next container's App, and built on the outgoing container they
// would take over the window-wide hooks (automatic error reports among them).
TEST(App, ARetiredAppKeepsItsPageWhenTheSignedInFlagTurns)
{
    AppFixture f;
    f.preferences->setValue(AppPreferences{});
    ASSERT_TRUE(f.app->router());
    QWidget *page = f.app->router()->page();
    EXPECT_EQ(f.app->router()->location(), QStringLiteral("/auth"));
    f.app->retire();
    f.signedIn.setValue(true);
    EXPECT_EQ(f.app->router()->location(), QStringLiteral("/auth"));
    EXPECT_EQ(f.app->router()->page(), page);
}

// A stored sign-in replaces the first container early, and that container's record may
// still be on its way: when it arrives after the next App is on screen, the replaced App
// builds no router (no second shell) and applies nothing.
TEST(App, AReplacedAppBuildsNothingWhenItsPreferencesArriveLate)
{
    ValueNotifier<bool> signedIn(false);
    QList<std::shared_ptr<PreferencesNotifier>> preferences;
    QList<QPointer<App>> apps;
    QStringList appliedModes;
    SplashGate::Options options;
    options.signedIn = &signedIn;
    options.darkMode = [] { return false; };
    const auto make = []() -> QCoro::Task<startup::AppContainerPtr> { co_return std::make_shared<startup::AppContainer>(); };
    options.bootstrap = make;
    options.createContainer = make;
    options.buildApp = [&](startup::AppContainer &container, QWidget *parent) -> QWidget * {
        auto notifier = std::make_shared<PreferencesNotifier>(std::nullopt);
        preferences << notifier;
        AppOptions services;
        services.preferences = [notifier](startup::AppContainer &) { return notifier; };
        services.trackEvent = [](const QString &, const QJsonObject &) {};
        const int index = int(apps.size());
        services.applyThemeMode = [&appliedModes, index](const QString &mode, QWidget *) {
            appliedModes << QString::number(index) + u' ' + mode;
        };
        auto *app = new App(container, services, &signedIn, parent);
        apps << app;
        return app;
    };
    QWidget window;
    auto *gate = new SplashGate(std::move(options), &window);
    retireReplacedApps(gate);
    std::optional<bool> lateRouterBuilt;
    QObject::connect(gate, &SplashGate::containerReady, gate, [&] {
        if (apps.size() != 2 || !apps[0])
            return;
        // Before the replaced App is deleted at the next turn of the event loop.
        AppPreferences dark;
        dark.themeMode = QStringLiteral("dark");
        appliedModes.clear();
        preferences[0]->setValue(dark);
        lateRouterBuilt = apps[0]->router() != nullptr;
    });
    window.show();
    ASSERT_TRUE(test::spinUntil([&] { return gate->phase() == SplashGate::Phase::running; }, 5s));
    signedIn.setValue(true);
    ASSERT_TRUE(test::spinUntil([&] { return lateRouterBuilt.has_value(); }, 5s));
    EXPECT_FALSE(*lateRouterBuilt);
    EXPECT_TRUE(appliedModes.isEmpty()) << qPrintable(appliedModes.join(u','));
    preferences[1]->setValue(AppPreferences{});
    EXPECT_NE(apps[1]->router(), nullptr) << "the current App still follows its record";
    delete gate;
}

TEST(App, AppliesTheStoredThemeModeAndTextScale)
{
    AppFixture f;
    AppPreferences stored;
    stored.themeMode = QStringLiteral("dark");
    stored.textScaler = 1.5;
    f.preferences->setValue(stored);
    EXPECT_EQ(f.appliedModes.last(), QStringLiteral("dark"));
    EXPECT_DOUBLE_EQ(f.app->textScale(), 1.5);
    const double base = QApplication::font().pointSizeF();
    EXPECT_NEAR(f.app->router()->page()->font().pointSizeF(), base * 1.5, 0.01);

    stored.themeMode = QStringLiteral("light");
    stored.textScaler.reset();
    f.preferences->setValue(stored);
    EXPECT_EQ(f.appliedModes.last(), QStringLiteral("light"));
    EXPECT_NEAR(f.app->router()->page()->font().pointSizeF(), base, 0.01);
    // Back to the default for the other tests.
    f.preferences->setValue(AppPreferences{});
}

// The stored pixel ratio over the display's (1 offscreen) is the zoom: the controls' sizes
// and the pages' fonts follow it, with the text scale on top, and clearing it goes back to
// the window's own ratio.
TEST(App, DrawsTheInterfaceAtTheStoredPixelRatioAndFollowsItsChanges)
{
    AppFixture f;
    const double base = QApplication::font().pointSizeF();
    struct Case {
        std::optional<double> storedRatio;
        std::optional<double> textScale;
        double zoom;
    };
    const Case cases[] = {
        {2.0, std::nullopt, 2.0},
        {1.25, 1.5, 1.25},
        {0.8, std::nullopt, 0.8},
        {std::nullopt, 1.5, 1.0},
    };
    for (const Case &c : cases) {
        AppPreferences stored;
        stored.devicePixelRatio = c.storedRatio;
        stored.textScaler = c.textScale;
        f.preferences->setValue(stored);
        const double scale = c.textScale.value_or(1.0);
        SCOPED_TRACE(c.storedRatio ? *c.storedRatio : 0.0);
        EXPECT_DOUBLE_EQ(f.app->zoomFactor(), c.zoom);
        EXPECT_DOUBLE_EQ(ui::currentZoomFactor(), c.zoom);
        EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), c.zoom);
        EXPECT_DOUBLE_EQ(ui::px(10), 10 * c.zoom);
        EXPECT_NEAR(f.app->router()->page()->font().pointSizeF(), base * scale * c.zoom, 0.01);
    }
    f.preferences->setValue(AppPreferences{});
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), 1.0);
}

TEST(App, TheDesignSystemTakesTheModeAndScaleAndThePageTheThemesSurface)
{
    startup::AppContainer container;
    AppOptions services;
    auto preferences = std::make_shared<PreferencesNotifier>(AppPreferences{QStringLiteral("dark"), 1.25, std::nullopt});
    services.preferences = [preferences](startup::AppContainer &) { return preferences; };
    services.trackEvent = [](const QString &, const QJsonObject &) {};
    App app(container, services);
    EXPECT_EQ(ui::UiGlobals::themeMode(), ui::ThemeMode::dark);
    EXPECT_TRUE(appIsDark());
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().textScale(), 1.25);
    EXPECT_EQ(ui::UiGlobals::darkTheme().colorScheme.surface, QColor(35, 35, 37));
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor(35, 35, 37));

    preferences->setValue(AppPreferences{QStringLiteral("light"), std::nullopt, std::nullopt});
    EXPECT_FALSE(appIsDark());
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().textScale(), 1.0);
    EXPECT_EQ(app.palette().color(QPalette::Window), QColor(243, 243, 245));

    preferences->setValue(AppPreferences{});
    EXPECT_EQ(ui::UiGlobals::themeMode(), ui::ThemeMode::system);
}

TEST(App, ReportsTheWindowSizeOnce500MsAfterTheLastChangeAndNotTheFirstMeasurement)
{
    AppFixture f;
    f.preferences->setValue(AppPreferences{});
    test::spin(50ms);
    f.window.resize(1000, 700);
    test::spin(650ms);
    EXPECT_TRUE(f.events.isEmpty()) << "the first measurement only sets the baseline";

    for (int width : {1010, 1020, 1030, 1040}) {
        f.window.resize(width, 720);
        test::spin(100ms);
    }
    EXPECT_TRUE(f.events.isEmpty());
    test::spin(500ms);
    ASSERT_EQ(f.events.size(), 1);
    EXPECT_EQ(f.events[0].name, QStringLiteral("window_size"));
    EXPECT_EQ(f.events[0].properties.value(QStringLiteral("width")).toInt(), 1040);
    EXPECT_EQ(f.events[0].properties.value(QStringLiteral("height")).toInt(), 720);
}

// A change of the screens under the window (another scale, say) is told by the screen
// plug-in and reported like a resize, with the same size again.
TEST(App, AChangeOfTheScreensIsReportedThroughTheScreenPlugin)
{
    test::FakeScreens screens;
    window::setScreenInfoPlugin(&screens);
    {
        AppFixture f;
        f.preferences->setValue(AppPreferences{});
        test::spin(50ms);
        f.window.resize(1000, 700);
        test::spin(650ms);
        EXPECT_TRUE(f.events.isEmpty()) << "the first measurement only sets the baseline";

        screens.change();
        test::spin(300ms);
        EXPECT_TRUE(f.events.isEmpty()) << "500 ms after the change";
        test::spin(400ms);
        ASSERT_EQ(f.events.size(), 1);
        EXPECT_EQ(f.events[0].name, QStringLiteral("window_size"));
        EXPECT_EQ(f.events[0].properties.value(QStringLiteral("width")).toInt(), 1000);
        EXPECT_EQ(f.events[0].properties.value(QStringLiteral("height")).toInt(), 700);
    }
    window::setScreenInfoPlugin(nullptr);
}

TEST(AppLocalizations, LoadsEnglishOnlyAfterBringingCodesToTheirCurrentForm)
{
    EXPECT_EQ(AppLocalizations::load(QStringLiteral("en")).languageCode(), QStringLiteral("en"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("iw")), QStringLiteral("he"));
    EXPECT_EQ(canonicalLanguageCode(QStringLiteral("in")), QStringLiteral("id"));
    for (const char *code : {"de", "iw", "he", ""}) {
        SCOPED_TRACE(code);
        try {
            AppLocalizations::load(QString::fromLatin1(code));
            ADD_FAILURE() << "loaded";
        } catch (const StateError &error) {
            EXPECT_TRUE(error.message().startsWith(
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale")));
        }
    }
    EXPECT_EQ(supportedLocale().name(), QStringLiteral("en_US"));
}

TEST(WebViewEnvironment, IsNotMadeWhereQtWebEngineCannotStart)
{
    // The test platform is offscreen: no shared OpenGL context.
    EXPECT_FALSE(webview::webEngineRuntimeAvailable());
    EXPECT_FALSE(webview::webEngineUnavailableReason().isEmpty());
    EXPECT_THROW(webview::createWebViewEnvironment(QStringLiteral("/tmp")), StateError);
    webview::setWebViewDataFolder(QStringLiteral("/tmp"));
    EXPECT_EQ(webview::webViewEnvironment(), nullptr);
    EXPECT_EQ(webview::existingWebViewEnvironment(), nullptr);
    webview::setWebViewDataFolder(QString());
}

static QWidget *findDialog(ui::RootHost &window)
{
    const QList<SignInDialog *> dialogs = window.findChildren<SignInDialog *>();
    return dialogs.isEmpty() ? nullptr : dialogs.first();
}

// The program's own start in a fresh home: splash first, then the sign-in route, with an
// old database file moved out of the documents folder and the link schemes registered.
TEST(AppRoot, StartsBehindTheSplashAndEndsOnTheSignInRoute)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    const QString documents = db::documentsFolder();
    ASSERT_TRUE(QDir().mkpath(documents));
    {
        QFile old(QDir(documents).filePath(QStringLiteral("quorin.sqlite")));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }

    // A process starts signed out and in the system's theme mode; an earlier start in this
    // process may have left the flag set and a stored mode applied.
    signedInNotifier().setValue(false);
    ui::UiGlobals::setThemeMode(ui::ThemeMode::system);
    // Built as the program builds it: the gate as the first route of the root host.
    ui::RootHost window;
    ui::installRootHost(&window);
    window.resize(1280, 720);
    root::SplashGate *gate = createAppRoot(appModules(), &window);
    window.pushPage(gate, QStringLiteral("root"));
    window.show();
    const QImage splash = window.grab().toImage();
    EXPECT_EQ(gate->phase(), root::SplashGate::Phase::starting);
    EXPECT_EQ(QColor(splash.pixel(10, 10)), QColor(243, 243, 245));

    ASSERT_TRUE(test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::starting; }, 20s));
    ASSERT_EQ(gate->phase(), root::SplashGate::Phase::running) << qPrintable(gate->splash()->failureText());
    auto *app = qobject_cast<App *>(gate->currentApp());
    ASSERT_TRUE(app && app->router());
    EXPECT_EQ(app->router()->location(), QStringLiteral("/auth"));
    EXPECT_EQ(app->router()->routeName(), QStringLiteral("auth"));
    // The modules are live in the container on screen: the backend client started and the
    // accounts' controllers kept alive.
    ASSERT_NE(gate->currentContainer(), nullptr);
    state::ProviderContainer &providers = gate->currentContainer()->providers();
    EXPECT_FALSE(backend::startedBackendClient(providers).isNull());
    EXPECT_TRUE(providers.exists(authControllerProvider));
    EXPECT_TRUE(providers.exists(localPrefControllerProvider));
    // The signed-out page opens the sign-in dialog over itself.
    EXPECT_TRUE(test::spinUntil([&] { return qobject_cast<SignInDialog *>(findDialog(window)) != nullptr; }, 5s));
    const QImage routed = window.grab().toImage();

    const QString grabs = qEnvironmentVariable("QUORIN_GRAB_DIR");
    if (!grabs.isEmpty()) {
        splash.save(QDir(grabs).filePath(QStringLiteral("startup-splash.png")));
        routed.save(QDir(grabs).filePath(QStringLiteral("startup-auth.png")));
    }

    EXPECT_FALSE(QFile::exists(QDir(documents).filePath(QStringLiteral("quorin.sqlite"))));
    EXPECT_TRUE(QFile::exists(QDir(db::applicationSupportFolder()).filePath(QStringLiteral("quorin.sqlite"))));
    desktop::detail::waitForDesktopWorker();
    EXPECT_TRUE(QFile::exists(desktop::desktopEntryPath()));

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}

// Signed out, with the configured backend out of reach (nothing answers at its address):
// a person opens the password reset, sees its whole button label, sends, and is told the
// mail could not be sent, not that the address is unknown; a second try says the same,
// and "Back to Sign in" clears it.
TEST(AppRoot, APasswordResetThatCannotBeSentSaysSo)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));
    signedInNotifier().setValue(false);
    ui::RootHost window;
    ui::installRootHost(&window);
    window.resize(1280, 720);
    root::SplashGate *gate = createAppRoot(appModules(), &window);
    window.pushPage(gate, QStringLiteral("root"));
    window.show();
    SignInDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = qobject_cast<SignInDialog *>(findDialog(window))) != nullptr; }, 20s))
        << qPrintable(gate->splash()->failureText());
    const auto control = [&](const char *key) { return dialog->findChild<QWidget *>(QString::fromLatin1(key)); };
    const auto click = [&](const char *key) {
        QWidget *widget = control(key);
        ASSERT_TRUE(widget && widget->isVisible()) << key;
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    const auto shownMessage = [&] {
        auto *message = dialog->findChild<QLabel *>(QStringLiteral("formMessage"));
        return message && message->isVisible() ? message->text() : QString();
    };
    click("emailChoice");
    auto *email = dialog->findChild<QLineEdit *>(QStringLiteral("email"));
    ASSERT_TRUE(email && email->isVisible());
    email->setFocus();
    QTest::keyClicks(email, QStringLiteral("ada@example.com"));
    click("forgot");

    // The whole label stands inside the button.
    QWidget *submit = control("emailColoredButton");
    QLabel *label = nullptr;
    for (QLabel *candidate : submit->findChildren<QLabel *>()) {
        if (candidate->text() == QLatin1String("Send password reset email"))
            label = candidate;
    }
    ASSERT_TRUE(label);
    ASSERT_TRUE(test::spinUntil([&] { return label->width() >= label->fontMetrics().horizontalAdvance(label->text()); }, 2s))
        << label->width() << " < " << label->fontMetrics().horizontalAdvance(label->text());
    const QRect labelInButton(label->mapTo(submit, QPoint(0, 0)), label->size());
    EXPECT_TRUE(submit->rect().contains(labelInButton));
    if (const QString grabs = qEnvironmentVariable("QUORIN_GRAB_DIR"); !grabs.isEmpty())
        window.grab().save(QDir(grabs).filePath(QStringLiteral("password-reset-form.png")));

    const QString notSent = QStringLiteral("The password reset email could not be sent. Please try again later.");
    for (int attempt = 0; attempt < 2; ++attempt) {
        click("emailColoredButton");
        ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy() && !shownMessage().isEmpty(); }, 15s)) << attempt;
        EXPECT_EQ(shownMessage(), notSent) << attempt;
    }
    if (const QString grabs = qEnvironmentVariable("QUORIN_GRAB_DIR"); !grabs.isEmpty())
        window.grab().save(QDir(grabs).filePath(QStringLiteral("password-reset-not-sent.png")));
    click("returnToSignIn");
    EXPECT_TRUE(shownMessage().isEmpty());
    EXPECT_EQ(label->text(), QStringLiteral("Log in"));

    while (window.routes().size() > 1)
        window.pop();
    delete gate;
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}

namespace {

// A session an earlier run left behind for the configured backend: the user counts as
// signed in whether or not the backend answers.
void storeSignedInSession(const QUrl &backendUrl = QUrl(QStringLiteral("http://127.0.0.1:54321")))
{
    backend::AuthSession session;
    session.accessToken = QStringLiteral("stored-access-token");
    session.refreshToken = QStringLiteral("stored-refresh-token");
    session.tokenType = QStringLiteral("bearer");
    session.expiresIn = 86'400;
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 86'400;
    session.user.json = {{QStringLiteral("id"), QStringLiteral("5d1f4c0e-8d7a-4a4e-9d55-0c6f3b2b7a11")},
                         {QStringLiteral("email"), QStringLiteral("ada@example.com")}};
    backend::FileSessionStore().save(backend::defaultStorageKey(backendUrl), backend::sessionToJson(session));
}

// Records what the program asks of its taskbar entry.
struct FakeTaskbar final : engine::Taskbar {
    QStringList calls;
    void setOverlayIcon(const QString &, const QString &, int) override { calls << QStringLiteral("icon"); }
    void resetOverlayIcon() override { calls << QStringLiteral("reset"); }
};

struct FakeUrlLauncher final : engine::UrlLauncher {
    QList<QUrl> launched;
    bool launch(const QUrl &url) override
    {
        launched << url;
        return true;
    }
};

} // namespace

// The program's own start in a home left by an earlier run: a signed-in session (the
// backend need not answer for it to count) and the given stored preference record.
class StartWithStoredRecord {
public:
    // How the record is left: through the program's database, or in a file whose pages
    // an earlier run left damaged (the record's own page still reads).
    enum class Left { inDatabase, inDamagedFile };

    explicit StartWithStoredRecord(const LocalPrefEntity &stored, Left left = Left::inDatabase)
    {
        AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        storeSignedInSession();
        if (left == Left::inDatabase)
            test::storePrefRecord(stored);
        else
            leaveDamagedFile(stored);
        // A process starts signed out; an earlier start in this process left the flag set.
        signedInNotifier().setValue(false);
        ui::installRootHost(&window);
        window.resize(1280, 720);
        gate = createAppRoot(appModules(), &window);
        window.pushPage(gate, QStringLiteral("root"));
        window.show();
    }
    ~StartWithStoredRecord()
    {
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(m_previousRoot);
    }

    // The first container may still be the signed-out one for a moment: waits for the
    // signed-in App and its router on "/".
    ::testing::AssertionResult signedInApp()
    {
        const bool shown = test::spinUntil([&] {
            app = gate->phase() == root::SplashGate::Phase::running ? qobject_cast<App *>(gate->currentApp()) : nullptr;
            return app && app->router() && app->router()->location() == QStringLiteral("/");
        }, 20s);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << qPrintable(gate->splash()->failureText());
    }

    test::TempHome home;
    ui::RootHost window;
    root::SplashGate *gate = nullptr;
    App *app = nullptr;
    QString damagedPath;

private:
    // Written with the sqlite3 tool, so that this process has not opened the file before
    // the program's start does.
    void leaveDamagedFile(const LocalPrefEntity &stored)
    {
        QDir().mkpath(db::applicationSupportFolder());
        damagedPath = QDir(db::applicationSupportFolder()).filePath(QStringLiteral("quorin.sqlite"));
        QString record = QString::fromUtf8(QJsonDocument(localPrefEntityToJson(stored)).toJson(QJsonDocument::Compact));
        record.replace(u'\'', QStringLiteral("''"));
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {damagedPath,
                      QStringLiteral("CREATE TABLE drift_model (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL); "
                                     "INSERT INTO drift_model VALUES ('pref', '%1'); "
                                     "CREATE TABLE message_member_model (id TEXT PRIMARY KEY, body TEXT); "
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                                     "INSERT INTO message_member_model SELECT 'm' || i, printf('%.200c', 'x') FROM n;")
                          .arg(record)});
        ASSERT_TRUE(sqlite.waitForFinished(10'000));
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
        QFile file(damagedPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() * 3 / 5 / 4096 * 4096));
        file.write(QByteArray(8192, '\x7f'));
    }

    QString m_previousRoot = AssetBundle::instance().root();
};

// A database left with damaged pages: the program's start sets it aside, starts a new one
// with the stored preference record carried over (the window comes up dark), and says so
// once in a notice in the corner, which closes by itself.
TEST(AppRoot, StartsFromADamagedDatabaseWithItsPreferencesAndSaysSoOnce)
{
    // The program's database is opened once per process; CTest runs each test in its own.
    static bool started = false;
    if (std::exchange(started, true) || db::appDatabaseIsOpen())
        GTEST_SKIP() << "the program's database was already opened in this process";
    LocalPrefEntity stored;
    stored.themeMode = ThemeMode::dark;
    StartWithStoredRecord start(stored, StartWithStoredRecord::Left::inDamagedFile);
    ASSERT_TRUE(start.signedInApp());
    EXPECT_TRUE(appIsDark());
    const auto noticeTexts = [&] {
        QStringList texts;
        for (const ui::SnackEntry *entry : start.window.findChildren<ui::SnackEntry *>()) {
            if (entry->isVisible())
                texts << entry->snack().message.plainText();
        }
        return texts;
    };
    ASSERT_TRUE(test::spinUntil([&] { return !noticeTexts().isEmpty(); }, 10s));
    const QStringList shown = noticeTexts();
    if (const QString grabs = qEnvironmentVariable("QUORIN_GRAB_DIR"); !grabs.isEmpty()) {
        test::spin(std::chrono::milliseconds(600)); // the snack's slide-in
        start.window.grab().save(QDir(grabs).filePath(QStringLiteral("damaged-database-notice.png")));
    }
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    const QString aside = QFileInfo(start.damagedPath).fileName() + QStringLiteral(".damaged-");
    EXPECT_TRUE(shown.first().startsWith(
        QStringLiteral("The local database was damaged, so Quorin started a new one and kept your settings.")))
        << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(aside)) << shown.first().toStdString();
    const QStringList kept = QDir(db::applicationSupportFolder()).entryList({aside + u'*'}, QDir::Files);
    EXPECT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
    // The snack closes by itself, and nothing tells it again.
    EXPECT_TRUE(test::spinUntil([&] { return noticeTexts().isEmpty(); }, 20s));
    test::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(noticeTexts().isEmpty());
    EXPECT_FALSE(db::takeStartRecovery());
}

// A stored record with the dark theme and a text scale of 1.3: the program's own start
// waits for that record and comes up dark and scaled.
TEST(AppRoot, StartsWithTheStoredThemeModeAndTextScale)
{
    LocalPrefEntity stored;
    stored.themeMode = ThemeMode::dark;
    stored.textScaler = 1.3;
    StartWithStoredRecord start(stored);
    ASSERT_TRUE(start.signedInApp());
    App *app = start.app;
    EXPECT_EQ(app->themeMode(), QStringLiteral("dark"));
    EXPECT_TRUE(appIsDark());
    EXPECT_DOUBLE_EQ(app->textScale(), 1.3);
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().textScale(), 1.3);
    // The main window's title bar in the dark theme's outline fill. It is read from the bar
    // itself: the whole window may be dimmed behind a gate that opens during the start
    // (here the missing web-view runtime), and the shell builds its bar once the
    // preferences are in.
    shell::AppWindowTitleBar *titleBar = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (titleBar = app->findChild<shell::AppWindowTitleBar *>()) != nullptr; }, 5s));
    EXPECT_EQ(QColor(titleBar->grab().toImage().pixel(5, 5)), QColor(0x2C, 0x2C, 0x2E));
    // A sign-in dialog that a signed-out moment opened went with its page.
    EXPECT_TRUE(test::spinUntil([&] { return findDialog(start.window) == nullptr; }, 5s));
}

// A stored record that asks for a pixel ratio of 2: the program's own start draws the
// interface at twice the display's ratio, and a change through the preference controller
// (as the zoom shortcuts make it) takes effect at once, clearing it included.
TEST(AppRoot, StartsAtTheStoredPixelRatioAndFollowsItsChanges)
{
    LocalPrefEntity stored;
    stored.devicePixelRatio = 2.0;
    StartWithStoredRecord start(stored);
    ASSERT_TRUE(start.signedInApp());
    App *app = start.app;
    const double base = QApplication::font().pointSizeF();
    EXPECT_DOUBLE_EQ(app->zoomFactor(), 2.0);
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), 2.0);
    EXPECT_NEAR(app->router()->page()->font().pointSizeF(), base * 2.0, 0.01);
    const QString grabs = qEnvironmentVariable("QUORIN_GRAB_DIR");
    if (!grabs.isEmpty())
        start.window.grab().save(QDir(grabs).filePath(QStringLiteral("startup-zoom-2.png")));

    const std::shared_ptr<LocalPrefController> controller =
        start.gate->currentContainer()->providers().notifier(localPrefControllerProvider);
    ASSERT_TRUE(controller);
    LocalPrefUpdate larger;
    larger.devicePixelRatio = 1.5;
    test::runAsync(controller->update(larger), 10s);
    EXPECT_DOUBLE_EQ(app->zoomFactor(), 1.5);
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), 1.5);
    EXPECT_NEAR(app->router()->page()->font().pointSizeF(), base * 1.5, 0.01);

    LocalPrefUpdate cleared;
    cleared.clearDevicePixelRatio = true;
    test::runAsync(controller->update(cleared), 10s);
    EXPECT_DOUBLE_EQ(app->zoomFactor(), 1.0);
    EXPECT_DOUBLE_EQ(ui::UiMetrics::instance().zoom(), 1.0);
    if (!grabs.isEmpty())
        start.window.grab().save(QDir(grabs).filePath(QStringLiteral("startup-zoom-1.png")));
}

// Takes every request the backend client makes and answers each with an empty list, so
// the test sees what the program saves.
class RecordingBackend : public QObject {
public:
    RecordingBackend()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    const QByteArray data = socket->readAll();
                    m_received += data;
                    if (data.contains("\r\n\r\n") || !data.startsWith("GET"))
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    const QByteArray &received() const { return m_received; }

private:
    QTcpServer m_server;
    QByteArray m_received;
};

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        if (entry.isDir())
            copyFolder(entry.filePath(), target);
        else
            QFile::copy(entry.filePath(), target);
    }
}

// The program as the host starts it, signed in from a stored session against the
// recording backend, with fakes of the taskbar, the screens, the time zone and the URL
// launcher registered.
struct RecordedProgram {
    // Fails when the program does not reach the signed-in route.
    void start()
    {
        // The program's assets, with the backend address of the recording peer.
        copyFolder(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR", "/assets"), QDir(bundle.path()).filePath(QStringLiteral("assets")));
        {
            QFile config(QDir(bundle.path()).filePath(QStringLiteral("assets/config/config.json")));
            ASSERT_TRUE(config.open(QIODevice::ReadOnly));
            QJsonObject values = QJsonDocument::fromJson(config.readAll()).object();
            config.close();
            values.insert(QStringLiteral("supabaseUrl"), backend.url().toString());
            ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
            config.write(QJsonDocument(values).toJson());
        }
        AssetBundle::instance().setRoot(bundle.path());
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        storeSignedInSession(backend.url());

        plugins.registerPlugin(QString::fromLatin1(engine::kTaskbarPluginName), std::make_unique<FakeTaskbar>());
        taskbar = plugins.plugin<FakeTaskbar>(QString::fromLatin1(engine::kTaskbarPluginName));
        plugins.registerPlugin(QString::fromLatin1(engine::kScreenInfoPluginName), std::make_unique<test::FakeScreens>());
        screens = plugins.plugin<test::FakeScreens>(QString::fromLatin1(engine::kScreenInfoPluginName));
        plugins.registerPlugin(QString::fromLatin1(engine::kTimeZonePluginName), std::make_unique<test::FakeTimeZone>());
        zone = plugins.plugin<test::FakeTimeZone>(QString::fromLatin1(engine::kTimeZonePluginName));
        plugins.registerPlugin(QString::fromLatin1(engine::kUrlLauncherPluginName), std::make_unique<FakeUrlLauncher>());
        launcher = plugins.plugin<FakeUrlLauncher>(QString::fromLatin1(engine::kUrlLauncherPluginName));
        // A process starts signed out; an earlier start in this process may have left it set.
        signedInNotifier().setValue(false);
        gate = test::startProgram(window, plugins, owner, modules);
        ASSERT_TRUE(test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::starting; }, 20s));
        ASSERT_EQ(gate->phase(), root::SplashGate::Phase::running) << qPrintable(gate->splash()->failureText());
        // The signed-in container, once the router is on the signed-in route.
        ASSERT_TRUE(test::spinUntil([&] {
            if (!test::signedInContainer(gate))
                return false;
            auto *app = qobject_cast<App *>(gate->currentApp());
            return app && app->router() && app->router()->location() == QStringLiteral("/");
        }, 10s));
    }

    ~RecordedProgram()
    {
        // The fakes go with the program.
        desktop::setTaskbarPlugin(nullptr);
        window::setScreenInfoPlugin(nullptr);
        setTimeZonePlugin(nullptr);
        ui::UiGlobals::setUrlLauncher(nullptr);
        setUrlLauncher({});
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
    }

    // Writes of the user's row that reset its badge.
    qsizetype badgeResets() const { return backend.received().count("\"badge\":0"); }

    test::TempHome home;
    RecordingBackend backend;
    QTemporaryDir bundle;
    const QString previousRoot = AssetBundle::instance().root();
    ui::RootHost window;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = nullptr;
    engine::PluginRegistrar plugins;
    FakeTaskbar *taskbar = nullptr;
    test::FakeScreens *screens = nullptr;
    test::FakeTimeZone *zone = nullptr;
    FakeUrlLauncher *launcher = nullptr;
    QObject owner;
};

// What the program reads of the platform it reads from the plug-ins the host registered:
// the screens, the device's zone (for its name and for the wall clock of local series)
// and the program that opens a file.
TEST(AppRoot, TheScreensTheZoneAndFileOpeningComeFromTheRegisteredPlugins)
{
    RecordedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    const engine::ScreenInfo::Screen wide{QStringLiteral("wide"), QRect(0, 0, 3440, 1440), QRect(0, 0, 3440, 1400), 1.0, 96, true};
    program.screens->list = {wide};
    EXPECT_EQ(window::connectedScreens(), std::vector<engine::ScreenInfo::Screen>{wide});
    EXPECT_TRUE(window::isOnSomeScreen(QPointF(2000, 600), QSizeF(1280, 720))) << "beyond the machine's 800 by 800";

    // The tests run with TZ=UTC; the device is in Auckland.
    program.zone->zone = QStringLiteral("Pacific/Auckland");
    EXPECT_EQ(systemTimeZoneName(), QStringLiteral("Pacific/Auckland"));
    const QDateTime nineAtNight(QDate(2024, 4, 5), QTime(21, 0), QTimeZone(QByteArrayLiteral("Pacific/Auckland")));
    const QList<QDateTime> evenings =
        expandRecurrence(RecurrenceRule::fromString(QStringLiteral("FREQ=DAILY;COUNT=3")), nineAtNight.toLocalTime());
    ASSERT_EQ(evenings.size(), 3);
    // Auckland leaves summer time on 7 April: 21:00 there stays 21:00.
    for (const QDateTime &evening : evenings)
        EXPECT_EQ(evening.toTimeZone(QTimeZone(QByteArrayLiteral("Pacific/Auckland"))).time(), QTime(21, 0));
    EXPECT_EQ(evenings[1].secsTo(evenings[2]), 25 * 3600);

    // A saved file opens through the launcher.
    const QString saved = QDir(program.home.path()).filePath(QStringLiteral("Downloads/report.pdf"));
    ui::UiGlobals::openPath(saved);
    EXPECT_EQ(program.launcher->launched, QList<QUrl>{QUrl::fromLocalFile(saved)});
}

// The program's start-up hooks wire the focus handling: coming back to the window clears
// the taskbar badge through the registered taskbar and saves the signed-in user's badge
// counter as 0.
TEST(AppRoot, TheBadgesClearWhenTheWindowGainsFocus)
{
    RecordedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    // The window goes to the background (leaving clears the badges too), and a
    // notification marks the entry meanwhile.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    test::spin(300ms);
    const qsizetype before = program.backend.received().size();
    program.taskbar->calls.clear();
    ASSERT_TRUE(desktop::setTaskbarBadge(4));
    EXPECT_EQ(program.taskbar->calls, QStringList{QStringLiteral("icon")});
    program.taskbar->calls.clear();

    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(program.taskbar->calls, QStringList{QStringLiteral("reset")});
    EXPECT_TRUE(test::spinUntil([&] { return program.backend.received().mid(before).contains("\"badge\":0"); }, 5s))
        << program.backend.received().mid(before).constData();
}

// A focus change saves the badge only when it is not 0 already: a second gain sends
// nothing, and a badge that came from the backend since (a change of the user's row, as
// the realtime channel hands it to the controller) is saved as 0 at the next gain. The
// badge-only change keeps the state's badge in step without telling its watchers.
TEST(AppRoot, AFocusSavesTheBadgeOnlyWhenItIsNotZeroAlready)
{
    RecordedProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    state::ProviderContainer &providers = program.gate->currentContainer()->providers();
    const auto gainFocus = [] {
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    };
    // A save is written at once and once more when its second ends: wait past both.
    constexpr auto kSaveSettles = 1500ms;
    test::spin(kSaveSettles);
    const qsizetype atStart = program.badgeResets();

    gainFocus();
    ASSERT_TRUE(test::spinUntil([&] { return program.badgeResets() > atStart; }, 5s)) << program.backend.received().constData();
    test::spin(kSaveSettles);
    const qsizetype afterFirst = program.badgeResets();
    const qsizetype writesOfOneSave = afterFirst - atStart;
    EXPECT_EQ(providers.read(authControllerProvider).badge, 0);

    gainFocus();
    test::spin(kSaveSettles);
    EXPECT_EQ(program.badgeResets(), afterFirst) << "the badge was 0 already";

    int notified = 0;
    const state::ProviderSubscription watching =
        providers.listen(authControllerProvider, [&](const UserEntity *, const UserEntity &) { ++notified; });
    UserEntity row = providers.read(authControllerProvider);
    row.badge = 3;
    providers.notifier(authControllerProvider)->setUserState(row);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(providers.read(authControllerProvider).badge, 3);

    gainFocus();
    ASSERT_TRUE(test::spinUntil([&] { return program.badgeResets() > afterFirst; }, 5s));
    test::spin(kSaveSettles);
    EXPECT_EQ(program.badgeResets() - afterFirst, writesOfOneSave);
    EXPECT_EQ(providers.read(authControllerProvider).badge, 0);
    EXPECT_EQ(notified, 0);
}
