// Every test of this binary runs in Europe/Berlin (set before main, whose defaults only
// fill what is unset), so daylight-saving changes fall on 31 March and 27 October 2024.
#include <cstdlib>
#include <ctime>

namespace {

const bool kZonePinned = [] {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

} // namespace
