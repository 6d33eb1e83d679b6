#include "app/features/task/module/task_module.h"

#include "app/core/asset_bundle.h"
#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/errors.h"
#include "app/core/flags/app_flags.h"
#include "app/core/notices/notices.h"
#include "app/core/startup/guide_task_rows.h"
#include "app/core/startup/widget_entry.h"
#include "app/features/calendar/editor/recurring_edit_dialog.h"
#include "app/features/task/application/calendar_task_list_controller.h"
#include "app/features/task/application/task_list_controller.h"
#include "app/features/task/application/widget_mark_done.h"
#include "app/features/task/data/guide_tasks.h"
#include "app/features/task/data/task_repository.h"
#include "app/ui/app_theme.h"
#include "app/ui/dialogs.h"
#include "app/ui/snack.h"
#include "engine/plugin_registrar.h"
#include "engine/plugins/audio_player.h"

#include <QPointer>

#include <memory>

namespace quorin {

namespace {

// The widget entry's container has no screens and no auth controller: the session of its
// own backend client says who is signed in.
QCoro::Task<> markTaskDoneFromWidget(state::ProviderContainer &container, const startup::WidgetTaskAction &action)
{
    auto starting = container.notifier(backend::initSupabase)->future();
    const QPointer<backend::BackendClient> client = co_await starting;
    if (!client)
        throw StateError(QStringLiteral("the backend client did not start"));
    const std::optional<backend::AuthUser> user = client->auth().currentUser();
    if (!user || user->id().isEmpty())
        throw StateError(QStringLiteral("nobody is signed in"));
    // A signed-in session's tasks are shown at their own dates, never moved as samples.
    signedInNotifier().setValue(true);

    const std::shared_ptr<TaskRepository> repository = container.read(taskRepositoryProvider);
    auto loading = loadTaskTabList(*repository, user->id(), QDate::currentDate());
    const std::optional<TaskTabList> list = co_await loading;
    if (!list)
        co_return;
    auto marking = markDoneFromWidget(*repository, *list, action.endAtMs, action.recurringTaskId, action.startAtMs,
                                      action.id, QDateTime::currentDateTime());
    const std::optional<TaskTabList> published = co_await marking;
    if (!published)
        co_return;
    auto caching = repository->cacheTasks(published->tasks);
    co_await caching;
}

// The design system's snack shows the notices the controllers raise.
void presentNoticesAsSnacks(const Notice &notice)
{
    ui::Snack snack;
    snack.message = ui::TextSpan::plain(notice.text);
    snack.restMs = notice.shownForMs;
    for (const NoticeAction &action : notice.actions) {
        snack.actions.append(ui::SnackAction{action.label, [run = action.run](const ui::Snack &) {
                                                 if (run)
                                                     run();
                                             },
                                             ui::ThemeColor(&ui::currentPrimaryColor),
                                             ui::ThemeColor(&ui::themeOnPrimaryColor)});
    }
    try {
        ui::showSnack(snack);
    } catch (...) {
        // No root yet: there is nowhere to show it.
    }
}

// Each container keeps both task lists from its warm-up on; they load after the first
// frame so the window shows before the requests go out.
template <typename Provider>
state::ProviderSubscription keepTaskList(state::ProviderContainer &container, const Provider &provider)
{
    state::ProviderSubscription subscription = container.listen(provider, [](const auto *, const auto &) {});
    container.notifier(provider)->startAfterFirstFrame();
    return subscription;
}

RecurringTaskEditType taskScopeOf(calendar_editor::RecurringEditScope scope)
{
    switch (scope) {
    case calendar_editor::RecurringEditScope::thisOnly: return RecurringTaskEditType::thisTaskOnly;
    case calendar_editor::RecurringEditScope::thisAndFollowing: return RecurringTaskEditType::thisAndFollowingTasks;
    case calendar_editor::RecurringEditScope::all: return RecurringTaskEditType::allTasks;
    }
    return RecurringTaskEditType::thisTaskOnly;
}

// The scope of a change to a recurring task is asked in the recurring-edit dialog; the
// dialog closes before the answer is applied.
void askTaskScope(TaskScopeAnswer answer, std::function<void()> onDismissed)
{
    calendar_editor::askRecurringEditScope(
        true,
        [answer](calendar_editor::RecurringEditScope scope) {
            if (answer)
                answer(taskScopeOf(scope));
        },
        std::move(onDismissed));
}

// The completion chime goes to the host's audio player, which starts it and returns; a
// host without one (or without an audio output) plays nothing.
void setCompletionSoundOf(engine::PluginRegistrar &plugins)
{
    engine::AudioPlayer *player = plugins.plugin<engine::AudioPlayer>(QString::fromLatin1(engine::kAudioPlayerPluginName));
    if (!player) {
        setTaskCompletionSound({});
        return;
    }
    setTaskCompletionSound([player] {
        player->play(QUrl::fromLocalFile(AssetBundle::instance().filePath(QString::fromLatin1(kTaskCompletionSoundAsset))), 1.0);
    });
}

void startTasks(startup::AppStart &start)
{
    setTaskScopeQuestion(askTaskScope);
    setCompletionSoundOf(start.plugins);
    startup::widgetEntryServices().markTaskDone = markTaskDoneFromWidget;
    startup::setGuideTaskRowsBuilder(guideTaskRows);
}

} // namespace

startup::AppModule taskModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("task");
    module.plugins << QString::fromLatin1(engine::kAudioPlayerPluginName);
    module.onStart.push_back(startTasks);
    module.warmUp.started.push_back(
        [](state::ProviderContainer &container) { container.notifier(noticeProvider)->setPresenter(presentNoticesAsSnacks); });
    module.warmUp.keptAlive.push_back(
        [](state::ProviderContainer &container) { return keepTaskList(container, taskListControllerProvider); });
    module.warmUp.keptAlive.push_back(
        [](state::ProviderContainer &container) { return keepTaskList(container, calendarTaskListControllerProvider); });
    return module;
}

} // namespace quorin
