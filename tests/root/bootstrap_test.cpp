#include "app/root/bootstrap.h"
#include "app/core/errors.h"
#include "app/core/left_from_error.h"
#include "app/core/flags/app_flags.h"
#include "app/root/splash_gate.h"
#include "tests/support/async_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>

using namespace quorin;
using namespace quorin::root;
using namespace std::chrono_literals;

namespace {

// Every step replaced by one that notes its name; `failing` names the step that throws.
struct RecordingSteps {
    QStringList ran;
    QString failing;
    std::optional<bool> storedUseDebugDb;
    // Shared with the slow check, which may outlive a test that does not wait for it.
    std::shared_ptr<bool> updateCheckFinished = std::make_shared<bool>(false);
    bool useDebugDbSeenByDatabase = false;

    void note(const QString &step)
    {
        ran << step;
        if (step == failing)
            throw StateError(step + QStringLiteral(" failed"));
    }

    BootstrapSteps steps()
    {
        BootstrapSteps s;
        s.readUseDebugDb = [this] {
            note(QStringLiteral("readUseDebugDb"));
            return storedUseDebugDb;
        };
        s.startUpdateFeedCheck = [this] {
            note(QStringLiteral("startUpdateFeedCheck"));
            // A slow feed: the start must not wait for it.
            auto slow = [](std::shared_ptr<bool> finished) -> QCoro::Task<> {
                QTimer timer;
                timer.start(300ms);
                co_await timer;
                *finished = true;
            }(updateCheckFinished);
            (void)slow;
        };
        s.installUiErrorHook = [this] { note(QStringLiteral("installUiErrorHook")); };
        s.findFolders = [this]() -> QCoro::Task<AppFolders> {
            note(QStringLiteral("findFolders"));
            co_return AppFolders{QStringLiteral("/support"), QStringLiteral("/documents")};
        };
        s.prepareDatabase = [this](bool useDebugDb) -> QCoro::Task<> {
            useDebugDbSeenByDatabase = useDebugDb;
            note(QStringLiteral("prepareDatabase"));
            co_return;
        };
        s.setUpLaunchAtLogin = [this] { note(QStringLiteral("setUpLaunchAtLogin")); };
        s.startUrlSchemeRegistration = [this] { note(QStringLiteral("startUrlSchemeRegistration")); };
        s.prepareWebView = [this](const AppFolders &folders) -> QCoro::Task<> {
            EXPECT_EQ(folders.applicationSupport, QStringLiteral("/support"));
            note(QStringLiteral("prepareWebView"));
            co_return;
        };
        s.initMediaRuntime = [this] { note(QStringLiteral("initMediaRuntime")); };
        s.checkConfiguration = [this]() -> QCoro::Task<> {
            note(QStringLiteral("checkConfiguration"));
            co_return;
        };
        s.installHttpSettings = [this] { note(QStringLiteral("installHttpSettings")); };
        s.createContainer = [this]() -> QCoro::Task<startup::AppContainerPtr> {
            note(QStringLiteral("createContainer"));
            co_return std::make_shared<startup::AppContainer>();
        };
        return s;
    }
};

const QStringList kOrder{
    QStringLiteral("readUseDebugDb"),     QStringLiteral("startUpdateFeedCheck"),
    QStringLiteral("installUiErrorHook"), QStringLiteral("findFolders"),
    QStringLiteral("prepareDatabase"),    QStringLiteral("setUpLaunchAtLogin"),
    QStringLiteral("startUrlSchemeRegistration"), QStringLiteral("prepareWebView"),
    QStringLiteral("initMediaRuntime"),   QStringLiteral("checkConfiguration"),
    QStringLiteral("installHttpSettings"), QStringLiteral("createContainer"),
};

// Restores the process-wide flag a test changes.
struct DebugFlagGuard {
    bool saved = useDebugDbNotifier().value();
    ~DebugFlagGuard() { useDebugDbNotifier().setValue(saved); }
};

} // namespace

TEST(Bootstrap, RunsItsStepsInOrderWithoutWaitingForTheFeedCheck)
{
    DebugFlagGuard guard;
    RecordingSteps recorder;
    startup::AppContainerPtr container = test::runAsync(bootstrap(recorder.steps()));
    ASSERT_TRUE(container);
    EXPECT_EQ(recorder.ran, kOrder);
    EXPECT_FALSE(*recorder.updateCheckFinished);
    EXPECT_TRUE(test::spinUntil([&] { return *recorder.updateCheckFinished; }, 2s));
}

TEST(Bootstrap, TheStoredDebugFlagChoosesTheDatabaseAndAnAbsentOneKeepsTheCurrentValue)
{
    DebugFlagGuard guard;
    struct Case {
        std::optional<bool> stored;
        bool before;
        bool expected;
    };
    for (const Case &c : {Case{true, false, true}, Case{false, true, false}, Case{std::nullopt, false, false},
                          Case{std::nullopt, true, true}}) {
        useDebugDbNotifier().setValue(c.before);
        RecordingSteps recorder;
        recorder.storedUseDebugDb = c.stored;
        test::runAsync(bootstrap(recorder.steps()));
        EXPECT_EQ(useDebugDbNotifier().value(), c.expected);
        EXPECT_EQ(recorder.useDebugDbSeenByDatabase, c.expected);
    }
}

