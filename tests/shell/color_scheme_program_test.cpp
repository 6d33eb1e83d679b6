// The desktop's light or dark preference, followed while the program runs: a fake
// desktop portal on a private session bus answers the program's first question and then
// announces changes, and the started program repaints its window in the scheme asked for.
#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/flags/app_flags.h"
#include "app/root/app_entry.h"
#include "app/root/modules.h"
#include "app/shell/main_shell.h"
#include "app/shell/update_gate.h"
#include "app/ui/platform_color_scheme.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"
#include "engine/engine_context.h"
#include "engine/plugin_registrar.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_home.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal's Settings interface as far as the colour scheme goes: Read answers the
// stored value (a variant holding a variant, as the real portal does) and refuses any
// other setting with the portal's own error; a change is a SettingChanged signal.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 0;
    int reads = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        ++reads;
        if (ns != kAppearance || key != kColorScheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);
};

// The engine's side as the host hands it to the app library's entry point.
class TestEngineContext : public engine::EngineContext {
public:
    explicit TestEngineContext(QString dataDir)
    {
        m_project.dataDir = std::move(dataDir);
        m_view.resize(1280, 720);
        auto *layout = new QVBoxLayout(&m_view);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    const engine::EngineProject &project() const override { return m_project; }
    QWidget *view() const override { return const_cast<QWidget *>(&m_view); }
    engine::PluginRegistrar &registrar() override { return m_plugins; }
    QWidget &window() { return m_view; }

private:
    engine::EngineProject m_project;
    QWidget m_view;
    engine::PluginRegistrar m_plugins;
};

// A session bus of this test's own.
class PrivateBus {
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        if (!quorin::test::spinUntil([&] { return m_daemon.canReadLine(); }, 5s))
            return false;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(2000);
    }
    QString address;

private:
    QProcess m_daemon;
};

// The lightness of the title bar's fill, away from its buttons.
double titleBarLightness(QWidget &window)
{
    const QImage frame = window.grab().toImage();
    return frame.pixelColor(frame.width() / 2, 8).lightnessF();
}

} // namespace

TEST(ColorSchemeProgram, ADesktopSchemeChangeRepaintsTheRunningWindow)
{
    // The session bus is joined and the scheme followed once a process, from whatever test
    // came first: the program of this test starts in a process of its own, on this test's
    // bus.
    static const char *kChild = "QUORIN_COLOR_SCHEME_TEST_CHILD";
    if (!qEnvironmentVariableIsSet(kChild)) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kChild), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=ColorSchemeProgram.ADesktopSchemeChangeRepaintsTheRunningWindow")});
        ASSERT_TRUE(child.waitForStarted(10'000));
        ASSERT_TRUE(child.waitForFinished(120'000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    PrivateBus bus;
    ASSERT_TRUE(bus.start()) << "dbus-daemon did not start";
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());

    // The portal, on a connection of its own to the private bus.
    const QString portalName = QStringLiteral("fakePortal");
    QDBusConnection portalBus = QDBusConnection::connectToBus(bus.address, portalName);
    ASSERT_TRUE(portalBus.isConnected());
    FakeSettingsPortal portal;
    portal.colorScheme = 2; // light
    ASSERT_TRUE(portalBus.registerObject(kPortalPath, &portal, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    ASSERT_TRUE(portalBus.registerService(kPortalService));
    const auto announce = [&](uint value) {
        portal.colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        signal << kAppearance << kColorScheme << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(portalBus.send(signal));
    };

    quorin::test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    desktop::setExecutablePath(QStringLiteral("/bin/true"));
    shell::UpdateGate::setRuntimeProbe([] { return true; });
    signedInNotifier().setValue(false);
    const auto restore = qScopeGuard([&] {
        shell::UpdateGate::setRuntimeProbe({});
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
    });
    auto context = std::make_unique<TestEngineContext>(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    ASSERT_EQ(root::startApp(*context, root::appModules()), 0);
    context->window().show();

    // The signed-out shell, with the sign-in dialog it opens closed again.
    ui::RootHost *host = ui::UiGlobals::rootHost();
    ASSERT_TRUE(host);
    ASSERT_TRUE(quorin::test::spinUntil([&] { return !host->findChildren<shell::MainShell *>().isEmpty() && host->routes().size() > 1; }, 20s));
    host->pop();
    ASSERT_TRUE(quorin::test::spinUntil([&] { return host->routes().size() == 1; }, 5s));

    // The first answer of the portal: light.
    ASSERT_TRUE(quorin::test::spinUntil([&] { return portal.reads > 0; }, 5s)) << "the program asks the portal";
    ASSERT_TRUE(quorin::test::spinUntil([&] { return titleBarLightness(context->window()) > 0.6; }, 5s))
        << titleBarLightness(context->window());

    const QDir gallery(quorin::test::buildPath("QUORIN_GALLERY_DIR"));
    QDir().mkpath(gallery.path());
    context->window().grab().save(gallery.filePath(QStringLiteral("color_scheme_light.png")));
    // The desktop turns dark, light, dark again: the window follows each change.
    for (const uint value : {1u, 2u, 1u}) {
        SCOPED_TRACE(value == 1 ? "dark" : "light");
        ASSERT_NO_FATAL_FAILURE(announce(value));
        EXPECT_TRUE(quorin::test::spinUntil([&] {
            const double lightness = titleBarLightness(context->window());
            return value == 1 ? lightness < 0.4 : lightness > 0.6;
        }, 5s)) << titleBarLightness(context->window());
    }
    context->window().grab().save(gallery.filePath(QStringLiteral("color_scheme_dark.png")));

    while (host->routes().size() > 1)
        host->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    context.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

#include "color_scheme_program_test.moc"
