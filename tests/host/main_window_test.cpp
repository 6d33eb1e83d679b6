/*
 * Drives the main window against a probe app library and checks what create() promises: a hidden
 * frameless window, an engine view filling it, and plug-ins registered in a fixed order. The
 * fixture configures the frame layer and the probe's environment before a test builds its window,
 * and clears the environment afterwards. Most checks then go through the window's controller,
 * frame and registrar, which are used only after create() has succeeded. Events are sent by hand
 * where the outcome must be immediate, while engine start-up and release are awaited by spinning
 * the event loop. Two tests need no engine: one drives the frame layer on a bare widget, the other
 * reads the embedded resources.
 */
#include "engine/plugin_registrar.h"
#include "engine/plugins/audio_player.h"
#include "engine/plugins/auto_updater.h"
#include "engine/plugins/clipboard.h"
#include "engine/plugins/connectivity.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/embedded_web_view.h"
#include "engine/plugins/file_drop.h"
#include "engine/plugins/file_selector.h"
#include "engine/plugins/firebase_core.h"
#include "engine/plugins/native_context.h"
#include "engine/plugins/notifications.h"
#include "engine/plugins/screen_brightness.h"
#include "engine/plugins/screen_info.h"
#include "engine/plugins/share.h"
#include "engine/plugins/sqlite.h"
#include "engine/plugins/taskbar.h"
#include "engine/plugins/time_zone.h"
#include "engine/plugins/url_launcher.h"
#include "engine/plugins/video_libraries.h"
#include "engine/plugins/video_output.h"
#include "engine/plugins/web_view_windows.h"
#include "engine/plugins/window_frame.h"
#include "engine/plugins/window_to_front.h"
#include "engine/view_controller.h"
#include "host/deep_link_plugin.h"
#include "host/main_window.h"
#include "host/plugins.h"
#include "host/window_frame_layer.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace quorin::host;
using quorin::engine::EngineProject;

namespace {

// The data directory deliberately does not exist, so a successful create() shows that the window
// can start on the library alone. The library path is overridden after the project is built;
// passing another path is how the failure test provokes load errors.
EngineProject probeProject(const QString &library = quorin::test::buildPath("QUORIN_PROBE_APP"))
{
    EngineProject project = EngineProject::fromDataDir(QStringLiteral("/nonexistent-data"), {QStringLiteral("a")});
    project.appLibraryPath = library;
    return project;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The configuration is static, shared by the whole process, so it is set before a test
        // constructs its window. The frameless and starts-hidden expectations below rest on these
        // two flags.
        WindowFrameLayer::configure(WindowFrameLayer::CustomFrame | WindowFrameLayer::HiddenAtStart);
        qputenv("QUORIN_PROBE_IDLE", "1");
    }
    // GoogleTest runs this even after a failed ASSERT has left the test body early, so a forced
    // probe result cannot leak into the next test. Clearing a variable that was never set does no
    // harm.
    void TearDown() override
    {
        qunsetenv("QUORIN_PROBE_IDLE");
        qunsetenv("QUORIN_PROBE_RESULT");
    }
};

} // namespace

TEST_F(MainWindowTest, StartsHiddenWithTheEngineViewAsItsOnlyContent)
{
    MainWindow window(probeProject());
    // Fatal on purpose: the lines below dereference the controller and the frame, and the test
    // must not reach them when creation failed.
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)))
        << window.errorString().toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorin"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.geometry(), QRect(10, 10, 1280, 720));
    QWidget *view = window.controller()->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &window);
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("probeRoot")), nullptr) << "the app's entry point ran";

    bool ready = false;
    // Readiness may be reported later from the event loop, hence the flag and the spin. Visibility
    // is checked only after that, because a window that appeared on becoming ready would slip past
    // an earlier check.
    window.frame()->whenReady([&] { ready = true; });
    ASSERT_TRUE(quorin::test::spinUntil([&] { return ready; }));
    EXPECT_FALSE(window.isVisible()) << "only the app shows the window";

    window.frame()->show();
    // The view has to follow the window: after the resize it again starts at 0,0 and covers the
    // full 900 by 640.
    window.resize(900, 640);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 900, 640));
}

