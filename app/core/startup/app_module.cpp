/*
 * Folds the module list into what start-up needs: one warm-up plan joined in list order, and the
 * first appearance source that is set.
 */
#include "app/core/startup/app_module.h"

namespace quorin::startup {

WarmUpPlan combinedWarmUp(const std::vector<AppModule> &modules)
{
    WarmUpPlan plan;
    for (const AppModule &module : modules)
        appendWarmUp(plan, module.warmUp);
    return plan;
}

AppearanceSource appearanceSource(const std::vector<AppModule> &modules)
{
    for (const AppModule &module : modules) {
        if (module.appearance)
            return module.appearance;
    }
    return {};
}

} // namespace quorin::startup
