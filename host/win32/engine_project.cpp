#include "engine_project.h"

namespace quorin::host::win32 {

namespace {

std::wstring joined(const std::wstring &folder, const std::wstring &name)
{
    if (folder.empty())
        return name;
    if (folder.back() == L'\\')
        return folder + name;
    return folder + L'\\' + name;
}

} // namespace

EngineProject EngineProject::FromDataFolder(const std::wstring &executablePath, const std::wstring &dataFolder)
{
    const std::size_t slash = executablePath.find_last_of(L"\\/");
    const std::wstring programFolder = slash == std::wstring::npos ? std::wstring() : executablePath.substr(0, slash);
    const std::wstring data = joined(programFolder, dataFolder);
    EngineProject project;
    project.assetsPath = joined(data, kAssetsFolderName);
    project.icuDataPath = joined(data, kIcuDataFileName);
    project.applicationLibraryPath = joined(data, kApplicationLibraryName);
    return project;
}

} // namespace quorin::host::win32
