#include "engine/engine_context.h"
#include "engine/plugin_registrar.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

class HostEngine final : public quorin::engine::EngineContext {
public:
    HostEngine(quorin::engine::EngineProject project, QWidget *view)
        : m_project(std::move(project)), m_view(view) {}

    const quorin::engine::EngineProject &project() const override { return m_project; }
    QWidget *view() const override { return m_view; }
    quorin::engine::PluginRegistrar &registrar() override { return m_registrar; }

private:
    quorin::engine::EngineProject m_project;
    QWidget *m_view;
    quorin::engine::PluginRegistrar m_registrar;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorin"));
    QApplication::setApplicationVersion(QStringLiteral(QUORIN_VERSION));

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst(); // never the program path

    QWidget window;
    window.setWindowTitle(QStringLiteral("Quorin"));
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.resize(1280, 720);
    window.move(10, 10);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWidget(&window);
    layout->addWidget(view);

    const QString dataDir = QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    HostEngine engine(quorin::engine::EngineProject::fromDataDir(dataDir, arguments), view);

    QLibrary appLibrary(engine.project().appLibraryPath);
    auto entry = reinterpret_cast<quorin::engine::AppEntryPoint>(
        appLibrary.resolve(quorin::engine::kAppEntryPointName));
    if (!entry) {
        std::fprintf(stderr, "Quorin: cannot load %s: %s\n",
                     qPrintable(engine.project().appLibraryPath), qPrintable(appLibrary.errorString()));
        return 1;
    }
    const int started = entry(&engine);
    if (started != 0)
        return started;
    const int code = QApplication::exec();
    engine.registrar().clear();
    return code;
}
