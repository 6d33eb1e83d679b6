#include "app/features/mail/module/mail_module.h"

#include "app/features/mail/application/mail_list_controller.h"
#include "app/features/mail/data/mail_providers.h"

namespace quorin {

startup::AppModule mailModule()
{
    startup::AppModule module;
    module.name = QStringLiteral("mail");
    // Every container keeps the repository (and its data sources) and the mail list from
    // the warm-up on; the list loads the selected view at once, or the demo mail while
    // nobody is signed in.
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailRepositoryProvider, [](const auto *, const auto &) {});
    });
    module.warmUp.keptAlive.push_back([](state::ProviderContainer &container) {
        return container.listen(mailListControllerProvider, [](const auto *, const auto &) {});
    });
    return module;
}

} // namespace quorin
