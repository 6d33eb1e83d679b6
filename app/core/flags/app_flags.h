#pragma once

#include "app/core/state/value_notifier.h"

namespace quorin {

// Process-wide flags of the start-up sequence, created at first use. Only the UI thread
// reads and writes them.

// True while a real user (not the placeholder) is signed in. Written by the auth
// controller alone; the splash gate and the router follow it.
ValueNotifier<bool> &signedInNotifier();

// The debug-database choice, read from the "useDebugDb" preference at start.
ValueNotifier<bool> &useDebugDbNotifier();

// True when the running build is newer than the published stable update feed.
ValueNotifier<bool> &feedOlderThanBuildNotifier();

} // namespace quorin
