#pragma once

#include "engine/plugins/window_frame.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace quorin::host {

// The window-frame layer: our frameless frame around the main window, hidden until the
// app shows it. The flags are set once, before the program's main() runs.
class WindowFrameLayer final : public engine::WindowFrame {
public:
    enum Flag { CustomFrame = 1, HiddenAtStart = 2 };

    static void configure(int flags);
    static int flags();

    explicit WindowFrameLayer(QWidget *window);

    // Called by the main window once it exists: applies the frame and, without a hidden
    // start, shows it.
    void windowCreated();
    // The app's entry point has built its first frame: run the ready callbacks.
    void markReady();
    // A later launch asked for the window: a minimised window is restored, a maximised
    // one stays maximised, any other is shown normally; then it is raised. Until the app
    // has shown the window the first time, this changes nothing.
    void bringToFront();
    // Shown normally and raised, whatever its state.
    void showNormalAndRaise();

    void whenReady(std::function<void()> callback) override;
    void setMinimumSize(QSizeF size) override;
    void setSize(QSizeF size) override;
    void center() override;
    void setPosition(QPointF position) override;
    void show() override;
    void hide() override;
    QWidget *window() const override;
    double dpi() const override;
    std::optional<QRect> windowRect() const override;
    void startDrag() override;
    void minimize() override;
    void maximize() override;
    void restore() override;
    void maximizeOrRestore() override;
    bool isMaximized() const override;
    void close() override;

private:
    double scale() const;
    int toWindowPixels(double logical) const;
    void raise();
    void traceFirstFrame();

    QPointer<QWidget> m_window;
    bool m_ready = false;
    bool m_shownByApp = false;
    bool m_firstFrameTraced = false;
    std::vector<std::function<void()>> m_readyCallbacks;
};

} // namespace quorin::host
