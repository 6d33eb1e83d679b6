#include "app/features/task/application/task_session.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/task/data/task_entity.h"
#include "app/features/task/data/task_repository.h"

namespace quorin {

QString toString(RecurringTaskEditType type)
{
    switch (type) {
    case RecurringTaskEditType::thisTaskOnly:
        return QStringLiteral("RecurringTaskEditType.thisTaskOnly");
    case RecurringTaskEditType::thisAndFollowingTasks:
        return QStringLiteral("RecurringTaskEditType.thisAndFollowingTasks");
    case RecurringTaskEditType::allTasks:
        break;
    }
    return QStringLiteral("RecurringTaskEditType.allTasks");
}

const state::Provider<TaskSessionReader> taskSessionProvider{
    QStringLiteral("taskSessionProvider"), [](state::Ref &ref) -> TaskSessionReader {
        const QPointer<backend::BackendClient> client = ref.watch(taskBackendClientProvider);
        const QString deviceId = backend::loadDeviceId();
        return [client, deviceId] {
            TaskSession session;
            // The container is warm before any controller runs, so its preferences are loaded.
            session.preferencesLoaded = bool(client);
            session.deviceId = deviceId;
            if (client) {
                if (const std::optional<backend::AuthUser> user = client->auth().currentUser())
                    session.userId = user->id();
            }
            session.signedIn = signedInNotifier().value() && !session.userId.isEmpty();
            return session;
        };
    }};

namespace {
TaskScopeQuestion &programScopeQuestion()
{
    static TaskScopeQuestion question;
    return question;
}
} // namespace

void setTaskScopeQuestion(TaskScopeQuestion question)
{
    programScopeQuestion() = std::move(question);
}

const state::Provider<TaskScopeQuestion> taskScopeQuestionProvider{QStringLiteral("taskScopeQuestionProvider"),
                                                                  [](state::Ref &) { return programScopeQuestion(); }};

const state::Provider<TaskReminderSaver> taskReminderSaverProvider{QStringLiteral("taskReminderSaverProvider"),
                                                                  [](state::Ref &) { return TaskReminderSaver(); }};

// The shell's load states, so that its refresh button sees these loads; replaced with
// the other shell notifiers at every sign-in.
ValueNotifier<std::optional<bool>> &taskListLoadingNotifier()
{
    return shellNotifiers().loads.taskList.loading;
}

ValueNotifier<std::optional<bool>> &taskListLoadedNotifier()
{
    return shellNotifiers().loads.taskList.result;
}

ValueNotifier<std::optional<bool>> &calendarTasksLoadingNotifier()
{
    return shellNotifiers().loads.calendarTasks.loading;
}

ValueNotifier<std::optional<bool>> &calendarTasksLoadedNotifier()
{
    return shellNotifiers().loads.calendarTasks.result;
}

} // namespace quorin
