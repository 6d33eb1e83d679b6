// The time-saved screens in the started program, signed in against the local backend,
// with another device of the same user played by the test: the Congrats popup for the
// first amount passed after a restart, the share tip of a user who has not seen it, and
// the dialog in the light and the dark theme.

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/backend/session_store.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/core/encrypted_text.h"
#include "app/core/flags/app_flags.h"
#include "app/core/formatting.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/auth/application/local_pref_controller.h"
#include "app/features/auth/data/local_pref_repository.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/features/time_saved/data/time_saved_records.h"
#include "app/features/time_saved/data/user_action_switch_repository.h"
#include "app/features/time_saved/logic/time_saved_controllers.h"
#include "app/features/time_saved/logic/time_saved_statistics.h"
#include "app/features/time_saved/ui/time_saved_button.h"
#include "app/features/time_saved/ui/time_saved_dialog.h"
#include "app/features/time_saved/ui/time_saved_share_card.h"
#include "app/root/splash_gate.h"
#include "app/shell/update_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/quorin_button.h"
#include "app/ui/root_host.h"
#include "app/ui/text_label.h"
#include "app/ui/tutorial_tip.h"
#include "app/ui/ui_globals.h"
#include "engine/plugin_registrar.h"
#include "tests/features/time_saved/time_saved_program_plugins.h"
#include "tests/peers/backend/backend_peer.h"
#include "tests/peers/backend/backend_tables.h"
#include "tests/peers/backend/time_saved_backend.h"
#include "tests/support/async_test.h"
#include "tests/support/build_paths.h"
#include "tests/support/program_assets.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

QString text(const char *s) { return QString::fromUtf8(s); }

constexpr char kNoraPassword[] = "plum-orchard-17";
// What one switch of the second device saves: five seconds, and 15 % of the five minutes
// of low focus a gap of ten minutes counts.
constexpr double kHoursPerSwitch = (5 + 0.15 * 300) / 3600.0;

// Counts each Congrats popup the moment it is shown.
class CongratsWatch final : public QObject {
public:
    CongratsWatch() { qApp->installEventFilter(this); }
    ~CongratsWatch() override { qApp->removeEventFilter(this); }
    int shown() const { return int(m_seen.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TimeSavedCongratsPopup *>(watched))
            m_seen.insert(watched);
        return false;
    }

private:
    QSet<QObject *> m_seen;
};

void pressControl(QWidget *target, Qt::Key key)
{
    QTest::keyPress(target, Qt::Key_Control);
    QTest::keyClick(target, key, Qt::ControlModifier);
    QTest::keyRelease(target, Qt::Key_Control, Qt::ControlModifier);
}

// One start of the program in the test's home, until it ends.
struct ProgramRun {
    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QObject owner;
    root::SplashGate *gate = nullptr;
    state::ProviderContainer *providers = nullptr;
    test::RecordingClipboard *clipboard = nullptr;
    test::RecordingLauncher *launcher = nullptr;

    ~ProgramRun()
    {
        if (gate)
            test::spinUntil([&] { return gate->phase() != root::SplashGate::Phase::switching; }, 10s);
        while (window.routes().size() > 1)
            window.pop();
        delete gate;
    }

    TimeSavedButton *button() const
    {
        for (TimeSavedButton *found : window.findChildren<TimeSavedButton *>()) {
            if (found->isVisible())
                return found;
        }
        return nullptr;
    }

    TimeSavedCongratsPopup *congrats() const
    {
        for (TimeSavedCongratsPopup *popup : window.findChildren<TimeSavedCongratsPopup *>()) {
            if (popup->isVisible())
                return popup;
        }
        return nullptr;
    }

    double allTimeHours() const { return timeSavedHours(providers->read(totalUserActionSwitchListControllerProvider)); }

    // The total of the preference record as the program holds it, and as it is stored
    // for the next start (its save ends after the record is published).
    std::optional<double> heldTotal() const
    {
        const state::AsyncValue<LocalPrefEntity> prefs = providers->read(localPrefControllerProvider);
        return prefs.valueOrNull() ? prefs.valueOrNull()->totalSavedTime : std::nullopt;
    }
    std::optional<double> storedTotal() const
    {
        const Result<LocalPrefEntity> stored = test::runAsync(providers->read(localPrefRepositoryProvider)->load());
        return stored.isValue() ? stored.value().totalSavedTime : std::nullopt;
    }
};

} // namespace

class TimeSavedSignedIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        setEncryptionPassphrase(text("time-saved-signed-in-passphrase"));
        ASSERT_TRUE(peer.start());
        QFile columns(test::buildPath("QUORIN_SOURCE_DIR", "/tests/features/auth/data/fixtures/user_full.json"));
        ASSERT_TRUE(columns.open(QIODevice::ReadOnly));
        peer.addTable({text("users"), QJsonDocument::fromJson(columns.readAll()).object().keys(), text("id"), text("id")});
        peer.addTable(testpeer::notificationsTable());
        userId = peer.createUser(email, text(kNoraPassword));
        ASSERT_TRUE(test::makeAssetsFor(test::buildPath("QUORIN_SOURCE_DIR", "/app/assets"), assetRoot.path(), peer.url(),
                                        peer.anonKey(), {{text("encryptAESKey"), text("time-saved-signed-in-passphrase")}}));
        AssetBundle::instance().setRoot(assetRoot.path());
        AssetBundle::instance().clearCache();
        desktop::setExecutablePath(QStringLiteral("/bin/true"));
        // This machine may lack the web engine the mail screens need; its gate is not the
        // subject here.
        shell::UpdateGate::setRuntimeProbe([] { return true; });

        // The other device of the same user, and the session an earlier run left here. The
        // user has used the program for a month and opened it on this desktop before.
        backend::BackendClientOptions options;
        options.sessionStore = std::make_shared<backend::MemorySessionStore>();
        options.requestTimeoutMs = 3'000;
        other = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(other->auth().signInWithPassword(email, text(kNoraPassword)));
        ASSERT_TRUE(other->auth().currentSession());
        test::runAsync(other->from(text("users")).upsert(QJsonArray{QJsonObject{
            {text("id"), userId},
            {text("email"), email},
            {text("name"), text("Nora Lindqvist")},
            {text("created_at"), QDateTime::currentDateTimeUtc().addDays(-30).toString(Qt::ISODateWithMs)},
            {text("desktop_app_opened"), true},
            {text("user_tutorial_done_list"), QJsonArray{text("timeSaved")}}}}));
        here = std::make_unique<backend::BackendClient>(peer.url(), peer.anonKey(), options);
        test::runAsync(here->auth().signInWithPassword(email, text(kNoraPassword)));
        backend::FileSessionStore().save(backend::defaultStorageKey(peer.url()),
                                         backend::sessionToJson(*here->auth().currentSession()));
    }

    void TearDown() override
    {
        other->dispose();
        here->dispose();
        shell::UpdateGate::setRuntimeProbe({});
        desktop::setExecutablePath({});
        AssetBundle::instance().setRoot(previousRoot);
        AssetBundle::instance().clearCache();
        signedInNotifier().setValue(false);
        setEncryptionPassphrase({});
    }

    // Starts the program signed in from the stored session, with its records loaded.
    void start(ProgramRun &run)
    {
        auto clipboard = std::make_unique<test::RecordingClipboard>();
        auto launcher = std::make_unique<test::RecordingLauncher>();
        run.clipboard = clipboard.get();
        run.launcher = launcher.get();
        run.plugins.registerPlugin(QString::fromLatin1(engine::kClipboardPluginName), std::move(clipboard));
        run.plugins.registerPlugin(QString::fromLatin1(engine::kUrlLauncherPluginName), std::move(launcher));
        // A process starts signed out; an earlier start in this process left the flag set.
        signedInNotifier().setValue(false);
        std::vector<startup::AppModule> modules;
        run.gate = test::startProgram(run.window, run.plugins, run.owner, modules);
        run.window.resize(1400, 1000);
        ASSERT_TRUE(test::spinUntil(
            [&] {
                startup::AppContainer *container = test::signedInContainer(run.gate);
                if (!container || !isRealUser(container->providers().read(authControllerProvider)) ||
                    !container->providers().read(localPrefControllerProvider).valueOrNull())
                    return false;
                run.providers = &container->providers();
                return run.button() != nullptr;
            },
            20s))
            << qPrintable(run.gate->splash()->failureText());
    }

    // Switches the second device stores: each from a task to a mail, ten minutes apart,
    // within the last day.
    void addSwitchesOnTheOtherDevice(int count)
    {
        SupabaseUserActionSwitchDatasource switches(QPointer<backend::BackendClient>(other.get()));
        for (int made = 0; made < count; ++made) {
            UserActionEntity from = newUserAction(UserActionType::task, std::nullopt, email);
            UserActionEntity to = newUserAction(UserActionType::mail, text("google"), email);
            from.createdAt = m_clock = m_clock.isValid() ? m_clock.addSecs(60) : QDateTime::currentDateTime().addSecs(-20 * 3600);
            to.createdAt = m_clock = m_clock.addSecs(600);
            UserActionSwitchEntity stored;
            stored.id = userActionSwitchId(from, to);
            stored.userId = userId;
            stored.createdAt = *to.createdAt;
            stored.prevAction = from;
            stored.nextAction = to;
            test::runAsync(switches.saveSwitch(stored));
        }
        ASSERT_EQ(peer.tableRows(text("user_action_switches")).size(), m_made += count);
    }

    QJsonValue storedUserColumn(const QString &column) const
    {
        for (const QJsonValue &row : peer.tableRows(text("users"))) {
            if (row.toObject().value(text("id")).toString() == userId)
                return row.toObject().value(column);
        }
        return {};
    }

    test::TempHome home;
    testpeer::BackendPeer peer;
    testpeer::TimeSavedBackend timeSaved{peer};
    const QString email = text("nora.lindqvist@example.com");
    QString userId;
    QTemporaryDir assetRoot;
    QString previousRoot = AssetBundle::instance().root();
    std::unique_ptr<backend::BackendClient> other;
    std::unique_ptr<backend::BackendClient> here;
    QDateTime m_clock;
    int m_made = 0;
};

