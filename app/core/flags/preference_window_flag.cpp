#include "app/core/flags/preference_window_flag.h"

namespace quorin {

namespace {

PreferenceWindowOpener &opener()
{
    static PreferenceWindowOpener installed;
    return installed;
}

} // namespace

ValueNotifier<bool> &preferenceWindowOpen()
{
    static ValueNotifier<bool> open(false);
    return open;
}

void setPreferenceWindowOpener(PreferenceWindowOpener next)
{
    opener() = std::move(next);
}

void openPreferenceWindowOn(const std::optional<QString> &page)
{
    // A copy: the opener may replace itself while it runs.
    const PreferenceWindowOpener current = opener();
    if (current)
        current(page);
}

} // namespace quorin