TEST_F(MainWindowTest, RegistersThePluginsInOrder)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    const QStringList native{
        "deep_links",      "audio_player",    "auto_updater",     "window_frame",   "connectivity", "file_drop",
        "web_view_windows", "file_selector",  "firebase_core",    "embedded_web_view", "time_zone", "native_context",
        "video_libraries", "video_output",    "screen_brightness", "screen_info",   "share",        "sqlite",
        "clipboard",       "url_launcher",    "window_to_front",  "taskbar"};
    // Guards the expected list itself, so an entry lost or added while editing shows up here and
    // not as a confusing order mismatch.
    ASSERT_EQ(native.size(), 22);
    EXPECT_EQ(pluginRegistrationOrder(), native);
    // The registrar holds one name more than the declared order: local_notifications comes last,
    // making 23 in all.
    EXPECT_EQ(window.registrar()->registrationOrder(), native + QStringList{"local_notifications"});
    EXPECT_NE(window.frame(), nullptr);
    EXPECT_NE(window.deepLinks(), nullptr);

    // Each name answers with the interface the app asks for; where this platform has no
    // service the plug-in says why, and only there.
    using namespace quorin::engine;
    // One expectation per plug-in: found says the name resolved to the typed interface,
    // unavailable says whether a non-empty reason is expected.
    struct Case {
        const char *name;
        bool found;
        bool unavailable;
    };
    const auto *plugins = window.registrar();
    // The second argument is a null pointer that is never dereferenced; only its type matters.
    // Passing (DeepLinks *)nullptr makes decltype(typed) DeepLinks *, so the lookup becomes
    // plugin<DeepLinks>(name).
    const auto has = [plugins](const char *name, auto *typed) {
        return plugins->plugin<std::remove_pointer_t<decltype(typed)>>(QString::fromLatin1(name)) != nullptr;
    };
    // The lookups run while the table is being built, so found already holds a result when the
    // loop starts. These 18 rows and the five separate lookups after the loop add up to the 23
    // registered names. A new plug-in needs a place in one of the two.
    const Case cases[] = {
        {kDeepLinksPluginName, has(kDeepLinksPluginName, (DeepLinks *)nullptr), false},
        {kAutoUpdaterPluginName, has(kAutoUpdaterPluginName, (AutoUpdater *)nullptr), true},
        {kWindowFramePluginName, has(kWindowFramePluginName, (WindowFrame *)nullptr), false},
        {kFileDropPluginName, has(kFileDropPluginName, (FileDrop *)nullptr), false},
        {kWebViewWindowsPluginName, has(kWebViewWindowsPluginName, (WebViewWindows *)nullptr), true},
        {kFileSelectorPluginName, has(kFileSelectorPluginName, (FileSelector *)nullptr), false},
        {kFirebaseCorePluginName, has(kFirebaseCorePluginName, (FirebaseCore *)nullptr), true},
        {kEmbeddedWebViewPluginName, has(kEmbeddedWebViewPluginName, (EmbeddedWebView *)nullptr), true},
        {kTimeZonePluginName, has(kTimeZonePluginName, (TimeZone *)nullptr), false},
        {kNativeContextPluginName, has(kNativeContextPluginName, (NativeContext *)nullptr), false},
        {kScreenInfoPluginName, has(kScreenInfoPluginName, (ScreenInfo *)nullptr), false},
        {kSharePluginName, has(kSharePluginName, (Share *)nullptr), true},
        {kSqlitePluginName, has(kSqlitePluginName, (Sqlite *)nullptr), false},
        {kClipboardPluginName, has(kClipboardPluginName, (Clipboard *)nullptr), false},
        {kUrlLauncherPluginName, has(kUrlLauncherPluginName, (UrlLauncher *)nullptr), false},
        {kWindowToFrontPluginName, has(kWindowToFrontPluginName, (WindowToFront *)nullptr), false},
        {kTaskbarPluginName, has(kTaskbarPluginName, (Taskbar *)nullptr), false},
        {kNotificationsPluginName, has(kNotificationsPluginName, (Notifications *)nullptr), false},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.found) << c.name;
        const Plugin *plugin = plugins->plugin<Plugin>(QString::fromLatin1(c.name));
        ASSERT_NE(plugin, nullptr) << c.name;
        // Compared in both directions: an available plug-in that gives a reason fails just as an
        // unavailable one that stays silent does.
        EXPECT_EQ(!plugin->unavailableReason().isEmpty(), c.unavailable) << c.name;
    }
    // These depend on the machine's devices; each is registered with its interface.
    EXPECT_NE(plugins->plugin<AudioPlayer>(QString::fromLatin1(kAudioPlayerPluginName)), nullptr);
    EXPECT_NE(plugins->plugin<Connectivity>(QString::fromLatin1(kConnectivityPluginName)), nullptr);
    EXPECT_NE(plugins->plugin<VideoLibraries>(QString::fromLatin1(kVideoLibrariesPluginName)), nullptr);
    EXPECT_NE(plugins->plugin<VideoOutput>(QString::fromLatin1(kVideoOutputPluginName)), nullptr);
    EXPECT_NE(plugins->plugin<ScreenBrightness>(QString::fromLatin1(kScreenBrightnessPluginName)), nullptr);
    // Compares addresses, so the context must hand out this very window and not its engine view or
    // another widget.
    EXPECT_EQ(plugins->plugin<NativeContext>(QString::fromLatin1(kNativeContextPluginName))->topLevelWindow(), &window);
}

