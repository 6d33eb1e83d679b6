#pragma once

#include "engine/plugin_registrar.h"
#include <QUrl>

namespace quorin::engine {

inline constexpr char kUrlLauncherPluginName[] = "url_launcher";

// Opens addresses in the program the user chose for them (the browser for web pages).
class UrlLauncher : public Plugin {
public:
    // False when nothing could open it.
    virtual bool launch(const QUrl &url) = 0;
};

} // namespace quorin::engine
