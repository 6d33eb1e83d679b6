/*
 * Creates a port with no reader, so current() answers with a default session until one is set.
 */
#include "app/features/time_saved/logic/time_saved_session.h"

#include "app/features/time_saved/logic/time_saved_statistics.h"

namespace quorin {

const state::Provider<std::shared_ptr<TimeSavedSessionPort>> timeSavedSessionProvider{
    QStringLiteral("timeSavedSessionProvider"), [](state::Ref &) { return std::make_shared<TimeSavedSessionPort>(); }};

double storedHourlyWage(const TimeSavedSession &session)
{
    // Checked first, so an absent wage isn't defaulted before loading.
    if (!session.preferencesLoaded)
        return 0;
    return session.hourlyWage.value_or(kDefaultHourlyWage);
}

} // namespace quorin
