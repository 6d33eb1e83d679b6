#include "engine_stub.h"

#include <cstdio>
#include <iostream>

namespace quorin::host::win32::engine {

namespace {

constexpr wchar_t kViewClassName[] = L"QUORIN_ENGINE_VIEW";
// Posted by the view to itself when it is made: the application starts once the message
// loop runs, after the host registered the plug-ins.
constexpr UINT kStartApplicationMessage = WM_APP + 1;

using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
constexpr int kEffectiveDpi = 0;

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case kStartApplicationMessage:
        if (auto *engine = reinterpret_cast<Engine *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            engine->StartApplication();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(window, &paint);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool registerViewClass()
{
    WNDCLASSW existing{};
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoW(instance, kViewClassName, &existing))
        return true;
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &viewProc;
    viewClass.hInstance = instance;
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClassName;
    return RegisterClassW(&viewClass) != 0;
}

} // namespace

UINT dpiForMonitor(HMONITOR monitor)
{
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        auto query = reinterpret_cast<GetDpiForMonitorFunction>(
            reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0;
        UINT y = 0;
        const bool answered = query && monitor && SUCCEEDED(query(monitor, kEffectiveDpi, &x, &y)) && x > 0;
        FreeLibrary(shcore);
        if (answered)
            return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : 96;
}

void resyncOutputStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.clear();
    std::cerr.clear();
}

std::optional<LRESULT> Plugin::HandleTopLevelMessage(HWND, UINT, WPARAM, LPARAM) { return std::nullopt; }

void PluginRegistrar::RegisterPlugin(std::string name, std::unique_ptr<Plugin> plugin)
{
    m_plugins.emplace_back(std::move(name), std::move(plugin));
}

Plugin *PluginRegistrar::Find(const std::string &name) const
{
    for (const auto &[registered, plugin] : m_plugins) {
        if (registered == name)
            return plugin.get();
    }
    return nullptr;
}

std::vector<std::string> PluginRegistrar::Names() const
{
    std::vector<std::string> names;
    for (const auto &entry : m_plugins)
        names.push_back(entry.first);
    return names;
}

void Engine::StartApplication()
{
    if (m_applicationStarted)
        return;
    m_applicationStarted = true;
    runApplication(*this);
}

View::~View()
{
    if (m_window)
        DestroyWindow(m_window);
}

ViewController::ViewController(int width, int height, const EngineProject &)
{
    if (!registerViewClass())
        return;
    auto engine = std::make_unique<Engine>();
    HWND window = CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HWND_MESSAGE,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(engine.get()));
    PostMessageW(window, kStartApplicationMessage, 0, 0);
    m_engine = std::move(engine);
    m_view = std::make_unique<View>(window);
}

ViewController::~ViewController()
{
    // The view goes first: no message of it may reach the engine once that is gone.
    m_view.reset();
    m_engine.reset();
}

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!m_engine)
        return std::nullopt;
    for (const auto &entry : m_engine->Registrar().Plugins()) {
        if (std::optional<LRESULT> result = entry.second->HandleTopLevelMessage(window, message, wparam, lparam))
            return result;
    }
    return std::nullopt;
}

} // namespace quorin::host::win32::engine
