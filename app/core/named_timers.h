#pragma once

#include <QString>

class QObject;

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace quorin::named {

using Action = std::function<void()>;
using Duration = std::chrono::milliseconds;
// A write that may wait; it ends when its task ends.
using Job = std::function<QCoro::Task<>()>;

// Process-wide debounce and throttle keyed by text tags. Timers run on the thread that
// uses them, which is the UI thread. Each takes a context (not null): the action runs
// only while the context exists, and its destruction forgets the tag's pending timer
// and kept job, as cancel() would.

// Cancels the tag's pending timer and starts a new one; when it fires the tag is
// forgotten and `action` runs. A zero duration runs `action` at once.
void debounce(const QString &tag, Duration duration, QObject *context, Action action);

// While the tag is active, does nothing and returns true. Otherwise makes the tag
// active for `duration`, runs `action` at once and returns false; when the duration has
// passed the tag is forgotten and `after` runs, if given. Passing the same action as
// `after` writes the latest state once the window ends.
bool throttle(const QString &tag, Duration duration, QObject *context, Action action, Action after = {});

// A throttle that keeps the latest state and never lets writes overlap. The first call of
// a quiet tag runs `job` at once and opens a window of `duration`. Calls made while the
// window is open, or while a job of the tag still runs, are coalesced: only the latest
// job given is kept. Once the window has ended and no job runs, the kept job runs (once)
// and opens the next window; with none kept the tag is forgotten. A job therefore starts
// only after the one before it has ended, so a later write cannot overtake an earlier
// one. A job that throws is logged and ends that run only.
void throttleLatest(const QString &tag, Duration duration, QObject *context, Job job);

// A debounce of jobs that never lets them overlap. Each call keeps its job in place of
// the one kept before and restarts the wait of `duration`; when the wait ends the kept
// job runs, or, while the tag's previous job still runs, once that one has ended. So a
// burst of calls gives one job, and a later job never overtakes an earlier one. The tag
// is active while a job waits or runs.
void debounceLatest(const QString &tag, Duration duration, QObject *context, Job job);

// Forgets the tag and its timer, for debounces and throttles alike. A throttleLatest job
// that is running goes on to its end; the job kept for the window's end is dropped.
void cancel(const QString &tag);

// Whether a debounce or throttle of the tag is pending (for throttleLatest: a window is
// open or a job runs).
bool isActive(const QString &tag);

} // namespace quorin::named
