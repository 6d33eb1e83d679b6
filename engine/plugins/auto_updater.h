#pragma once

#include "engine/plugin_registrar.h"
#include <QUrl>

namespace quorin::engine {

inline constexpr char kAutoUpdaterPluginName[] = "auto_updater";

// Finds, downloads, verifies and installs updates from an update feed.
class AutoUpdater : public Plugin {
public:
    virtual void setFeedUrl(const QUrl &feed) = 0;
    // How often the plug-in checks by itself; 0 stops it.
    virtual void setScheduledCheckInterval(int seconds) = 0;
    // False when nothing was checked.
    virtual bool checkForUpdates() = 0;
};

} // namespace quorin::engine
