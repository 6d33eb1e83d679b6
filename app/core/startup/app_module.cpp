#include "app/core/startup/app_module.h"

namespace quorin::startup {

WarmUpPlan combinedWarmUp(const std::vector<AppModule> &modules)
{
    WarmUpPlan plan;
    for (const AppModule &module : modules)
        appendWarmUp(plan, module.warmUp);
    return plan;
}

} // namespace quorin::startup
