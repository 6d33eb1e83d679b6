// The Windows host's parts inside a Windows process (run under Wine by
// tests/host/win32_host_test.cpp).

#include "deep_links.h"
#include "engine_project.h"
#include "host/common/hand_over.h"
#include "host_main.h"
#include "host_utils.h"
#include "main_window.h"
#include "window_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorin::host;
using namespace quorin::host::win32;

namespace {

// Runs the messages already queued for this thread.
void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool quitPosted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

std::vector<HWND> childrenOf(HWND parent)
{
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) -> BOOL {
            reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

bool coversClientArea(HWND parent, HWND child)
{
    RECT client{};
    GetClientRect(parent, &client);
    RECT childRect = windowRect(child);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&childRect), 2);
    return EqualRect(&client, &childRect) != 0;
}

EngineProject testProject() { return EngineProject::FromDataFolder(L"C:\\Quorin\\Quorin.exe", L"data"); }

const std::string kLink = "com.brinvault.plovet://google?code=t\xc3\xa2" "che&state=\xe2\x9c\x93";

LRESULT copyData(HWND window, ULONG_PTR tag, const std::string &bytes)
{
    COPYDATASTRUCT data{};
    data.dwData = tag;
    data.cbData = DWORD(bytes.size());
    data.lpData = const_cast<char *>(bytes.data());
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

} // namespace

TEST(Utf8FromUtf16, ConvertsWholeTextAndGivesNothingForInvalidText)
{
    struct Case {
        const wchar_t *utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {nullptr, ""},
        {L"", ""},
        {L"--minimized", "--minimized"},
        {L"t\u00e2che \u2713 \u65e5\u672c", "t\xc3\xa2" "che \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac"},
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
        {L"a\xd800" L"b", ""}, // an unpaired high surrogate
        {L"\xdc00", ""},       // an unpaired low surrogate
    };
    for (const Case &c : cases)
        EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8) << (c.utf16 ? c.utf8 : "null");
}

TEST(CommandLineArguments, AreSplitAsTheShellSplitsThemWithoutTheProgramPath)
{
    // The driving test starts this program with these arguments after its own.
    const std::vector<std::string> arguments = getCommandLineArguments();
    const std::vector<std::string> expected = {"--", "t\xc3\xa2" "che \xe2\x9c\x93", "a b", "", "say \"hi\""};
    ASSERT_GE(arguments.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(arguments.end() - std::ptrdiff_t(expected.size()), arguments.end()), expected);
    EXPECT_EQ(arguments.front().find("quorin_win32_unit_tests"), std::string::npos) << arguments.front();
}

TEST(EngineProjectPaths, LieInTheDataFolderBesideTheProgramJoinedWithBackslashes)
{
    const EngineProject project = EngineProject::FromDataFolder(L"C:\\Program Files\\Quorin\\Quorin.exe", L"data");
    EXPECT_EQ(project.assetsPath, L"C:\\Program Files\\Quorin\\data\\assets");
    EXPECT_EQ(project.icuDataPath, L"C:\\Program Files\\Quorin\\data\\icudtl.dat");
    EXPECT_EQ(project.applicationLibraryPath, L"C:\\Program Files\\Quorin\\data\\app.so");
    EXPECT_TRUE(project.entryPointName.empty());
    EXPECT_TRUE(project.entryPointArguments.empty());
}