// The program quits with the savings just under $50; the other device adds switches that
// pass it; the next start congratulates once, on the first tab switch at the latest. The
// popup's share to X shows the share tip once to a user who has not seen it.
TEST_F(TimeSavedSignedIn, TheFirstAmountPassedAfterARestartIsCongratulatedOnce)
{
    addSwitchesOnTheOtherDevice(70); // $48.61 at the default $50 an hour
    const double before = 70 * kHoursPerSwitch;
    {
        ProgramRun first;
        start(first);
        ASSERT_TRUE(test::spinUntil([&] { return std::abs(first.allTimeHours() - before) < 1e-6; }, 10s))
            << "the all-time list holds the other device's switches: " << first.allTimeHours();
        const auto near = [&](std::optional<double> total) { return total && std::abs(*total - before) < 1e-6; };
        ASSERT_TRUE(test::spinUntil([&] { return near(first.heldTotal()); }, 10s)) << "the total is kept in the preferences";
        ASSERT_TRUE(test::spinUntil([&] { return near(first.storedTotal()); }, 10s)) << "and stored for the next start";
        EXPECT_FALSE(first.congrats());
    }

    // The other device, while the program is not running: $2.08 more.
    addSwitchesOnTheOtherDevice(3);

    ProgramRun second;
    CongratsWatch watch;
    start(second);
    ASSERT_TRUE(test::spinUntil([&] { return second.allTimeHours() >= 73 * kHoursPerSwitch - 1e-6; }, 10s))
        << second.allTimeHours();
    TimeSavedCongratsPopup *popup = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (popup = second.congrats()); }, 5s)) << "no Congrats for passing $50";
    EXPECT_EQ(popup->title(), QStringLiteral("Congrats 🎉🎉 $") + formatCompactNumber(second.allTimeHours() * 50) +
                                  QStringLiteral(" saved so far."));
    test::grabTimeSavedStep(second.window, QStringLiteral("signed-in-01-congrats"));

    // Its share to X: the tip first, its Continue then copies the picture and opens X.
    test::clickOn(popup->shareCard()->shareButton(TimeSavedShareType::x));
    ui::TutorialTip *tip = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (ui::TutorialTip *shown : second.window.findChildren<ui::TutorialTip *>()) {
                if (shown->isVisible() && shown->kind() == ui::FeatureTutorialType::timeSavedShare)
                    tip = shown;
            }
            return tip != nullptr;
        },
        3s));
    EXPECT_EQ(tip->bodyText(), QStringLiteral("Click Continue to open X, then paste the image with Ctrl V."));
    test::grabTimeSavedStep(second.window, QStringLiteral("signed-in-02-share-tip"));
    test::clickOn(tip->button());
    ASSERT_TRUE(test::spinUntil([&] { return !second.clipboard->forms.value(QStringLiteral("image/png")).isEmpty(); }, 3s));
    ASSERT_TRUE(test::spinUntil([&] { return !second.launcher->opened.isEmpty(); }, 3s));
    EXPECT_TRUE(second.launcher->opened.first().toString().startsWith(QStringLiteral("https://x.com/intent/tweet")));
    ASSERT_TRUE(test::spinUntil(
        [&] { return storedUserColumn(text("user_tutorial_done_list")).toArray().contains(text("timeSavedShare")); }, 10s))
        << "the tip is kept as seen";

    // More switches of tabs pass no amount: the popup stays the one.
    while (second.window.routes().size() > 1)
        second.window.pop();
    for (const Qt::Key key : {Qt::Key_2, Qt::Key_1, Qt::Key_2, Qt::Key_1}) {
        pressControl(&second.window, key);
        test::spin(300ms);
    }
    test::spin(1500ms);
    EXPECT_EQ(watch.shown(), 1);
}

