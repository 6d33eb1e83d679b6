#include "plugins.h"

#include "deep_links.h"
#include "window_frame.h"

namespace quorin::host::win32 {

void RegisterPlugins(engine::Engine &engine, HWND topLevelWindow)
{
    engine::PluginRegistrar &registrar = engine.Registrar();
    registrar.RegisterPlugin(kDeepLinksPluginName, std::make_unique<DeepLinkPlugin>());
    registrar.RegisterPlugin(kWindowFramePluginName, std::make_unique<WindowFrameLayer>(topLevelWindow));
}

} // namespace quorin::host::win32
