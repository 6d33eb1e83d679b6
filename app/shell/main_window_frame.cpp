#include "app/shell/main_window_frame.h"

#include "engine/plugins/window_frame.h"

#include <QWidget>

namespace quorin::shell {

namespace {

engine::WindowFrame *&frame()
{
    static engine::WindowFrame *registered = nullptr;
    return registered;
}

} // namespace

void setMainWindowFrame(engine::WindowFrame *windowFrame)
{
    frame() = windowFrame;
}

engine::WindowFrame *mainWindowFrame()
{
    return frame();
}

void closeMainWindow(QWidget *from)
{
    if (engine::WindowFrame *windowFrame = frame()) {
        windowFrame->close();
        return;
    }
    if (from && from->window())
        from->window()->close();
}

} // namespace quorin::shell
