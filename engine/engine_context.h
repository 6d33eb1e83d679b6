#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace quorin::engine {

class PluginRegistrar;

// Where the engine finds the application: the data folder beside the program holds
// the app library and the assets folder.
struct EngineProject {
    QString dataDir;
    QString appLibraryPath;
    QString assetsDir;
    QStringList arguments; // command-line arguments after the program path, as UTF-8 text
    QString entryPoint;    // empty: the app's default entry point

    static EngineProject fromDataDir(const QString &dataDir, const QStringList &arguments);
};

// What the host hands to the app library's entry point.
class EngineContext {
public:
    virtual ~EngineContext() = default;

    virtual const EngineProject &project() const = 0;
    // The view widget that fills the main window's client area; the app builds its
    // root widget into it.
    virtual QWidget *view() const = 0;
    virtual PluginRegistrar &registrar() = 0;
};

// Signature of the entry point that the app library exports as "quorin_app_main".
using AppEntryPoint = int (*)(EngineContext *context);
inline constexpr char kAppEntryPointName[] = "quorin_app_main";

} // namespace quorin::engine
