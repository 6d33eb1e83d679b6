#include "engine/view_controller.h"

#include "engine/plugin_registrar.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

namespace quorin::engine {

class ViewController::Engine final : public EngineContext {
public:
    Engine(EngineProject project, QWidget *view, AppEntryPoint entry)
        : m_project(std::move(project)), m_view(view), m_entry(entry) {}

    const EngineProject &project() const override { return m_project; }
    QWidget *view() const override { return m_view; }
    PluginRegistrar &registrar() override { return m_registrar; }

    int run() { return m_entry(this); }

private:
    EngineProject m_project;
    QWidget *m_view;
    AppEntryPoint m_entry;
    PluginRegistrar m_registrar;
};

ViewController::ViewController(QSize size, EngineProject project)
{
    // The library stays loaded for the rest of the process: objects and callbacks made
    // by its code may outlive the controller until the process ends.
    QLibrary library(project.appLibraryPath);
    const QString entryName = project.entryPoint.isEmpty() ? QString::fromLatin1(kAppEntryPointName) : project.entryPoint;
    if (!QFileInfo(project.appLibraryPath).isFile()) {
        m_error = QStringLiteral("no app library at ") + project.appLibraryPath;
        return;
    }
    auto entry = reinterpret_cast<AppEntryPoint>(library.resolve(entryName.toUtf8().constData()));
    if (!entry) {
        m_error = library.errorString();
        return;
    }

    m_view = std::make_unique<QWidget>();
    m_view->setObjectName(QStringLiteral("engineView"));
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_view->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_view.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_view->resize(size);
    m_engine = std::make_unique<Engine>(std::move(project), m_view.get(), entry);
}

ViewController::~ViewController()
{
    // The app's widgets and the objects it parented to the view go first, so nothing of
    // the app still holds a plug-in when the plug-ins are released.
    m_view.reset();
    if (m_engine)
        m_engine->registrar().clear();
}

EngineContext *ViewController::engine() const { return m_engine.get(); }

QWidget *ViewController::view() const { return m_view.get(); }

QString ViewController::errorString() const { return m_error; }

int ViewController::run()
{
    return m_engine ? m_engine->run() : 1;
}

bool ViewController::handleTopLevelEvent(QEvent *event)
{
    return m_engine && m_engine->registrar().offerTopLevelEvent(event);
}

void ViewController::reloadSystemFonts()
{
    if (!m_view)
        return;
    m_view->setFont(QApplication::font());
    m_view->updateGeometry();
    m_view->update();
}

} // namespace quorin::engine
