#include "app/core/flags/app_flags.h"

namespace quorin {

ValueNotifier<bool> &signedInNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<bool> &useDebugDbNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

ValueNotifier<bool> &feedOlderThanBuildNotifier()
{
    static ValueNotifier<bool> notifier(false);
    return notifier;
}

} // namespace quorin
