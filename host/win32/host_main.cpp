#include "host_main.h"

#include "deep_links.h"
#include "engine_project.h"
#include "host/common/show_rules.h"
#include "host_utils.h"
#include "main_window.h"

#include <objbase.h>

namespace quorin::host::win32 {

int reshowCommandFor(UINT shown)
{
    const ShownState state = shown == SW_SHOWMINIMIZED   ? ShownState::Minimized
                             : shown == SW_SHOWMAXIMIZED ? ShownState::Maximized
                                                         : ShownState::Other;
    switch (reshowFor(state)) {
    case Reshow::Restore:
        return SW_RESTORE;
    case Reshow::ShowMaximized:
        return SW_SHOWMAXIMIZED;
    case Reshow::ShowNormal:
        break;
    }
    return SW_SHOWNORMAL;
}

namespace {

std::wstring executablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

HWND findRunningInstanceWindow() { return FindWindowW(kWindowClassName, kWindowTitle); }

int runHost(RunningWindowLookup lookup)
{
    if (HWND running = lookup()) {
        handOverToRunningInstance(running);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof(WINDOWPLACEMENT);
        GetWindowPlacement(running, &placement);
        ShowWindow(running, reshowCommandFor(placement.showCmd));
        SetWindowPos(running, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(running);
        return 0;
    }

    // Per-monitor awareness, version 2; the manifest says the same. A system that does
    // not know it leaves the process as the manifest made it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    if (HWND running = lookup()) {
        ShowWindow(running, SW_SHOWNORMAL);
        SetForegroundWindow(running);
        return 1;
    }

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        createAndAttachConsole();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project = EngineProject::FromDataFolder(executablePath(), L"data");
    project.entryPointArguments = getCommandLineArguments();

    int exitCode = 1;
    {
        MainWindow window(project);
        if (window.Create(kWindowTitle, Point{10, 10}, Size{1280, 720})) {
            window.SetQuitOnClose(true);
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            CoUninitialize();
            exitCode = 0;
        }
    }
    return exitCode;
}

} // namespace quorin::host::win32
