#include "main_window.h"

#include "plugins.h"

namespace quorin::host::win32 {

MainWindow::MainWindow(const EngineProject &project) : m_project(project) {}

MainWindow::~MainWindow() { ReleaseController(); }

bool MainWindow::OnCreate()
{
    if (!Win32Window::OnCreate())
        return false;
    const RECT frame = GetClientArea();
    // A controller made before is shut down first.
    ReleaseController();
    m_viewController = std::make_unique<engine::ViewController>(frame.right - frame.left, frame.bottom - frame.top, m_project);
    if (!m_viewController->engine() || !m_viewController->view())
        return false;
    RegisterPlugins(*m_viewController->engine(), GetHandle());
    SetChildContent(m_viewController->view()->GetNativeWindow());
    return true;
}

void MainWindow::OnDestroy()
{
    ReleaseController();
    Win32Window::OnDestroy();
}

LRESULT MainWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (m_viewController) {
        if (std::optional<LRESULT> result = m_viewController->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && m_viewController && m_viewController->engine())
        m_viewController->engine()->ReloadSystemFonts();
    return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void MainWindow::ReleaseController()
{
    // The field is cleared before the controller goes, so nothing reaches it while the
    // engine shuts down.
    std::unique_ptr<engine::ViewController> controller = std::move(m_viewController);
    controller.reset();
}

} // namespace quorin::host::win32
