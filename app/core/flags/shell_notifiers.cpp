#include "app/core/flags/shell_notifiers.h"

namespace quorin {

namespace {

std::shared_ptr<ShellNotifiers> &current()
{
    static std::shared_ptr<ShellNotifiers> notifiers = std::make_shared<ShellNotifiers>();
    return notifiers;
}

} // namespace

void LoadState::begin()
{
    result.setValue(std::nullopt);
    loading.setValue(true);
}

void LoadState::end(bool succeeded)
{
    result.setValue(succeeded);
    loading.setValue(false);
}

void LoadState::drop()
{
    loading.setValue(false);
}

ShellNotifiers &shellNotifiers()
{
    return *current();
}

std::shared_ptr<ShellNotifiers> currentShellNotifiers()
{
    return current();
}

void resetShellGlobals()
{
    current() = std::make_shared<ShellNotifiers>();
}

} // namespace quorin
