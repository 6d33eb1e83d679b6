#pragma once

#include "engine/plugins/screen_info.h"

#include <vector>

namespace quorin::window {

// The screen plug-in that window placement and the window-size report go through: the
// window module's start-up hook hands over the program's (it lives as long as the
// program), tests a fake. Until one is set, Qt's own screens answer.
void setScreenInfoPlugin(engine::ScreenInfo *screens);
engine::ScreenInfo *screenInfoPlugin();

// The connected screens, in logical pixels.
std::vector<engine::ScreenInfo::Screen> connectedScreens();

// Runs `handler` whenever the screens change, while the token lives. Without a plug-in
// nothing is delivered (the token is empty): the window's own events still say when it
// moves to another screen.
engine::ScreenInfo::Subscription listenForScreenChanges(engine::ScreenInfo::Handler handler);

} // namespace quorin::window