TEST_F(MainWindowTest, WindowToFrontRestoresTheShownWindowAndLeavesAnUnshownOneHidden)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    auto *toFront = window.registrar()->plugin<quorin::engine::WindowToFront>(
        QString::fromLatin1(quorin::engine::kWindowToFrontPluginName));
    ASSERT_NE(toFront, nullptr);
    // Called while the window has never been shown, which is the case where raising must not turn
    // into showing.
    toFront->bringToFront();
    EXPECT_FALSE(window.isVisible()) << "only the app shows the window first";

    window.frame()->show();
    window.showMinimized();
    // Makes sure the window really is minimised; otherwise the check after the second call would
    // pass without proving anything. The state is a set of flags, so a single bit is tested.
    ASSERT_TRUE(window.windowState() & Qt::WindowMinimized);
    toFront->bringToFront();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, FailsWithoutAnEngineOrWhenTheAppFails)
{
    MainWindow missing(probeProject(QStringLiteral("/nonexistent/app.so")));
    EXPECT_FALSE(missing.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_EQ(missing.controller(), nullptr);

    // zlib is a genuine shared library but not an app, so a file that exists must be refused just
    // like the missing one above.
    MainWindow notAnApp(probeProject(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")));
    EXPECT_FALSE(notAnApp.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));

    // Set before the third window is created so that the probe app itself reports failure. The
    // controller must be null afterwards, which means a failed start leaves no half-running engine
    // for callers to find.
    qputenv("QUORIN_PROBE_RESULT", "3");
    MainWindow failing(probeProject());
    EXPECT_FALSE(failing.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    EXPECT_EQ(failing.controller(), nullptr);
}

TEST_F(MainWindowTest, ActivationFocusesTheViewAndFontChangesReachIt)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    window.frame()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget *view = window.controller()->view();

    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->setFocus();
    // The activation is sent by hand and handled synchronously, so the focus can be checked on the
    // next line without relying on a window manager.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(QApplication::focusWidget(), view);

    // A field of the app that has the keyboard keeps it when the window comes back.
    auto *field = new QWidget(view->findChild<QWidget *>(QStringLiteral("probeRoot")));
    field->setFocusPolicy(Qt::StrongFocus);
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // widget cannot hold the keyboard focus.
    field->show();
    field->setFocus();
    // The starting point for the second activation: without focus in the field there would be
    // nothing to preserve.
    ASSERT_EQ(QApplication::focusWidget(), field);
    QApplication::sendEvent(&window, &activate);
    EXPECT_EQ(QApplication::focusWidget(), field);

    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() + 7);
    // The desktop's font changed: the window hears of it and the engine re-applies it.
    QApplication::setFont(larger);
    QEvent fontChange(QEvent::ApplicationFontChange);
    QApplication::sendEvent(&window, &fontChange);
    EXPECT_EQ(view->font().pointSizeF(), larger.pointSizeF());
    // The application font is process-wide and would otherwise carry over into later tests. No
    // ASSERT stands between the change and this line, so it is always reached, and it doubles as a
    // second change that the view must follow.
    QApplication::setFont(before);
    QApplication::sendEvent(&window, &fontChange);
    EXPECT_EQ(view->font().pointSizeF(), before.pointSizeF());
}

TEST_F(MainWindowTest, PluginsSeeTopLevelEventsFirst)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    QList<QEvent::Type> seen;
    // The handler answers true for the custom event and false for others. The title change sent
    // afterwards must still arrive, so one true answer does not end the handler's registration.
    window.registrar()->addTopLevelEventHandler([&](QEvent *event) {
        seen << event->type();
        return event->type() == QEvent::User;
    });
    QEvent custom(QEvent::User);
    QApplication::sendEvent(&window, &custom);
    window.setWindowTitle(QStringLiteral("Quorin!"));
    // Tests for membership, not an exact list, because the window may receive other events in
    // between.
    EXPECT_TRUE(seen.contains(QEvent::User));
    EXPECT_TRUE(seen.contains(QEvent::WindowTitleChange));
}

TEST_F(MainWindowTest, ClosingReleasesTheEngine)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    // A QPointer becomes null when its widget is destroyed, so the later check proves the view was
    // deleted and not merely detached.
    QPointer<QWidget> view = window.controller()->view();
    window.frame()->show();
    window.frame()->close();
    // The controller may still be there when close() returns, so its release is awaited through
    // the event loop.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return window.controller() == nullptr; }));
    EXPECT_TRUE(view.isNull());
    EXPECT_FALSE(window.isVisible());
    // A late hand-over after the engine is gone changes nothing.
    window.receiveHandOver({QStringLiteral("com.brinvault.plovet://google")});
}

