#include "app/core/window/screens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorin::window {

namespace {

engine::ScreenInfo *&currentScreens()
{
    static engine::ScreenInfo *screens = nullptr;
    return screens;
}

} // namespace

void setScreenInfoPlugin(engine::ScreenInfo *screens)
{
    currentScreens() = screens;
}

engine::ScreenInfo *screenInfoPlugin()
{
    return currentScreens();
}

std::vector<engine::ScreenInfo::Screen> connectedScreens()
{
    if (const engine::ScreenInfo *screens = currentScreens())
        return screens->screens();
    std::vector<engine::ScreenInfo::Screen> result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        result.push_back({screen->name(), screen->geometry(), screen->availableGeometry(), screen->devicePixelRatio(),
                          screen->logicalDotsPerInch(), screen == primary});
    }
    return result;
}

engine::ScreenInfo::Subscription listenForScreenChanges(engine::ScreenInfo::Handler handler)
{
    if (engine::ScreenInfo *screens = currentScreens())
        return screens->listen(std::move(handler));
    return nullptr;
}

} // namespace quorin::window
