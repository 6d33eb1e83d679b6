#pragma once

#include <string>
#include <vector>

namespace quorin::host::win32 {

// Where the engine finds the application: a data folder beside the program holding the
// assets folder, the ICU data file and the application library.
struct EngineProject {
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    std::string entryPointName; // empty: the application's default entry point
    std::vector<std::string> entryPointArguments; // UTF-8, without the program path

    // The project of `dataFolder` inside the folder of `executablePath`; every path is
    // joined with single backslashes.
    static EngineProject FromDataFolder(const std::wstring &executablePath, const std::wstring &dataFolder);
};

inline constexpr wchar_t kAssetsFolderName[] = L"assets";
inline constexpr wchar_t kIcuDataFileName[] = L"icudtl.dat";
inline constexpr wchar_t kApplicationLibraryName[] = L"app.so";

} // namespace quorin::host::win32