TEST_F(MainWindowTest, HandOverBringsTheWindowBackInItsState)
{
    MainWindow window(probeProject());
    ASSERT_TRUE(window.create(QStringLiteral("Quorin"), QPoint(10, 10), QSize(1280, 720)));
    QStringList links;
    auto subscription = window.deepLinks()->listen([&](const QString &link) { links << link; });

    // Before the app has shown it, a later launch does not show the window.
    window.receiveHandOver({QStringLiteral("a://early")});
    // The two effects are separate: the link is delivered straight away although the window stays
    // hidden.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(links, QStringList{"a://early"});

    window.frame()->show();
    struct Case {
        const char *name;
        std::function<void()> before;
        Qt::WindowStates expected;
    };
    // The rows share one window and run in order, so each begins in the state the previous one
    // left; the first two therefore restore first. In the last row the window is both maximised
    // and minimised, and the hand-over must clear only the minimised part.
    const Case cases[] = {
        {"normal", [&] { window.frame()->restore(); }, Qt::WindowNoState},
        {"minimised", [&] { window.frame()->restore(); window.frame()->minimize(); }, Qt::WindowNoState},
        {"maximised", [&] { window.frame()->maximize(); }, Qt::WindowMaximized},
        {"minimised from maximised",
         [&] { window.frame()->maximize(); window.frame()->minimize(); }, Qt::WindowMaximized},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // An empty hand-over carries no link, yet it must still bring the window back.
        window.receiveHandOver({});
        EXPECT_TRUE(window.isVisible());
        // The active bit depends on the window system and is masked out before comparing.
        EXPECT_EQ(window.windowState() & ~Qt::WindowActive, c.expected);
    }
    window.frame()->maximize();
    // Unlike a hand-over, which keeps a maximised window maximised, a show request returns it to
    // the normal state.
    window.receiveShowRequest();
    EXPECT_EQ(window.windowState() & ~Qt::WindowActive, Qt::WindowNoState);
}

TEST_F(MainWindowTest, FrameKeepsTheMinimumAndCentresInTheWorkArea)
{
    QWidget widget;
    widget.setWindowFlag(Qt::FramelessWindowHint);
    WindowFrameLayer layer(&widget);
    layer.setMinimumSize(QSizeF(600, 506));
    // Both rules meet here: the width 300 is raised to the minimum 600, and the height 900.7 loses
    // its fraction to become 900, not 901.
    layer.setSize(QSizeF(300, 900.7));
    EXPECT_EQ(widget.size(), QSize(600, 900));
    layer.setSize(QSizeF(1280, 720));
    layer.center();
    const QRect area = widget.screen()->availableGeometry();
    EXPECT_EQ(widget.geometry().center().x(), area.center().x());
    // On a work area starting at 0 and 1080 high, the top edge lands at (1080 - 720) / 2 = 180.
    EXPECT_EQ(widget.frameGeometry().top(), area.top() + (area.height() - 720) / 2);
    // Fractions are cut towards zero, so -20.9 becomes -20, where rounding or flooring would give
    // -21.
    layer.setPosition(QPointF(-20.9, 33.2));
    EXPECT_EQ(widget.pos(), QPoint(-20, 33));
    EXPECT_EQ(layer.windowRect(), QRect(-20, 33, 1280, 720));
    EXPECT_EQ(layer.dpi(), 96.0);
}

TEST(HostResources, ShipTheIconAndTheUpdateSigningPublicKey)
{
    // A missing or unreadable resource yields a null pixmap, not an error, so the pixmap is what
    // gets checked.
    EXPECT_FALSE(QIcon(QStringLiteral(":/quorin/icons/quorin.png")).pixmap(256, 256).isNull());

    QFile key(QStringLiteral(":/quorin/update/dsa_pub.pem"));
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    const QByteArray pem = key.readAll();
    EXPECT_TRUE(pem.startsWith("-----BEGIN PUBLIC KEY-----"));
    // A private key shipped in the binary would let anyone who extracts it sign updates.
    EXPECT_FALSE(pem.contains("PRIVATE"));
    // The memory BIO reads straight from the byte array without copying it, so pem must outlive
    // the BIO.
    BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY *parsed = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // The parsed key is an object of its own, so the BIO can already be freed. On a parse failure
    // the pointer is null and there is nothing to release.
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(EVP_PKEY_base_id(parsed), EVP_PKEY_DSA);
    EXPECT_GE(EVP_PKEY_bits(parsed), 2048);
    EVP_PKEY_free(parsed);
}
