#pragma once

// What the task controllers read of the rest of the program: who is signed in, whether
// the device's preferences are loaded, the user's task settings, the scope question of
// a recurring change, and where the task reminder rows go. Each is a provider, so a
// container (and a test) decides what stands behind it.

#include "app/core/record/completed_task_option.h"
#include "app/core/result.h"
#include "app/core/state/provider.h"
#include "app/core/state/value_notifier.h"
#include "app/features/task/application/task_user.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorin {

struct TaskEntity;

// The scope of a change to a recurring task.
enum class RecurringTaskEditType { thisTaskOnly, thisAndFollowingTasks, allTasks };

// "RecurringTaskEditType.thisTaskOnly"
QString toString(RecurringTaskEditType type);

// The completed-task option of a value name; show for none or an unknown name.
CompletedTaskOptionType completedTaskOptionOf(const std::optional<QString> &name);

struct TaskSession {
    // A real user: one whose id is not the signed-out placeholder.
    bool signedIn = false;
    QString userId;
    // The device's local preferences are loaded; loads and saves wait for them.
    bool preferencesLoaded = false;
    QString deviceId;
    CompletedTaskOptionType completedTaskOption = CompletedTaskOptionType::show;
    // Unset counts as on.
    std::optional<bool> completionSound;
    // The user's task defaults and e-mail, unset when the user has none.
    std::optional<QString> userEmail;
    std::optional<QString> taskColorHex;
    std::optional<qint64> taskDefaultDurationInMinutes;
    std::optional<TaskReminderOptionType> defaultTaskReminderType;
    std::optional<TaskReminderOptionType> defaultAllDayTaskReminderType;
};

// Read at each operation, so a controller follows the session as it changes.
using TaskSessionReader = std::function<TaskSession()>;
// "taskSessionProvider": in the program, the signed-in flag and the started backend
// client's user, with the settings of the record of "taskUserSourceProvider".
extern const state::Provider<TaskSessionReader> taskSessionProvider;

// Asks the user which tasks of a series a change applies to; the answer callback runs
// only when a scope was chosen, the dismissal callback only when the question went
// without one.
using TaskScopeAnswer = std::function<void(RecurringTaskEditType)>;
using TaskScopeQuestion = std::function<void(TaskScopeAnswer answer, std::function<void()> onDismissed)>;
// "taskScopeQuestionProvider": the question set with setTaskScopeQuestion; while none is
// set (no screens, as in the widget entry) a change that needs a scope saves nothing.
extern const state::Provider<TaskScopeQuestion> taskScopeQuestionProvider;
// The program's question, set once at start by the module that owns the screens; every
// container made afterwards asks it.
void setTaskScopeQuestion(TaskScopeQuestion question);

// Starts the completion sound and returns at once; unset where nothing can play (the
// widget entry, tests that do not ask for it).
using TaskCompletionSound = std::function<void()>;
// "taskCompletionSoundProvider": the sound set with setTaskCompletionSound.
extern const state::Provider<TaskCompletionSound> taskCompletionSoundProvider;
// The program's sound, set once at start; every container made afterwards plays it.
void setTaskCompletionSound(TaskCompletionSound sound);
// The chime of a completed task.
inline constexpr char kTaskCompletionSoundAsset[] = "assets/sounds/task_completion.wav";

// Saves the reminder rows of the calendar task list for this device; unset without a
// backend client.
using TaskReminderSaver = std::function<QCoro::Task<>(QList<TaskEntity> tasks, TaskSession session)>;
// "taskReminderSaverProvider"
extern const state::Provider<TaskReminderSaver> taskReminderSaverProvider;

// Where the inbox files the tasks made from its mails and chat messages: a created task is
// handed to `upsertLinkedTask`, a deleted one to `removeLinkedTask`; both unset while the
// program has no inbox, which fills the container's holder at warm-up.
struct TaskInboxLinks {
    std::function<void(const TaskEntity &)> upsertLinkedTask;
    std::function<void(const TaskEntity &)> removeLinkedTask;
};
// "taskInboxLinksProvider"
extern const state::Provider<std::shared_ptr<TaskInboxLinks>> taskInboxLinksProvider;

// The backend's tasks made from these mails ("account:message id") and chat messages
// ("team:channel:ts"), by inbox item id.
QCoro::Task<Result<QMap<QString, QList<TaskEntity>>>> fetchTasksOfInboxItems(state::ProviderContainer &container,
                                                                             QStringList mailKeys,
                                                                             QStringList messageKeys, QString userId);

// Loading flags of the two controllers' remote loads (the shell's load states of the task
// list and of the calendars' tasks): absent at start and after every sign-in change;
// loading is true while a load runs, loaded is absent while it runs, then true or false.
ValueNotifier<std::optional<bool>> &taskListLoadingNotifier();
ValueNotifier<std::optional<bool>> &taskListLoadedNotifier();
ValueNotifier<std::optional<bool>> &calendarTasksLoadingNotifier();
ValueNotifier<std::optional<bool>> &calendarTasksLoadedNotifier();

} // namespace quorin
