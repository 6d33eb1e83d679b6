#pragma once

#include "engine/plugin_registrar.h"

#include <QPointF>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <optional>

class QWidget;

namespace quorin::engine {

inline constexpr char kWindowFramePluginName[] = "window_frame";

// The main window's frame: a custom (frameless) frame that stays hidden until the app
// shows it. Sizes and positions are logical pixels; the layer turns them into device
// pixels with the window's DPI / 96. No size below the minimum is ever applied.
class WindowFrame : public Plugin {
public:
    // Runs `callback` once the window is ready: the app's first frame is built, the
    // window still hidden. Registered after that, it runs on the next event-loop turn.
    virtual void whenReady(std::function<void()> callback) = 0;

    virtual void setMinimumSize(QSizeF size) = 0;
    virtual void setSize(QSizeF size) = 0;
    // Centres the window, at its current size, in the work area of its screen.
    virtual void center() = 0;
    // Moves the top-left corner; the device position drops the fraction.
    virtual void setPosition(QPointF position) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;

    virtual QWidget *window() const = 0;
    // The window's DPI; 96 means one device pixel per logical pixel.
    virtual double dpi() const = 0;
    // The window's outer rectangle in device pixels; none when there is no window.
    virtual std::optional<QRect> windowRect() const = 0;

    // Moves the window with the pointer, as a drag on a system caption does.
    virtual void startDrag() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual void maximizeOrRestore() = 0;
    virtual bool isMaximized() const = 0;
    virtual void close() = 0;
};

} // namespace quorin::engine
