#include "host/main_window.h"

#include "engine/plugin_registrar.h"
#include "engine/plugins/deep_links.h"
#include "engine/plugins/window_frame.h"
#include "engine/view_controller.h"
#include "host/deep_link_plugin.h"
#include "host/plugins.h"
#include "host/window_frame_layer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QTimer>

namespace quorin::host {

MainWindow::MainWindow(engine::EngineProject project) : m_project(std::move(project))
{
    setAttribute(Qt::WA_QuitOnClose, false);
}

MainWindow::~MainWindow()
{
    releaseController();
}

bool MainWindow::create(const QString &title, QPoint origin, QSize size)
{
    releaseController();
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/quorin/icons/quorin.png")));
    setGeometry(QRect(origin, size));

    m_controller = std::make_unique<engine::ViewController>(size, m_project);
    if (!m_controller->engine() || !m_controller->view()) {
        m_error = m_controller->errorString();
        m_controller.reset();
        return false;
    }
    registerPlugins(m_controller->engine()->registrar(), *this);
    setChildContent(m_controller->view());
    if (WindowFrameLayer *layer = frame())
        layer->windowCreated();

    if (const int code = m_controller->run(); code != 0) {
        m_error = QStringLiteral("the app's entry point failed with %1").arg(code);
        releaseController();
        return false;
    }
    // Ready once the app's first frame is built: the events its entry point queued
    // (layouts, polish) have run.
    QTimer::singleShot(0, this, [this] {
        if (WindowFrameLayer *layer = frame())
            layer->markReady();
    });
    return true;
}

engine::PluginRegistrar *MainWindow::registrar() const
{
    return m_controller && m_controller->engine() ? &m_controller->engine()->registrar() : nullptr;
}

WindowFrameLayer *MainWindow::frame() const
{
    engine::PluginRegistrar *plugins = registrar();
    return plugins ? plugins->plugin<WindowFrameLayer>(QString::fromLatin1(engine::kWindowFramePluginName)) : nullptr;
}

DeepLinkPlugin *MainWindow::deepLinks() const
{
    engine::PluginRegistrar *plugins = registrar();
    return plugins ? plugins->plugin<DeepLinkPlugin>(QString::fromLatin1(engine::kDeepLinksPluginName)) : nullptr;
}

void MainWindow::receiveHandOver(const QStringList &arguments)
{
    if (DeepLinkPlugin *links = deepLinks())
        links->deliverArguments(arguments);
    if (WindowFrameLayer *layer = frame())
        layer->bringToFront();
}

void MainWindow::receiveShowRequest()
{
    if (WindowFrameLayer *layer = frame())
        layer->showNormalAndRaise();
}

void MainWindow::setChildContent(QWidget *content)
{
    m_content = content;
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    content->setFocus();
}

bool MainWindow::event(QEvent *event)
{
    if (m_controller && m_controller->handleTopLevelEvent(event))
        return true;
    switch (event->type()) {
    case QEvent::ApplicationFontChange:
        if (m_controller)
            m_controller->reloadSystemFonts();
        break;
    case QEvent::WindowActivate:
        // The keyboard goes into the view; a widget of the app that already has it keeps it.
        if (m_content) {
            QWidget *focused = QApplication::focusWidget();
            if (focused != m_content && !m_content->isAncestorOf(focused))
                m_content->setFocus(Qt::ActiveWindowFocusReason);
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Released on the next turn: the close may come from code of the app that is still
    // on the stack inside the view.
    QTimer::singleShot(0, this, [this] {
        releaseController();
        if (m_quitOnClose)
            QCoreApplication::quit();
    });
}

void MainWindow::releaseController()
{
    if (!m_controller)
        return;
    auto controller = std::move(m_controller);
    m_content = nullptr;
    controller.reset();
}

} // namespace quorin::host
