// The application's place in this build: the window shows once the message loop runs,
// and each incoming link is written to standard output, one line each.

#include "deep_links.h"
#include "engine_stub.h"
#include "window_frame.h"

#include <cstdio>

namespace quorin::host::win32::engine {

void runApplication(Engine &engine)
{
    PluginRegistrar &registrar = engine.Registrar();
    if (auto *links = registrar.Get<DeepLinkPlugin>(kDeepLinksPluginName)) {
        engine.Keep(links->Listen([](const std::string &link) {
            std::fprintf(stdout, "incoming link: %s\n", link.c_str());
            std::fflush(stdout);
        }));
    }
    if (auto *frame = registrar.Get<WindowFrameLayer>(kWindowFramePluginName))
        frame->ShowFromApplication();
}

} // namespace quorin::host::win32::engine
