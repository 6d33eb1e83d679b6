#pragma once

class QWidget;

namespace quorin::engine {
class WindowFrame;
}

namespace quorin::shell {

// The program's window-frame plug-in, handed over by the shell module's start-up hook;
// it lives as long as the program. None where the program runs without one.
void setMainWindowFrame(engine::WindowFrame *frame);
engine::WindowFrame *mainWindowFrame();

// Asks the window-frame plug-in to close the main window; without one, the window that
// holds `from` is closed.
void closeMainWindow(QWidget *from);

} // namespace quorin::shell
