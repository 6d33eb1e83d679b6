#pragma once

#include "engine_project.h"
#include "engine_stub.h"
#include "win32_window.h"

#include <memory>

namespace quorin::host::win32 {

// The program's main window: the engine's view fills it, and the engine and its plug-ins
// see each of its messages first.
class MainWindow : public Win32Window {
public:
    explicit MainWindow(const EngineProject &project);
    ~MainWindow() override;

    engine::ViewController *Controller() const { return m_viewController.get(); }

protected:
    LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnCreate() override;
    void OnDestroy() override;

private:
    void ReleaseController();

    EngineProject m_project;
    std::unique_ptr<engine::ViewController> m_viewController;
};

} // namespace quorin::host::win32
