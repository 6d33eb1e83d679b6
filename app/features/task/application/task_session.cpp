/*
 * Supplies task code with its surroundings through providers: the session, the scope question, the
 * completion sound, the inbox links and the reminder saver, along with the shell's load flags.
 * taskSessionProvider hands out a function, and each call of it puts together a new TaskSession
 * from the backend's current user, the shell's signed-in flag and the user record. The question
 * and the sound sit in program-wide slots filled by setters; the providers copy what a slot holds
 * when they are built, so the setters have to run before that.
 */
#include "app/features/task/application/task_session.h"

#include "app/core/backend/backend_client.h"
#include "app/core/backend/backend_start.h"
#include "app/core/flags/app_flags.h"
#include "app/core/flags/shell_notifiers.h"
#include "app/features/task/application/task_reminder_rows.h"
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
    // Falls to the return below, which also answers for a value outside the enum. Leaving out a
    // default lets compilers warn when a new scope is not handled.
    case RecurringTaskEditType::allTasks:
        break;
    }
    return QStringLiteral("RecurringTaskEditType.allTasks");
}

// The source is shared, and session readers look up its `read` at every call, so a function put
// there later is seen by readers already handed out.
const state::Provider<std::shared_ptr<TaskUserSource>> taskUserSourceProvider{
    QStringLiteral("taskUserSourceProvider"), [](state::Ref &) { return std::make_shared<TaskUserSource>(); }};

CompletedTaskOptionType completedTaskOptionOf(const std::optional<QString> &name)
{
    // A missing name equals neither text, so it ends at `show` like an unknown one.
    if (name == u"hide")
        return CompletedTaskOptionType::hide;
    if (name == u"delete")
        return CompletedTaskOptionType::delete_;
    return CompletedTaskOptionType::show;
}

const state::Provider<TaskSessionReader> taskSessionProvider{
    QStringLiteral("taskSessionProvider"), [](state::Ref &ref) -> TaskSessionReader {
        const QPointer<backend::BackendClient> client = ref.watch(taskBackendClientProvider);
        const std::shared_ptr<TaskUserSource> users = ref.watch(taskUserSourceProvider);
        // Loaded once when the provider is built; every session from this reader carries the same
        // device id.
        const QString deviceId = backend::loadDeviceId();
        // Each call returns a snapshot. Code that waits between two steps must call the reader
        // again to notice a sign-out or a change of user.
        return [client, users, deviceId] {
            TaskSession session;
            // The container is warm before any controller runs, so its preferences are loaded.
            session.preferencesLoaded = bool(client);
            session.deviceId = deviceId;
            if (client) {
                if (const std::optional<backend::AuthUser> user = client->auth().currentUser())
                    session.userId = user->id();
            }
            // Both are required: the flag without a user id, as when there is no client, still
            // counts as signed out.
            session.signedIn = signedInNotifier().value() && !session.userId.isEmpty();
            // Either the source or its function may be absent; the session then keeps its default
            // settings.
            const std::optional<TaskUserRecord> user = users && users->read ? users->read() : std::nullopt;
            // The record of another user than the session's (a sign-in changing hands)
            // lends it no settings.
            if (user && (session.userId.isEmpty() || user->id == session.userId)) {
                // Reached with a matching record, or with whatever record there is while the
                // session has no user id. With session "u1" and record "u2" this block is skipped.
                session.completedTaskOption = completedTaskOptionOf(user->completedTaskOptionType);
                session.completionSound = user->taskCompletionSound;
                session.userEmail = user->email;
                session.taskColorHex = user->taskColorHex;
                session.taskDefaultDurationInMinutes = user->taskDefaultDurationInMinutes;
                session.defaultTaskReminderType = user->defaultTaskReminderType;
                session.defaultAllDayTaskReminderType = user->defaultAllDayTaskReminderType;
            }
            return session;
        };
    }};

namespace {
// A static inside a function is built on first use, so the slot exists even if it is asked for
// while other global objects are still being initialised. It stays empty until the setter runs.
TaskScopeQuestion &programScopeQuestion()
{
    static TaskScopeQuestion question;
    return question;
}
} // namespace

void setTaskScopeQuestion(TaskScopeQuestion question)
{
    // Only the slot changes; copies already handed out by the provider keep the earlier question.
    programScopeQuestion() = std::move(question);
}

const state::Provider<TaskScopeQuestion> taskScopeQuestionProvider{QStringLiteral("taskScopeQuestionProvider"),
                                                                  [](state::Ref &) { return programScopeQuestion(); }};

namespace {
// The same kind of slot as for the scope question, with the same rule on when to set it.
TaskCompletionSound &programCompletionSound()
{
    static TaskCompletionSound sound;
    return sound;
}
} // namespace

void setTaskCompletionSound(TaskCompletionSound sound)
{
    programCompletionSound() = std::move(sound);
}

const state::Provider<TaskCompletionSound> taskCompletionSoundProvider{
    QStringLiteral("taskCompletionSoundProvider"), [](state::Ref &) { return programCompletionSound(); }};

const state::Provider<std::shared_ptr<TaskInboxLinks>> taskInboxLinksProvider{
    QStringLiteral("taskInboxLinksProvider"), [](state::Ref &) { return std::make_shared<TaskInboxLinks>(); }};

// The rows go to the backend of the container's client.
const state::Provider<TaskReminderSaver> taskReminderSaverProvider{
    QStringLiteral("taskReminderSaverProvider"), [](state::Ref &ref) -> TaskReminderSaver {
        const QPointer<backend::BackendClient> client = ref.watch(taskBackendClientProvider);
        // Without a client the saver is empty, so whoever reads it has to test it before calling.
        if (!client)
            return {};
        return backendTaskReminderSaver(client);
    }};

// The shell's load states, so that its refresh button sees these loads; replaced with
// the other shell notifiers at every sign-in.
ValueNotifier<std::optional<bool>> &taskListLoadingNotifier()
{
    // Look this reference up anew for each use instead of storing it, since the notifiers behind
    // it are replaced at sign-in. The same goes for the three functions below.
    return shellNotifiers().loads.taskList.loading;
}

ValueNotifier<std::optional<bool>> &taskListLoadedNotifier()
{
    return shellNotifiers().loads.taskList.result;
}

ValueNotifier<std::optional<bool>> &calendarTasksLoadingNotifier()
{
    // Kept apart from the flags of the task list, so a calendar load does not overwrite the state
    // of the other.
    return shellNotifiers().loads.calendarTasks.loading;
}

ValueNotifier<std::optional<bool>> &calendarTasksLoadedNotifier()
{
    return shellNotifiers().loads.calendarTasks.result;
}

QCoro::Task<Result<QMap<QString, QList<TaskEntity>>>> fetchTasksOfInboxItems(state::ProviderContainer &container,
                                                                             QStringList mailKeys,
                                                                             QStringList messageKeys, QString userId)
{
    // The local pointer keeps the repository alive while the fetch is suspended. The container is
    // only a reference and is not touched after this line.
    const std::shared_ptr<TaskRepository> repository = container.read(taskRepositoryProvider);
    auto fetching = repository->fetchTasksForInboxes(std::move(mailKeys), std::move(messageKeys), std::move(userId));
    co_return co_await fetching;
}

} // namespace quorin
