#include "host/unavailable_plugins.h"

namespace quorin::host {

QString AutoUpdaterPlugin::unavailableReason() const
{
    return QStringLiteral("this platform has no installer for updates; the app checks and downloads them itself");
}

QString WebViewWindowsPlugin::unavailableReason() const
{
    return QStringLiteral("the app makes its web windows itself, with Qt WebEngine");
}

QString FirebaseCorePlugin::unavailableReason() const
{
    return QStringLiteral("no Firebase on this platform");
}

QString EmbeddedWebViewPlugin::unavailableReason() const
{
    return QStringLiteral("the app makes its web views itself, with Qt WebEngine");
}

QString SharePlugin::unavailableReason() const
{
    return QStringLiteral("this desktop has no share sheet");
}

} // namespace quorin::host
