/*
 * Builds the default settings reader on top of the task session and the default clock on top of
 * the system time. Both providers hand out functions instead of values, so each call sees the
 * state of that moment.
 */
#include "app/features/task/ui/task_form_settings.h"

#include "app/features/task/application/task_session.h"

namespace quorin::task {

const state::Provider<TaskUserSettingsReader> taskUserSettingsProvider{
    QStringLiteral("taskUserSettingsProvider"), [](state::Ref &ref) -> TaskUserSettingsReader {
        const TaskSessionReader session = ref.watch(taskSessionProvider);
        // Holds the reader, not a session. When that reader is empty the settings stay unset, and
        // defaultDurationMinutes() gives 60.
        return [session] {
            TaskUserSettings settings;
            if (!session)
                return settings;
            const TaskSession current = session();
            settings.userId = current.userId;
            settings.taskColorHex = current.taskColorHex;
            settings.taskDefaultDurationInMinutes = current.taskDefaultDurationInMinutes;
            settings.defaultTaskReminderType = current.defaultTaskReminderType;
            settings.defaultAllDayTaskReminderType = current.defaultAllDayTaskReminderType;
            return settings;
        };
    }};

const state::Provider<TaskScreenClock> taskScreenClockProvider{
    QStringLiteral("taskScreenClockProvider"),
    [](state::Ref &) -> TaskScreenClock { return [] { return QDateTime::currentDateTime(); }; }};

} // namespace quorin::task
