#pragma once

#include <string>
#include <vector>

namespace quorin::host::win32 {

// The UTF-8 form of a NUL-terminated UTF-16 string; empty for a null pointer or for text
// that is not valid UTF-16 (an unpaired surrogate).
std::string utf8FromUtf16(const wchar_t *utf16);

// The process's command line split as the shell splits it, without the program path,
// each argument in UTF-8.
std::vector<std::string> getCommandLineArguments();

// Gives a process started under a debugger a console of its own.
void createAndAttachConsole();

} // namespace quorin::host::win32
