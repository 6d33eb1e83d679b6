#include "app/core/flags/preference_window_flag.h"

namespace quorin {

ValueNotifier<bool> &preferenceWindowOpen()
{
    static ValueNotifier<bool> open(false);
    return open;
}

} // namespace quorin