TEST(Bootstrap, ARequiredStepThatFailsEndsTheStartWithItsError)
{
    DebugFlagGuard guard;
    for (const char *step : {"readUseDebugDb", "findFolders", "prepareDatabase", "setUpLaunchAtLogin",
                             "initMediaRuntime", "checkConfiguration", "createContainer"}) {
        SCOPED_TRACE(step);
        RecordingSteps recorder;
        recorder.failing = QString::fromLatin1(step);
        try {
            test::runAsync(bootstrap(recorder.steps()));
            ADD_FAILURE() << "the start went on";
        } catch (const StateError &error) {
            EXPECT_EQ(error.message(), recorder.failing + QStringLiteral(" failed"));
        }
        // Nothing after the failed step ran.
        EXPECT_EQ(recorder.ran.last(), recorder.failing);
        EXPECT_EQ(recorder.ran, kOrder.mid(0, kOrder.indexOf(recorder.failing) + 1));
    }
}

TEST(Bootstrap, TheWebViewEnvironmentFailingLeavesTheStartGoingOn)
{
    DebugFlagGuard guard;
    RecordingSteps recorder;
    recorder.failing = QStringLiteral("prepareWebView");
    startup::AppContainerPtr container = test::runAsync(bootstrap(recorder.steps()));
    EXPECT_TRUE(container);
    EXPECT_EQ(recorder.ran, kOrder);
}

TEST(Bootstrap, TheSplashKeepsARequiredFailureWithATryAgainAndAnOptionalOneStartsTheApp)
{
    DebugFlagGuard guard;
    RecordingSteps recorder;
    recorder.failing = QStringLiteral("checkConfiguration");
    ValueNotifier<bool> signedIn(false);
    root::SplashGate::Options options;
    options.bootstrap = [&recorder] { return bootstrap(recorder.steps()); };
    options.signedIn = &signedIn;
    options.darkMode = [] { return false; };
    root::SplashGate gate(options);
    gate.resize(800, 600);
    gate.show();

    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == root::SplashGate::Phase::failed; }));
    EXPECT_EQ(gate.currentApp(), nullptr);
    EXPECT_TRUE(gate.splash()->isVisible());
    EXPECT_TRUE(gate.splash()->failureText().contains(QStringLiteral("checkConfiguration failed")));
    auto *retry = gate.splash()->findChild<QPushButton *>(QStringLiteral("splashRetry"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("Try again"));

    // The next attempt meets only an optional failure: the application comes up.
    recorder.failing = QStringLiteral("prepareWebView");
    recorder.ran.clear();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return gate.phase() == root::SplashGate::Phase::running; }));
    EXPECT_EQ(recorder.ran, kOrder);
    EXPECT_NE(gate.currentApp(), nullptr);
    EXPECT_FALSE(gate.splash()->isVisible());
}

TEST(UiErrorHook, AnErrorBecomesOneReportOfItsDescriptionAndStack)
{
    QStringList reports;
    setErrorReportSink([&reports](const QString &report) { reports << report; });
    setUiErrorHandler(handleUiError);
    reportUiError(std::make_exception_ptr(StateError(QStringLiteral("the page broke"))), QStringLiteral("#0 build"));
    setErrorReportSink({});
    setUiErrorHandler({});
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(QStringLiteral("the page broke")));
    EXPECT_TRUE(reports.first().endsWith(QStringLiteral(": #0 build")));
}

TEST(MediaRuntime, TheInstalledBackendIsFound)
{
    // This machine's Qt Multimedia ships its FFmpeg backend as a plug-in.
    const QStringList installed = installedMediaBackends(QCoreApplication::libraryPaths());
    ASSERT_FALSE(installed.isEmpty());
    EXPECT_TRUE(std::any_of(installed.begin(), installed.end(),
                            [](const QString &path) { return path.contains(QStringLiteral("ffmpegmediaplugin")); }))
        << installed.join(u' ').toStdString();
    EXPECT_NO_THROW(initMediaRuntime());

    // A plug-in root without a backend yields none; a backend file under "multimedia" is found.
    QTemporaryDir empty;
    QTemporaryDir withBackend;
    ASSERT_TRUE(QDir(withBackend.path()).mkpath(QStringLiteral("multimedia")));
    QFile backend(QDir(withBackend.path()).filePath(QStringLiteral("multimedia/libtestmediaplugin.so")));
    ASSERT_TRUE(backend.open(QIODevice::WriteOnly));
    backend.close();
    EXPECT_TRUE(installedMediaBackends({empty.path()}).isEmpty());
    EXPECT_EQ(installedMediaBackends({empty.path(), withBackend.path()}), QStringList{backend.fileName()});
}
