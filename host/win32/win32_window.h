#pragma once

#include <windows.h>

#include <string>

namespace quorin::host::win32 {

// A point or a size in logical pixels, scaled by the monitor's DPI when the window is made.
struct Point {
    unsigned int x;
    unsigned int y;
};

struct Size {
    unsigned int width;
    unsigned int height;
};

// A DPI-aware top-level window of the class RUNNER_WIN32_WINDOW with one child content
// window that always covers its client area.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Makes the window at `origin` with `size` (logical pixels) on the monitor nearest
    // `origin`, then runs OnCreate. False when either fails.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);
    // OnDestroy, then the window goes; the class is unregistered with the last window.
    void Destroy();

    // Makes `content` the window's only child, over the whole client area, with the
    // keyboard focus.
    void SetChildContent(HWND content);
    HWND GetHandle() const { return m_windowHandle; }
    RECT GetClientArea() const;
    // Whether the end of the window posts the quit message that ends the message loop.
    void SetQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    // The process-wide state of the window class.
    static int LiveWindowCount();
    static bool IsWindowClassRegistered();

protected:
    virtual LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    virtual bool OnCreate();
    virtual void OnDestroy();

private:
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window *FromHandle(HWND window) noexcept;

    HWND m_windowHandle = nullptr;
    bool m_quitOnClose = false;
    HWND m_childContent = nullptr;
};

inline constexpr wchar_t kWindowClassName[] = L"RUNNER_WIN32_WINDOW";

} // namespace quorin::host::win32