TEST(Win32WindowTest, IsMadeAtItsScaledPlaceAndKeepsItsContentOverTheClientArea)
{
    // Smaller than the host's 1280 by 720: the test display may be no larger than
    // 1024 by 768, and no window is made larger than its screen.
    MainWindow window(testProject());
    ASSERT_TRUE(window.Create(kWindowTitle, Point{10, 10}, Size{640, 400}));
    HWND handle = window.GetHandle();
    wchar_t className[64] = {};
    GetClassNameW(handle, className, 64);
    EXPECT_STREQ(className, L"RUNNER_WIN32_WINDOW");
    EXPECT_EQ(FindWindowW(L"RUNNER_WIN32_WINDOW", L"Quorin"), handle);

    const double scale = engine::dpiForMonitor(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST)) / 96.0;
    const RECT made = windowRect(handle);
    EXPECT_EQ(made.left, LONG(10 * scale));
    EXPECT_EQ(made.top, LONG(10 * scale));
    EXPECT_EQ(made.right - made.left, LONG(640 * scale));
    EXPECT_EQ(made.bottom - made.top, LONG(400 * scale));

    // The engine's view is the only child and fills the client area.
    const std::vector<HWND> children = childrenOf(handle);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children.front(), window.Controller()->view()->GetNativeWindow());
    EXPECT_TRUE(coversClientArea(handle, children.front()));

    // A move to a monitor of another scale: the window takes the suggested rectangle, the
    // view follows.
    RECT suggested{40, 30, 40 + 960, 30 + 600};
    EXPECT_EQ(SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)), 0);
    const RECT moved = windowRect(handle);
    EXPECT_TRUE(EqualRect(&moved, &suggested)) << moved.left << "," << moved.top << " " << moved.right << "," << moved.bottom;
    EXPECT_TRUE(coversClientArea(handle, children.front()));

    SetWindowPos(handle, nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_TRUE(coversClientArea(handle, children.front()));
}

TEST(Win32WindowTest, ActivationFocusesTheViewAndAFontChangeReloadsTheEnginesFonts)
{
    MainWindow window(testProject());
    ASSERT_TRUE(window.Create(kWindowTitle, Point{10, 10}, Size{640, 480}));
    HWND view = window.Controller()->view()->GetNativeWindow();
    SetFocus(nullptr);
    SendMessageW(window.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), view);

    EXPECT_EQ(window.Controller()->engine()->FontReloads(), 0);
    SendMessageW(window.GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(window.Controller()->engine()->FontReloads(), 1);
}

TEST(Win32WindowTest, TheClassGoesWithTheLastWindowAndAClosedWindowEndsTheLoop)
{
    ASSERT_FALSE(Win32Window::IsWindowClassRegistered());
    {
        MainWindow first(testProject());
        ASSERT_TRUE(first.Create(kWindowTitle, Point{10, 10}, Size{640, 480}));
        {
            MainWindow second(testProject());
            ASSERT_TRUE(second.Create(L"second", Point{20, 20}, Size{640, 480}));
            EXPECT_EQ(Win32Window::LiveWindowCount(), 2);
        }
        // The other window still lives: the class stays.
        EXPECT_TRUE(Win32Window::IsWindowClassRegistered());

        first.SetQuitOnClose(true);
        pumpMessages();
        ASSERT_FALSE(quitPosted());
        DestroyWindow(first.GetHandle());
        EXPECT_EQ(first.GetHandle(), nullptr);
        // The view controller went with the window.
        EXPECT_EQ(first.Controller(), nullptr);
        EXPECT_TRUE(quitPosted());
    }
    EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
    EXPECT_FALSE(Win32Window::IsWindowClassRegistered());
}

TEST(MainWindowTest, RegistersItsPluginsInOrderAndStaysHiddenUntilTheApplicationShowsIt)
{
    WindowFrameLayer::Configure(WindowFrameLayer::CustomFrame | WindowFrameLayer::HiddenAtStart);
    MainWindow window(testProject());
    ASSERT_TRUE(window.Create(kWindowTitle, Point{10, 10}, Size{640, 480}));
    EXPECT_EQ(window.Controller()->engine()->Registrar().Names(), (std::vector<std::string>{"deep_links", "window_frame"}));
    // Made with WS_VISIBLE, yet hidden until the application's first show.
    EXPECT_NE(GetWindowLongW(window.GetHandle(), GWL_STYLE) & WS_OVERLAPPEDWINDOW, 0);
    EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
    EXPECT_FALSE(window.Controller()->engine()->ApplicationStarted());
    pumpMessages();
    EXPECT_TRUE(window.Controller()->engine()->ApplicationStarted());
    EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
    WindowFrameLayer::Configure(0);
}

