#pragma once

#include <windows.h>

namespace quorin::host::win32 {

inline constexpr wchar_t kWindowTitle[] = L"Quorin";

// What a later launch does to the running instance's window, by its placement's show
// state: a minimised one is restored (SW_RESTORE), a maximised one stays maximised,
// anything else is shown normally.
int reshowCommandFor(UINT placementShowCommand);

// Looks for the main window of a running instance (class and title both).
using RunningWindowLookup = HWND (*)();
HWND findRunningInstanceWindow();

// The program: hands over to a running instance, or makes the main window and runs the
// message loop until it is destroyed. Returns the process's exit code: 0 after a hand-over
// or a normal end, 1 when an instance is found only by the second look or when the main
// window cannot be made.
int runHost(RunningWindowLookup lookup);

} // namespace quorin::host::win32
