#include "host_main.h"
#include "window_frame.h"

namespace {

// The frame is configured before anything else of the program runs: our own frame, and
// no show until the application asks for it.
const bool kFrameConfigured = [] {
    quorin::host::win32::WindowFrameLayer::Configure(quorin::host::win32::WindowFrameLayer::CustomFrame |
                                                     quorin::host::win32::WindowFrameLayer::HiddenAtStart);
    return true;
}();

} // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    (void)kFrameConfigured;
    return quorin::host::win32::runHost(&quorin::host::win32::findRunningInstanceWindow);
}
