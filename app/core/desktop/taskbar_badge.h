#pragma once

#include <QString>

namespace quorin::desktop {

// The launcher-entry protocol that Linux docks and task bars follow for badges.
inline constexpr char kLauncherEntryInterface[] = "com.canonical.Unity.LauncherEntry";
inline constexpr char kLauncherEntryPath[] = "/com/canonical/unity/launcherentry/quorin";
inline constexpr char kLauncherAppUri[] = "application://quorin.desktop";

// Shows the badge on the application's launcher entry for a count of 1 or more and
// removes it below 1. Sent as a D-Bus signal on the session bus; returns false when
// there is no session bus (the badge then stays as it was).
bool setTaskbarBadge(int count);

} // namespace quorin::desktop
