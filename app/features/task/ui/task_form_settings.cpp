#include "app/features/task/ui/task_form_settings.h"

namespace quorin::task {

const state::Provider<TaskUserSettingsReader> taskUserSettingsProvider{
    QStringLiteral("taskUserSettingsProvider"),
    [](state::Ref &) -> TaskUserSettingsReader { return [] { return TaskUserSettings(); }; }};

const state::Provider<TaskScreenClock> taskScreenClockProvider{
    QStringLiteral("taskScreenClockProvider"),
    [](state::Ref &) -> TaskScreenClock { return [] { return QDateTime::currentDateTime(); }; }};

} // namespace quorin::task
