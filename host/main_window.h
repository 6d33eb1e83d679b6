#pragma once

#include "engine/engine_context.h"

#include <QWidget>

#include <memory>

namespace quorin::engine {
class PluginRegistrar;
class ViewController;
}

namespace quorin::host {

class DeepLinkPlugin;
class WindowFrameLayer;

// The program's top-level window. Its only child is the engine's view, which always
// fills it; the app draws everything inside that view.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(engine::EngineProject project);
    ~MainWindow() override;

    // Creates the engine for the project, registers the plug-ins, makes the engine's
    // view the window's content and runs the app's entry point. Origin and size are
    // logical pixels. False when the engine, its view or the app could not start.
    bool create(const QString &title, QPoint origin, QSize size);
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    QString errorString() const { return m_error; }

    engine::ViewController *controller() const { return m_controller.get(); }
    engine::PluginRegistrar *registrar() const;
    WindowFrameLayer *frame() const;
    DeepLinkPlugin *deepLinks() const;

    // A later launch's hand-over: its link goes to the stream, then the window comes up.
    void receiveHandOver(const QStringList &arguments);
    void receiveShowRequest();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setChildContent(QWidget *content);
    void releaseController();

    engine::EngineProject m_project;
    std::unique_ptr<engine::ViewController> m_controller;
    QWidget *m_content = nullptr;
    bool m_quitOnClose = false;
    QString m_error;
};

} // namespace quorin::host
