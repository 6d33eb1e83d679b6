#include "engine/engine_context.h"

#include <QDir>

namespace quorin::engine {

EngineProject EngineProject::fromDataDir(const QString &dataDir, const QStringList &arguments)
{
    const QDir dir(dataDir);
    return EngineProject{
        .dataDir = dir.absolutePath(),
        .appLibraryPath = dir.absoluteFilePath(QStringLiteral("app.so")),
        .assetsDir = dir.absoluteFilePath(QStringLiteral("assets")),
        .arguments = arguments,
    };
}

} // namespace quorin::engine
