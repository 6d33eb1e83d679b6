#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace quorin::named {

using Action = std::function<void()>;
using Duration = std::chrono::milliseconds;

// Process-wide debounce and throttle keyed by text tags. Timers run on the thread that
// uses them, which is the UI thread.

// Cancels the tag's pending timer and starts a new one; when it fires the tag is
// forgotten and `action` runs. A zero duration runs `action` at once.
void debounce(const QString &tag, Duration duration, Action action);

// While the tag is active, does nothing and returns true. Otherwise makes the tag
// active for `duration`, runs `action` at once and returns false; when the duration has
// passed the tag is forgotten and `after` runs, if given. Passing the same action as
// `after` writes the latest state once the window ends.
bool throttle(const QString &tag, Duration duration, Action action, Action after = {});

// Forgets the tag and its timer, for debounces and throttles alike.
void cancel(const QString &tag);

// Whether a debounce or throttle of the tag is pending.
bool isActive(const QString &tag);

} // namespace quorin::named
