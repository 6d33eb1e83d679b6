// The task side's services as the running program sets them up. This file reads the auth
// state's user, so it keeps to the task headers that do not define the task side's own
// enumerations.

#include "app/core/asset_bundle.h"
#include "app/core/desktop/desktop_entry.h"
#include "app/features/auth/application/auth_controller.h"
#include "app/features/task/application/task_actions.h"
#include "app/features/task/application/task_user_action.h"
#include "app/features/task/ui/task_form_settings.h"
#include "app/features/time_saved/application/user_action_recording.h"
#include "app/root/app_root.h"
#include "app/root/modules.h"
#include "app/root/splash_gate.h"
#include "app/ui/design_system.h"
#include "app/ui/root_host.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/audio_player.h"
#include "tests/support/async_test.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_home.h"
#include "tests/support/build_paths.h"

#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

using namespace quorin;
using namespace std::chrono_literals;

namespace {

class RecordingAudioPlayer final : public engine::AudioPlayer {
public:
    explicit RecordingAudioPlayer(QList<QUrl> *played) : m_played(played) {}
    bool play(const QUrl &source, double) override
    {
        m_played->append(source);
        return true;
    }
    void stop() override {}
    bool isPlaying() const override { return false; }

private:
    QList<QUrl> *m_played;
};

TaskEntity undatedTask(const QString &id)
{
    TaskEntity task;
    task.id = id;
    task.title = QStringLiteral("Sort the receipts");
    task.linkedMails = std::make_shared<const QList<LinkedMailEntity>>();
    task.linkedMessages = std::make_shared<const QList<LinkedMessageEntity>>();
    return task;
}

} // namespace

// Signed out, the task side reads the demonstration user's record from the auth state, and
// a completed task plays the chime through the host's audio player until the user turns
// the sound off.
TEST(TaskProgramServices, TheSignedOutProgramHandsTheAuthUsersSettingsToTheTaskSideAndPlaysTheChime)
{
    test::TempHome home;
    const QString previousRoot = AssetBundle::instance().root();
    AssetBundle::instance().setRoot(quorin::test::buildPath("QUORIN_SOURCE_ASSETS_DIR"));
    desktop::setExecutablePath(QStringLiteral("/bin/true"));

    ui::RootHost window;
    engine::PluginRegistrar plugins;
    QList<QUrl> played;
    plugins.registerPlugin(QString::fromLatin1(engine::kAudioPlayerPluginName), std::make_unique<RecordingAudioPlayer>(&played));
    QObject owner;
    std::vector<startup::AppModule> modules;
    root::SplashGate *gate = test::startProgram(window, plugins, owner, modules);

    startup::AppContainer *container = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (container = test::runningContainer(gate)) != nullptr; }, 20s))
        << qPrintable(gate->splash()->failureText());
    state::ProviderContainer &providers = container->providers();
    const std::shared_ptr<AuthController> auth = providers.notifier(authControllerProvider);
    ASSERT_FALSE(isRealUser(auth->state()));

    // The demonstration user's task action reaches the program's recorder, which keeps
    // no last action for a signed-out user.
    const std::shared_ptr<UserActionRecorder> recorder = providers.read(userActionRecorderProvider);
    ASSERT_TRUE(recorder->record) << "the time-saved module installs the recorder";
    std::optional<UserActionEntity> handed;
    const auto installed = recorder->record;
    recorder->record = [&handed, installed](UserActionEntity action) {
        handed = action;
        installed(action);
    };
    recordTaskUserAction(providers);
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->type, UserActionType::task);
    EXPECT_EQ(handed->identifier, auth->state().email);
    test::spin(50ms);
    EXPECT_FALSE(providers.read(userLastActionProvider)->value());
    recorder->record = installed;

    UserEntity user = auth->state();
    user.taskColorHex = QStringLiteral("#3F51B5");
    user.taskDefaultDurationInMinutes = 45;
    user.defaultTaskReminderType = TaskReminderOptionType::hourBefore;
    auth->setUserState(user);
    const task::TaskUserSettings settings = providers.read(task::taskUserSettingsProvider)();
    EXPECT_EQ(settings.taskColorHex, QStringLiteral("#3F51B5"));
    EXPECT_EQ(settings.defaultDurationMinutes(), 45);
    EXPECT_EQ(settings.defaultTaskReminderType, TaskReminderOptionType::hourBefore);

    TaskActions actions(providers);
    test::runAsync(actions.toggleTaskStatus(TabType::task, undatedTask(QStringLiteral("chime-1"))));
    ASSERT_EQ(played.size(), 1);
    EXPECT_TRUE(played.first().isLocalFile());
    EXPECT_TRUE(played.first().path().endsWith(QStringLiteral("assets/sounds/task_completion.wav")));
    EXPECT_TRUE(QFileInfo::exists(played.first().toLocalFile())) << played.first().toLocalFile().toStdString();

    user.taskCompletionSound = false;
    auth->setUserState(user);
    test::runAsync(actions.toggleTaskStatus(TabType::task, undatedTask(QStringLiteral("chime-2"))));
    EXPECT_EQ(played.size(), 1);

    while (window.routes().size() > 1)
        window.pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete gate;
    // The next program start in this process sets its own sound; this one's player goes now.
    engine::PluginRegistrar none;
    startup::AppStart end{none, &window, &owner, [] { return nullptr; }};
    for (const startup::AppModule &module : modules) {
        if (module.name == u"task") {
            for (const auto &hook : module.onStart)
                hook(end);
        }
    }
    desktop::setExecutablePath({});
    AssetBundle::instance().setRoot(previousRoot);
}
