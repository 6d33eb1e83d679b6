#include "window_frame.h"

namespace quorin::host::win32 {

namespace {

unsigned int g_flags = 0;

} // namespace

void WindowFrameLayer::Configure(unsigned int flags) { g_flags = flags; }

unsigned int WindowFrameLayer::ConfiguredFlags() { return g_flags; }

WindowFrameLayer::WindowFrameLayer(HWND window) : m_window(window)
{
    // The window was made visible; nothing of it has been painted yet, as the message
    // loop has not run.
    if (g_flags & HiddenAtStart)
        ShowWindow(m_window, SW_HIDE);
}

void WindowFrameLayer::ShowFromApplication()
{
    m_shownByApplication = true;
    ShowWindow(m_window, SW_SHOWNORMAL);
}

} // namespace quorin::host::win32
