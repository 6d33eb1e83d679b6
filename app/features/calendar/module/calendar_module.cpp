#include "app/features/calendar/module/calendar_module.h"

#include "app/features/calendar/data/calendar_providers.h"
#include "app/features/calendar/data/calendar_repository.h"

namespace quorin {

startup::AppModule calendarModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("calendar");
    // Every container keeps its repository (and with it both data sources) from the
    // warm-up on, rebuilt whenever the accounts module hands over its access.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(calendarRepositoryProvider, [](const auto *, const auto &) {});
    });
    return module;
}

} // namespace quorin
