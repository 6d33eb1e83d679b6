#pragma once

#include "engine_stub.h"

namespace quorin::host::win32 {

inline constexpr char kWindowFramePluginName[] = "window_frame";

// The window-frame layer, compiled into the host. It is configured before the program's
// entry point runs; with HiddenAtStart the main window stays hidden, although it is made
// visible, until the application asks for its first show.
class WindowFrameLayer final : public engine::Plugin {
public:
    enum Flags : unsigned int { CustomFrame = 1, HiddenAtStart = 2 };

    static void Configure(unsigned int flags);
    static unsigned int ConfiguredFlags();

    explicit WindowFrameLayer(HWND window);
    // The application's first show (and any later one): the window as it was placed.
    void ShowFromApplication();
    bool ShownByApplication() const { return m_shownByApplication; }

private:
    HWND m_window;
    bool m_shownByApplication = false;
};

} // namespace quorin::host::win32
