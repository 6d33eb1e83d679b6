#pragma once

#include "engine/plugins/taskbar.h"

namespace quorin::host {

// The launcher-entry protocol that Linux docks and task bars follow for badges.
inline constexpr char kLauncherEntryInterface[] = "com.canonical.Unity.LauncherEntry";
inline constexpr char kLauncherEntryPath[] = "/com/canonical/unity/launcherentry/quorin";
inline constexpr char kLauncherAppUri[] = "application://quorin.desktop";

// The overlay icon as a launcher-entry badge, sent as a D-Bus signal on the session bus.
// Docks draw the count, not the icon file. Without a session bus the mark stays as it was.
class TaskbarPlugin final : public engine::Taskbar {
public:
    void setOverlayIcon(const QString &iconFile, const QString &tooltip, int count) override;
    void resetOverlayIcon() override;

    // Whether the last signal was handed to the bus.
    bool lastSent() const { return m_lastSent; }

private:
    void send(int count);
    bool m_lastSent = false;
};

} // namespace quorin::host
