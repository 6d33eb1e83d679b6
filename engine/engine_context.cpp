/*
 * Turns a data directory and arguments into a project description with absolute paths, resolving a
 * relative directory against the current one without checking that anything exists.
 */
#include "engine/engine_context.h"

#include <QDir>

namespace quorin::engine {

EngineProject EngineProject::fromDataDir(const QString &dataDir, const QStringList &arguments)
{
    const QDir dir(dataDir);
    EngineProject project;
    project.dataDir = dir.absolutePath();
    project.appLibraryPath = dir.absoluteFilePath(QStringLiteral("app.so"));
    project.assetsDir = dir.absoluteFilePath(QStringLiteral("assets"));
    project.arguments = arguments;
    return project;
}

} // namespace quorin::engine
