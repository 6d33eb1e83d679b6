#include "win32_window.h"

#include "engine_stub.h"
#include "resources/resource.h"

namespace quorin::host::win32 {

namespace {

int g_liveWindows = 0;
bool g_windowClassRegistered = false;

using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);

// Windows 10 before 1607 has no non-client DPI scaling; the window works without it.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

// Logical pixels to device pixels, truncated toward zero.
int scaled(unsigned int logical, double scale) { return static_cast<int>(logical * scale); }

} // namespace

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window()
{
    --g_liveWindows;
    Destroy();
}

int Win32Window::LiveWindowCount() { return g_liveWindows; }

bool Win32Window::IsWindowClassRegistered() { return g_windowClassRegistered; }

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size)
{
    Destroy();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!g_windowClassRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WndProc;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClassName;
        if (RegisterClassW(&windowClass) == 0)
            return false;
        g_windowClassRegistered = true;
    }

    const POINT target{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = engine::dpiForMonitor(monitor) / 96.0;

    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  scaled(origin.x, scale), scaled(origin.y, scale), scaled(size.width, scale),
                                  scaled(size.height, scale), nullptr, nullptr, instance, this);
    if (!window)
        return false;
    return OnCreate();
}

void Win32Window::Destroy()
{
    OnDestroy();
    if (m_windowHandle) {
        HWND window = m_windowHandle;
        m_windowHandle = nullptr;
        DestroyWindow(window);
    }
    // Inside the window's own WM_DESTROY the class cannot go yet (its window still
    // exists): it stays registered until the Destroy that follows succeeds.
    if (g_liveWindows == 0 && g_windowClassRegistered && UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr)))
        g_windowClassRegistered = false;
}

void Win32Window::SetChildContent(HWND content)
{
    m_childContent = content;
    SetParent(content, m_windowHandle);
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(m_childContent);
}

RECT Win32Window::GetClientArea() const
{
    RECT frame{};
    GetClientRect(m_windowHandle, &frame);
    return frame;
}

LRESULT CALLBACK Win32Window::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->m_windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (Win32Window *self = FromHandle(window))
        return self->MessageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

Win32Window *Win32Window::FromHandle(HWND window) noexcept
{
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT Win32Window::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY:
        m_windowHandle = nullptr;
        Destroy();
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (m_childContent) {
            const RECT frame = GetClientArea();
            MoveWindow(m_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_childContent)
            SetFocus(m_childContent);
        return 0;
    default:
        break;
    }
    // After WM_DESTROY the stored handle is gone; the last messages go to the window itself.
    return DefWindowProcW(m_windowHandle ? m_windowHandle : window, message, wparam, lparam);
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

} // namespace quorin::host::win32
