/*
 * Reads the task tab's preferences through one provider and gives a fallback when the preferences
 * object, its reader function or the stored value is absent.
 */
#include "app/features/task/ui/task_tab_prefs.h"

#include "app/features/task/ui/task_list_model.h"

namespace quorin::task {

const state::Provider<std::shared_ptr<TaskTabPrefs>> taskTabPrefsProvider{
    QStringLiteral("taskTabPrefsProvider"), [](state::Ref &) { return std::make_shared<TaskTabPrefs>(); }};

CompletedTaskOptionType taskCompletedOption(state::ProviderContainer &providers)
{
    const std::shared_ptr<TaskTabPrefs> prefs = providers.read(taskTabPrefsProvider);
    const std::optional<QString> name = prefs && prefs->completedTaskOption ? prefs->completedTaskOption() : std::nullopt;
    if (name == QLatin1String("hide"))
        return CompletedTaskOptionType::hide;
    // Both spellings mean the same option. Any other name, or none, ends in show.
    if (name == QLatin1String("delete") || name == QLatin1String("delete_"))
        return CompletedTaskOptionType::delete_;
    return CompletedTaskOptionType::show;
}

qint64 taskDefaultDurationMinutes(state::ProviderContainer &providers)
{
    const std::shared_ptr<TaskTabPrefs> prefs = providers.read(taskTabPrefsProvider);
    const std::optional<qint64> minutes =
        prefs && prefs->defaultDurationMinutes ? prefs->defaultDurationMinutes() : std::nullopt;
    // 60 stands in only for a missing value; a stored 0 is returned as it is.
    return minutes.value_or(60);
}

} // namespace quorin::task
