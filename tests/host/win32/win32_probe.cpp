// Looks at and works the running instance's main window from another Windows process,
// for tests/host/win32_host_test.cpp:
//   wait-window <ms>   waits until the window exists (exit 0) or the time is up (exit 1)
//   wait-gone <ms>     waits until no such window is left
//   show <minimize|maximize|restore|normal>
//   state              prints "<showCmd> visible=<0|1> iconic=<0|1> zoomed=<0|1> rect=<l>,<t>,<r>,<b>"
//   close              asks the window to close (WM_CLOSE)
//   make-window        makes a window of the same class and title and waits for a line on
//                      its standard input before it goes (a launch that finds it first)

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND findMainWindow() { return FindWindowW(L"RUNNER_WIN32_WINDOW", L"Quorin"); }

bool waitFor(bool present, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        if ((findMainWindow() != nullptr) == present)
            return true;
        Sleep(20);
    }
    return (findMainWindow() != nullptr) == present;
}

int show(HWND window, const std::wstring &how)
{
    int command = -1;
    if (how == L"minimize")
        command = SW_MINIMIZE;
    else if (how == L"maximize")
        command = SW_MAXIMIZE;
    else if (how == L"restore")
        command = SW_RESTORE;
    else if (how == L"normal")
        command = SW_SHOWNORMAL;
    if (command < 0)
        return 2;
    ShowWindow(window, command);
    return 0;
}

int makeWindow()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"RUNNER_WIN32_WINDOW";
    if (!RegisterClassW(&windowClass))
        return 1;
    HWND window = CreateWindowExW(0, L"RUNNER_WIN32_WINDOW", L"Quorin", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return 1;
    std::printf("made\n");
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
    std::printf("visible=%d\n", IsWindowVisible(window) ? 1 : 0);
    std::fflush(stdout);
    DestroyWindow(window);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    const std::wstring command = argv[1];
    if (command == L"wait-window" || command == L"wait-gone")
        return waitFor(command == L"wait-window", argc > 2 ? DWORD(std::wcstoul(argv[2], nullptr, 10)) : 10000) ? 0 : 1;
    if (command == L"make-window")
        return makeWindow();
    HWND window = findMainWindow();
    if (!window)
        return 1;
    if (command == L"show" && argc > 2)
        return show(window, argv[2]);
    if (command == L"close")
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (command == L"state") {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(placement);
        GetWindowPlacement(window, &placement);
        RECT rect{};
        GetWindowRect(window, &rect);
        std::printf("%u visible=%d iconic=%d zoomed=%d rect=%ld,%ld,%ld,%ld\n", placement.showCmd,
                    IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0, IsZoomed(window) ? 1 : 0, rect.left,
                    rect.top, rect.right, rect.bottom);
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
