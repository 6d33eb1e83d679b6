#pragma once

#include <QString>

namespace quorin::engine {
class Taskbar;
}

namespace quorin::desktop {

// The overlay icon of the program's taskbar entry, an asset of the application.
inline constexpr char kBadgeIconAsset[] = "assets/app_icon/ic_badge.ico";

// The launcher-entry protocol that Linux docks and task bars follow for badges.
inline constexpr char kLauncherEntryInterface[] = "com.canonical.Unity.LauncherEntry";
inline constexpr char kLauncherEntryPath[] = "/com/canonical/unity/launcherentry/quorin";
inline constexpr char kLauncherAppUri[] = "application://quorin.desktop";

// The taskbar plug-in the badge goes through: a start-up hook hands over the program's
// (it lives as long as the program), tests a fake. Until one is set (a background entry
// runs without the program's window) the launcher-entry signal is sent on the session
// bus itself.
void setTaskbarPlugin(engine::Taskbar *taskbar);
engine::Taskbar *taskbarPlugin();

// Sets the overlay icon for a count of 1 or more and removes it below 1. Returns false
// when the mark could not be handed on (no plug-in and no session bus): it stays as it
// was.
bool setTaskbarBadge(int count);

} // namespace quorin::desktop
