#pragma once

#include "engine/plugin_registrar.h"
#include <QString>
#include <QUrl>

namespace quorin::engine {

inline constexpr char kWebViewWindowsPluginName[] = "web_view_windows";

// Top-level windows that show a web page (in-app browser windows).
class WebViewWindows : public Plugin {
public:
    // False when no window could be opened.
    virtual bool openWindow(const QUrl &url, const QString &title) = 0;
};

} // namespace quorin::engine
