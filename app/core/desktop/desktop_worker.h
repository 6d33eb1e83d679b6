#pragma once

#include <functional>

#include <qcoro/qcorotask.h>

namespace quorin::desktop::detail {

// Runs `work` on the one thread that edits the desktop files, so that registrations and
// launch-at-login changes never interleave. Rethrows what `work` threw.
QCoro::Task<> runOnDesktopWorker(std::function<void()> work);

// Waits until every job queued so far is done (for tests and an orderly exit).
void waitForDesktopWorker();

} // namespace quorin::desktop::detail