// The share of a region of `image` whose pixels are lighter than `lightness`.
double lightShare(const QImage &image, const QRect &region, double lightness)
{
    int light = 0;
    int all = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        for (int x = region.left(); x <= region.right(); x += 2) {
            ++all;
            light += image.pixelColor(x, y).lightnessF() > lightness ? 1 : 0;
        }
    }
    return all ? double(light) / all : 0;
}

// The dialog opened from the title bar, in the light theme and then the dark one: its body
// takes the theme's ground under the theme's text, before and after it is scrolled.
TEST_F(TimeSavedSignedIn, TheDialogReadsInTheLightAndInTheDarkTheme)
{
    addSwitchesOnTheOtherDevice(40);
    ProgramRun run;
    start(run);
    ASSERT_TRUE(test::spinUntil([&] { return run.allTimeHours() > 0; }, 10s));
    test::clickOn(run.button()->button());
    TimeSavedDialog *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const QList<TimeSavedDialog *> shown = run.window.findChildren<TimeSavedDialog *>();
            dialog = shown.isEmpty() ? nullptr : shown.first();
            return dialog && dialog->isVisible() && !dialog->summary()->text().isEmpty();
        },
        5s));
    QWidget *viewport = dialog->body()->viewport();
    const auto bodyIn = [&](const QImage &shot) {
        const qreal ratio = shot.devicePixelRatio();
        const QRect box(viewport->mapTo(&run.window, QPoint(0, 0)), viewport->size());
        return QRect((box.topLeft() * ratio), (box.size() * ratio));
    };
    const auto check = [&](const char *theme, bool dark) {
        for (const int scrolled : {0, 1}) {
            QScrollBar *bar = dialog->body()->verticalScrollBar();
            bar->setValue(scrolled ? bar->maximum() / 2 : 0);
            test::spin(100ms);
            test::grabTimeSavedStep(run.window, QStringLiteral("signed-in-%1-%2").arg(QLatin1String(theme), scrolled ? u"scrolled" : u"top"));
            const QImage shot = run.window.grab().toImage();
            // The body's left margin, down its whole height, is the theme's ground: no
            // other palette's fill and no notches.
            const QRect body = bodyIn(shot);
            const QRect margin(body.left(), body.top(), int(16 * shot.devicePixelRatio()), body.height());
            EXPECT_NEAR(lightShare(shot, margin, 0.5), dark ? 0 : 1, 0.01)
                << theme << (scrolled ? " scrolled" : " at the top");
        }
        dialog->body()->verticalScrollBar()->setValue(0);
        test::spin(100ms);
        // The summary's text stands out from the ground in the theme's own ink.
        const QImage shot = run.window.grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QRect summary(dialog->summary()->mapTo(&run.window, QPoint(0, 0)) * ratio, dialog->summary()->size() * ratio);
        const double inked = lightShare(shot, summary, 0.5);
        if (dark) {
            EXPECT_GT(inked, 0.01) << "light text";
            EXPECT_LT(inked, 0.5) << "on the dark ground";
        } else {
            EXPECT_LT(inked, 0.99) << "dark text";
            EXPECT_GT(inked, 0.5) << "on the light ground";
        }
    };
    ASSERT_FALSE(ui::isDarkMode());
    check("light", false);

    LocalPrefUpdate dark;
    dark.themeMode = ThemeMode::dark;
    test::runAsync(run.providers->notifier(localPrefControllerProvider)->update(dark));
    ASSERT_TRUE(test::spinUntil([] { return ui::isDarkMode(); }, 5s));
    // The window fades to the new theme.
    ASSERT_TRUE(test::spinUntil([&] { return run.window.grab().toImage().pixelColor(4, 4).lightnessF() < 0.2; }, 5s));
    check("dark", true);
}
