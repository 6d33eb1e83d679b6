#pragma once

// Folders and programs of this build that a test or benchmark reads (fonts, assets,
// fixtures, the built program), by the name its binary gave them in
// quorin_build_paths(). They are kept out of compile definitions so that no object file
// depends on where the tree was cloned, and a compiler cache can serve every clone.
// An unknown name ends the process with a message: the binary's CMake call misses it.

#ifdef QT_CORE_LIB
#include <QString>
#endif

namespace quorin::test {

const char *buildPathText(const char *name);

#ifdef QT_CORE_LIB
inline QString buildPath(const char *name, const char *suffix = "")
{
    return QString::fromUtf8(buildPathText(name)) + QString::fromUtf8(suffix);
}
#endif

} // namespace quorin::test