TEST(HandOverMessage, OnlyAWellFormedHandOverDeliversItsLinkOnce)
{
    MainWindow window(testProject());
    ASSERT_TRUE(window.Create(kWindowTitle, Point{10, 10}, Size{640, 480}));
    auto *links = window.Controller()->engine()->Registrar().Get<DeepLinkPlugin>(kDeepLinksPluginName);
    ASSERT_NE(links, nullptr);
    std::vector<std::string> delivered;
    const auto subscription = links->Listen([&](const std::string &link) { delivered.push_back(link); });

    const std::string good = handover::encode({handover::Request::HandOver, {"--flag", kLink, "https://example.org"}});
    struct Case {
        const char *what;
        ULONG_PTR tag;
        std::string bytes;
        LRESULT answer;
        std::size_t links;
    };
    const Case cases[] = {
        {"a hand-over", kHandOverTag, good, TRUE, 1},
        {"another tag", 7, good, FALSE, 0},
        {"cut short", kHandOverTag, good.substr(0, good.size() - 3), FALSE, 0},
        {"not a message", kHandOverTag, "hello", FALSE, 0},
        {"a show request", kHandOverTag, handover::encode({handover::Request::Show, {kLink}}), FALSE, 0},
        {"no link", kHandOverTag, handover::encode({handover::Request::HandOver, {"--minimized"}}), TRUE, 0},
    };
    for (const Case &c : cases) {
        delivered.clear();
        EXPECT_EQ(copyData(window.GetHandle(), c.tag, c.bytes), c.answer) << c.what;
        EXPECT_EQ(delivered.size(), c.links) << c.what;
    }
    delivered.clear();
    copyData(window.GetHandle(), kHandOverTag, good);
    EXPECT_EQ(delivered, std::vector<std::string>{kLink});
}

TEST(RunHost, ALaterLaunchShowsTheWindowByItsPlacement)
{
    struct Case {
        UINT placement;
        int command;
    };
    const Case cases[] = {
        {SW_SHOWMINIMIZED, SW_RESTORE},
        {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
        {SW_SHOWNORMAL, SW_SHOWNORMAL},
        {SW_HIDE, SW_SHOWNORMAL},
        {SW_SHOWMINNOACTIVE, SW_SHOWNORMAL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(reshowCommandFor(c.placement), c.command) << c.placement;
}

namespace {

std::wstring besideThisProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder + name;
}

std::string resourceText(HMODULE module, const wchar_t *name, const wchar_t *type)
{
    HRSRC found = FindResourceW(module, name, type);
    if (!found)
        return {};
    HGLOBAL loaded = LoadResource(module, found);
    const auto *bytes = static_cast<const char *>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

} // namespace

TEST(Resources, TheProgramCarriesItsIconManifestVersionAndUpdateKey)
{
    const std::wstring program = besideThisProgram(L"Quorin.exe");
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);

    // Icon group 101 with its eight sizes.
    const std::string group = resourceText(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    EXPECT_EQ(static_cast<unsigned char>(group[4]), 8u);

    const std::string manifest = resourceText(module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);

    EXPECT_EQ(resourceText(module, L"DSAPUB", L"DSAPEM").rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    FreeLibrary(module);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
    for (const wchar_t *field : {L"\\StringFileInfo\\040904e4\\FileVersion", L"\\StringFileInfo\\040904e4\\ProductVersion"}) {
        wchar_t *value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), field, reinterpret_cast<void **>(&value), &length));
        EXPECT_STREQ(value, L"1.0.38+926");
    }
    wchar_t *name = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904e4\\ProductName", reinterpret_cast<void **>(&name), &length));
    EXPECT_STREQ(name, L"Quorin");
}

namespace {

HWND g_lateWindow = nullptr;
int g_lookups = 0;

// Nothing at the first look; a window made in between at the second.
HWND lateLookup()
{
    return ++g_lookups == 1 ? nullptr : g_lateWindow;
}

} // namespace

TEST(RunHost, AnInstanceFoundOnlyAtTheSecondLookIsShownAndNothingIsMade)
{
    g_lateWindow = CreateWindowExW(0, L"STATIC", L"Quorin", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(g_lateWindow, nullptr);
    ASSERT_FALSE(IsWindowVisible(g_lateWindow));
    EXPECT_EQ(runHost(&lateLookup), 1);
    EXPECT_EQ(g_lookups, 2);
    EXPECT_TRUE(IsWindowVisible(g_lateWindow));
    // No main window of this process was made.
    EXPECT_EQ(FindWindowW(L"RUNNER_WIN32_WINDOW", nullptr), nullptr);
    EXPECT_EQ(Win32Window::LiveWindowCount(), 0);
    DestroyWindow(g_lateWindow);
}

int wmain(int argc, wchar_t **argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
